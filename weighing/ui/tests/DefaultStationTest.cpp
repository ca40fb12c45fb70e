// The default station as a new site gets it: its settings, forms, scripts
// and tickets weigh a truck one-pass on its stored tare and another two-pass
// (the first pass kept in process with its inbound ticket), and each ticket
// shows the transaction.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "weighing/ui/tests/TranWindowFixture.h"

namespace tranwndtest {
namespace {

std::string Command(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

class DefaultStationTest : public TranWindowTest {
 protected:
  // The text of the ticket printed after the first `seen` ones.
  std::string NewTicket(std::size_t seen) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(printed))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
      return fs::last_write_time(a) < fs::last_write_time(b);
    });
    if (files.size() <= seen) return {};
    const fs::path& file = files[seen];
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.rfind("%PDF", 0) == 0) return Command("pdftotext -layout '" + file.string() + "' -");
    return bytes;
  }
};

TEST_F(DefaultStationTest, OnePassAndTwoPassWeighingsStoreTheirRowsAndPrintTheirTickets) {
  Station();
  CTranWindow& w = *Open();

  // One-pass on the stored tare of V1 (10000 lb).
  Weigh(25000);
  Key(w, "VEHID", "V1");
  Key(w, "MTLID", "M1");
  ASSERT_TRUE(w.TotalsShown());
  Press300(w);
  ASSERT_EQ(Count("TRAN1", "[VEHID] = 'V1'"), 1);
  EXPECT_DOUBLE_EQ(Column("TRAN1", "[VEHID] = 'V1'", "NETWT").asDouble(), 15000);
  const std::string first = NewTicket(0);
  for (const char* word : {"Ticket", "V1", "M1", "25000", "10000", "15000"})
    EXPECT_NE(first.find(word), std::string::npos) << word << " in\n" << first;

  // Two-pass: the unknown vehicle T2 stores its first pass with its inbound
  // ticket, then is recalled loaded and completes.
  Weigh(14000);
  Key(w, "VEHID", "T2");
  EXPECT_EQ(Shown(w, "@VI"), "(Temp) First Pass:");
  Press300(w);
  ASSERT_EQ(Count("INP", "[VEHID] = 'T2'"), 1);
  const std::string inbound = NewTicket(1);
  for (const char* word : {"T2", "14000"}) EXPECT_NE(inbound.find(word), std::string::npos) << word << " in\n" << inbound;

  Weigh(41000);
  Key(w, "VEHID", "T2");
  EXPECT_TRUE(w.m_bRecalled);
  Press300(w);
  ASSERT_EQ(Count("TRAN1", "[VEHID] = 'T2'"), 1);
  EXPECT_EQ(Count("INP"), 0);
  const std::string number = Column("TRAN1", "[VEHID] = 'T2'", "TRANNUM").asText();
  const std::string second = NewTicket(2);
  for (const std::string& word : {number, std::string("T2"), std::string("41000"), std::string("14000"),
                                  std::string("27000")})
    EXPECT_NE(second.find(word), std::string::npos) << word << " in\n" << second;
  EXPECT_TRUE(args.shown.empty() || !Shows(144)) << "a form field missing from its table";
}

}  // namespace
}  // namespace tranwndtest
