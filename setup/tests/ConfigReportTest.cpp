// The configuration report (command 297) printed to a file printer and
// read back: the settings, the devices by workstation, the operators and
// profiles, and never a password.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "setup/tests/SetupTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace dao = platform::dao;
using setuptest::SetupTest;

std::string PdfText(const fs::path& pdf) {
  const std::string command = "pdftotext -layout '" + pdf.string() + "' -";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  return out;
}

TEST_F(SetupTest, ConfigurationReportOnAFilePrinter) {
  const fs::path printDir = folder->root / "printed";
  fs::create_directories(printDir);
  setenv("HALVIK_PRINTERS", ("*Office|PDF|file:" + printDir.string()).c_str(), 1);
  // The built-in report beside the station's database, as the reports
  // folder rule finds it when none is configured.
  fs::copy_file(fs::path(HALVIK_BIN_DIR) / ".." / "data" / "Reports" / "_CFGPRT.RPT", folder->dataFolder / "_CFGPRT.RPT");
  StationConfig().strReportsFolder = folder->dataFolder.string() + "/";
  Set("SELECT * FROM [CFG]", "FCL", dao::Value("North Yard"));
  Set("SELECT * FROM [CFG]", "RPTPRT", dao::Value("Office"));
  folder->AddOperatorOf("WEIGHER7", "OPER");
  OpenAsSupervisor();
  Command(cfgcmd::Report);
  unsetenv("HALVIK_PRINTERS");
  std::vector<fs::path> printed;
  for (const auto& e : fs::directory_iterator(printDir)) printed.push_back(e.path());
  ASSERT_EQ(printed.size(), 1u);
  const std::string text = PdfText(printed.front());
  for (const char* part : {"Halvik Configuration Report", "Settings", "Facility Name", "North Yard", "Devices",
                           "Workstation 1", "Device 1", "TCP 127.0.0.1:1", "Operators", "ADMIN", "WEIGHER7",
                           "Operator Profiles", "SUPER", "Level 100"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // The supervisor's stored password hash is nowhere in it.
  const auto hashes = Column("SELECT PASSW FROM OPER WHERE ID = 'ADMIN'");
  ASSERT_FALSE(hashes.empty());
  EXPECT_EQ(text.find(hashes.front().substr(0, 12)), std::string::npos);
  EXPECT_EQ(text.find("pbkdf2"), std::string::npos);
  EXPECT_TRUE(Column("SELECT INFO FROM CFGRPT WHERE INFO LIKE '*pbkdf2*'").empty());
}

}  // namespace
