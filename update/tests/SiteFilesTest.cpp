// The site file drop between two folders: one site's send run writes its
// queues as files, the other site's watched folder takes them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "update/tests/SiteQueueSupport.h"

namespace {

namespace fs = std::filesystem;
using updtest::SiteQueueTest;

const std::string kVehicleAdd = "0 TRK7 {ID:\"TRK7\"} {DESC:\"dropped\"}";

class SiteFilesTest : public SiteQueueTest {
 protected:
  void TearDown() override {
    main.reset();
    if (mounted) std::system(("umount " + full.string()).c_str());
    SiteQueueTest::TearDown();
  }
  // The names in a folder that start with `prefix`, sorted.
  static std::vector<std::string> Names(const fs::path& dir, const std::string& prefix = "") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(prefix, 0) == 0) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void ImportRun() {
    main->post(platform::win::WM_COMMAND, updcmd::FolderChanged);
    for (int i = 0; i < 20; ++i) loop->pumpMessages();
  }
  // Another station: the window closed, its folder kept apart.
  void NextSite(const std::string& name) {
    main.reset();
    first = std::move(folder);
    folder = std::make_unique<stationtest::StationFolder>(name, "tests", 1);
    stationtest::StationFolder::WriteDefaultConfig();
  }
  static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string TranFile(double number) {
    return "\"TRANNUM\",\"MULTIPLE\",\"STATION\"\r\n" + std::to_string(static_cast<long>(number)) + ",0,\"S1\"\r\n";
  }

  std::unique_ptr<stationtest::StationFolder> first;
  fs::path full;
  bool mounted = false;
};

TEST_F(SiteFilesTest, WholeFilesTravelAndEachTransactionArrivesOnce) {
  const fs::path drop = folder->root / "drop";
  fs::create_directories(drop);
  // The primary path cannot be opened: the files go to the alternate one.
  Run({"W:" + (folder->root / "missing").string() + "," + drop.string() + ",1,2"});
  for (const char* table : {"TRANSND", "SLSND", "TRAN1", "TRAN3"}) Empty(table);
  AddTransaction("TRAN1", 101, "S1", "one, \"two\"\r\nthree \xE2\x82\xAC");
  AddTransaction("TRAN3", 102, "S1", "posted");
  Queue(101, 2);
  Queue(102, 6);
  Queue(103, 4);  // for another site only
  Queue(105, 2);  // its transaction is gone
  QueueChange(218, kVehicleAdd, 2);
  SendRun();
  EXPECT_NE(LogText().find("Changed to write path [" + drop.string() + "]"), std::string::npos) << LogText();
  ASSERT_EQ(Names(drop, "_T01").size(), 1u);
  ASSERT_EQ(Names(drop, "_S01").size(), 1u);
  // Site, the run's start, and the first queue row's number (or ID).
  EXPECT_TRUE(std::regex_match(Names(drop, "_T01")[0], std::regex("_T01[0-9]{14}000101\\.ASC"))) << Names(drop)[0];
  EXPECT_TRUE(std::regex_match(Names(drop, "_S01")[0], std::regex("_S01[0-9]{14}[0-9]{6,}\\.ASC")));
  EXPECT_EQ(Names(drop).size(), 2u);  // no temporary file left
  EXPECT_EQ(TranQueue(), "102:4 103:4 ");
  EXPECT_EQ(Count("SELECT * FROM [SLSND]"), 0);

  // Two more runs at once: each drops a file of its own (a suffix when the
  // name is taken); 104 goes twice.
  AddTransaction("TRAN1", 104, "S1", "again");
  Queue(104, 2);
  SendRun();
  Queue(104, 2);
  SendRun();
  ASSERT_EQ(Names(drop, "_T01").size(), 3u) << LogText();

  NextSite("update-drop2");
  SetSendMasks(5, 5);  // sites 1 and 3: what came from 1 goes on to 3
  Run({"F:" + drop.string()});
  ImportRun();
  EXPECT_TRUE(Names(drop).empty()) << LogText();
  EXPECT_EQ(Column("SELECT [TRANNUM] FROM [TRAN1] ORDER BY [TRANNUM]"),
            (std::vector<std::string>{"101", "102", "104"}));
  CTblData tran(&Db(), "TRAN1");
  tran.Init(30);
  ASSERT_TRUE(tran.Load("[TRANNUM] = 101", "TRAN1"));
  EXPECT_EQ(tran.GetStr("TRL2DESC"), "one, \"two\"\r\nthree \xE2\x82\xAC");
  EXPECT_EQ(TranQueue(), "101:4 102:4 104:4 ");
  EXPECT_EQ(Column("SELECT [DESC] FROM [VEH] WHERE [ID] = 'TRK7'"), (std::vector<std::string>{"dropped"}));
  EXPECT_EQ(Column("SELECT [SNDTO] FROM [SLSND] WHERE [EVENT] = 218"), (std::vector<std::string>{"4"}));
}

TEST_F(SiteFilesTest, LinksBadNamesAndPartFilesAreLeftAndTheSignalStartsARun) {
  const fs::path drop = folder->root / "drop", out = folder->root / "out", outside = folder->root / "outside.ASC";
  fs::create_directories(drop);
  fs::create_directories(out);
  Write(outside, TranFile(801));
  fs::create_symlink(outside, drop / "_T01link.ASC");
  Write(drop / "_T99x.ASC", TranFile(802));       // no site 99
  Write(drop / "_Tabx.ASC", TranFile(803));       // no site number
  Write(drop / "_X01.ASC", TranFile(804));        // not a kind of ours
  Write(drop / "_T01x.ASC.tmp", TranFile(805));   // still being written
  fs::create_symlink(outside, drop / "_J.ASC");
  Run({"W:" + out.string() + ",,2,1", "F:" + drop.string()});
  Empty("TRANSND");
  AddTransaction("TRAN1", 901, "S2", "from two");
  Queue(901, 1);
  ImportRun();
  EXPECT_EQ(Names(drop), (std::vector<std::string>{"_J.ASC", "_T01link.ASC", "_T01x.ASC.tmp", "_T99x.ASC",
                                                   "_Tabx.ASC", "_X01.ASC"}));
  EXPECT_TRUE(fs::is_symlink(drop / "_T01link.ASC"));
  EXPECT_EQ(Count("SELECT * FROM [TRAN1] WHERE [TRANNUM] > 800 And [TRANNUM] < 900"), 0);
  const std::string log = LogText();
  EXPECT_NE(log.find("File [_T01link.ASC] left: not a regular file"), std::string::npos) << log;
  EXPECT_NE(log.find("File [_T99x.ASC] left: no site number 01-32 in its name"), std::string::npos);
  EXPECT_NE(log.find("File [_Tabx.ASC] left"), std::string::npos);
  EXPECT_EQ(log.find("Send data signal file found"), std::string::npos);

  // A real signal file: deleted, and this site's run follows 5 s later.
  fs::remove(drop / "_J.ASC");
  Write(drop / "_J.ASC", "6006916089");
  ImportRun();
  EXPECT_FALSE(fs::exists(drop / "_J.ASC"));
  EXPECT_NE(LogText().find("Send data signal file found"), std::string::npos);
  loop->advance(updtimer::SendDelayMs + 100);
  PumpUntil([&] { return !Names(out, "_T02").empty(); });
  EXPECT_EQ(Names(out, "_T02").size(), 1u) << LogText();
  EXPECT_EQ(TranQueue(), "");
}

TEST_F(SiteFilesTest, AFullDiskLeavesTheQueueAsItWas) {
  full = folder->root / "full";
  fs::create_directories(full);
  mounted = std::system(("mount -t tmpfs -o size=16k tmpfs " + full.string() + " 2>/dev/null").c_str()) == 0;
  if (!mounted) GTEST_SKIP() << "no small tmpfs can be mounted here";
  Run({"W:" + full.string() + ",,1,2"});
  for (const char* table : {"TRANSND", "SLSND", "TRAN1"}) Empty(table);
  for (int n = 1; n <= 150; ++n) {
    AddTransaction("TRAN1", n, "S1", std::string(30, 'x'));
    Queue(n, 2);
  }
  const std::string before = TranQueue();
  SendRun();
  EXPECT_EQ(TranQueue(), before);
  EXPECT_TRUE(Names(full).empty());
  EXPECT_NE(LogText().find("Error writing ["), std::string::npos) << LogText();
}

}  // namespace
