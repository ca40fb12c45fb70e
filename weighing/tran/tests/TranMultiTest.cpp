// Multi-record transactions (MREC 1-3) and the media of a completion.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/core/MediaNames.h"
#include "weighing/devices/MediaDlls.h"
#include "weighing/tran/tests/TranFixture.h"

namespace trantest {
namespace {

// Drives the fixture's engine through multi-record weighings: Settings picks the MREC mode, open
// rows go into INP, and CompleteMulti turns them into TRAN1 rows under one number while advancing
// ACCUM. The tests then read those tables back for row counts, weights and numbers. The remaining
// tests check how media file names are built and matched, and that pictures move from folder 40 to
// folder 30.
CWtValue Lb(double v) { return CWtValue(v, WTU_POUND); }

// Reaches the engine's media move.
struct CTranUtlMediaProbe : CTranUtl {
  static int Move(const std::string& from, const std::string& prefix, const std::string& to,
                  const std::string& stem) {
    return MoveItemMedia(from, prefix, to, stem);
  }
};

TEST_F(TranTest, MaterialRowsComeBackInOrder) {
  Settings({{"MREC", 2}});
  NewTran();
  // Slot 4 stays empty, so slots and rows differ: M2, M3 and M5 become rows 1, 2 and 3 behind row
  // 0, four in all.
  for (auto [n, m] : {std::pair{2, "M2"}, {3, "M3"}, {5, "M5"}}) {
    engine->m_pMM->SetStrNew("MTLID" + std::to_string(n), m);
    engine->m_pMM->SetByteNew("CHRGFLG" + std::to_string(n), 1);
    engine->m_pMM->SetDblNew("AMT" + std::to_string(n), n);
  }
  ASSERT_TRUE(engine->StoreOpenTran("V1", Lb(30000), 1, nullptr).Stored());
  EXPECT_EQ(Count("INP"), 4);
  EXPECT_EQ(Column("INP", "[MULTIPLE] = 3", "MTLID").asText(), "M5");
  EXPECT_EQ(Column("INP", "[MULTIPLE] = 3", "CHRGFLG").asInt(), 2);
  EXPECT_EQ(Column("INP", "[MULTIPLE] = 3", "UNITS").asDouble(), 5);
  engine->ResetTran();
  ASSERT_EQ(engine->RecallFirstPass("V1"), 1);
  // Recall fills the slots without gaps: row 3, stored from slot 5, comes back in slot 4.
  EXPECT_EQ(engine->m_pMM->GetStrCur("MTLID4"), "M5");
  EXPECT_EQ(engine->m_pMM->GetDblCur("AMT4"), 5);
  // The index starts at slot 2, so index 2 is slot 4 and holds row 3; 255 marks a slot with no row
  // behind it.
  EXPECT_EQ(engine->m_byMultiple[2], 3);
  EXPECT_EQ(engine->m_byMultiple[3], 255);

  // The completion: one number, the weights on the first row only.
  engine->m_pTran->SetStrNew("VEHID", "V1");
  ASSERT_TRUE(engine->CompleteMulti(Lb(30000), Lb(10000), Lb(20000), nullptr, 1, "OP", false).Stored());
  EXPECT_EQ(Count("TRAN1", "[TRANNUM] = 1"), 4);
  EXPECT_EQ(Column("TRAN1", "[MULTIPLE] = 0", "NETWT").asDouble(), 20000);
  EXPECT_EQ(Column("TRAN1", "[MULTIPLE] = 3", "NETWT").asDouble(), 0);
  EXPECT_EQ(Column("TRAN1", "[MULTIPLE] = 3", "MTLID").asText(), "M5");
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_EQ(mem->GetByte("NREC"), 4);
  EXPECT_EQ(Column("ACCUM", "", "TRANNUM").asDouble(), 2);
  EXPECT_DOUBLE_EQ(engine->m_pTran->GetWt("NETWT").GetAs(WTU_POUND), 20000);  // the totals
}

TEST_F(TranTest, LoadsWithABaseRow) {
  Settings({{"MREC", 3}});
  NewTran();
  // With true as the last argument the stores also leave a base row; the final-weighing test
  // passes false and gets one row per store.
  ASSERT_TRUE(engine->StoreMultiRecord(Lb(30000), Lb(10000), Lb(20000), true).Stored());
  ASSERT_TRUE(engine->StoreMultiRecord(Lb(31000), Lb(10000), Lb(21000), true).Stored());
  ASSERT_TRUE(engine->StoreMultiRecord(Lb(32000), Lb(10000), Lb(22000), true).Stored());
  EXPECT_EQ(Count("INP"), 4);  // the base row and three loads
  std::string before = Dump("ACCUM");
  NewTran();
  ASSERT_TRUE(engine->CompleteMulti(Lb(33000), Lb(10000), Lb(23000), nullptr, 1, "OP", false).Stored())
      << (host.texts.empty() ? std::string() : host.texts.front()) << " " << host.shown.size();
  // The completion adds its own load as row 4 and leaves the base row out: three stored loads plus
  // one make four rows.
  EXPECT_EQ(Count("TRAN1"), 4);
  EXPECT_EQ(Count("TRAN1", "[MULTIPLE] = 0"), 0);
  EXPECT_EQ(Column("TRAN1", "[MULTIPLE] = 4", "NETWT").asDouble(), 23000);
  EXPECT_EQ(Column("TRAN1", "[MULTIPLE] = 2", "NETWT").asDouble(), 21000);
  EXPECT_EQ(Count("INP"), 0);
  EXPECT_EQ(Column("ACCUM", "", "TRANNUM").asDouble(), 2);
  EXPECT_EQ(Column("ACCUM", "", "LDACC1A").asDouble(), 4);
  EXPECT_EQ(Column("ACCUM", "", "WTACC1A").asDouble(), 20000 + 21000 + 22000 + 23000);
}

TEST_F(TranTest, FinalWeighingOnAnEmptyScale) {
  struct Case {
    double gross;
    bool force;
    // Two rows are already stored. A third appears when the final gross is over the 60 lb limit or
    // force is set: 40 lb gives 2, 40 lb forced and 5000 lb give 3.
    std::int64_t rows;
  } cases[] = {{40, false, 2}, {40, true, 3}, {5000, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gross);
    // A fresh fixture per case makes numbering start at 1 again, which the row count below filters
    // on.
    TearDown();
    SetUp();
    Settings({{"MREC", 1}});
    NewTran();
    ASSERT_TRUE(engine->StoreMultiRecord(Lb(30000), Lb(10000), Lb(20000), false).Stored());
    ASSERT_TRUE(engine->StoreMultiRecord(Lb(30000), Lb(10000), Lb(20000), false).Stored());
    NewTran();
    // Three increments of the pound are 60 lb.
    ASSERT_TRUE(engine->CompleteMulti(Lb(c.gross), Lb(0), Lb(c.gross), nullptr, 1, "OP", c.force).Stored());
    EXPECT_EQ(Count("TRAN1", "[TRANNUM] = 1"), c.rows);
  }
}

TEST(MediaNames, EncodedIdsStayInTheirFolder) {
  EXPECT_EQ(MediaFolder("/data", 40), "/data/Media/40/");
  EXPECT_EQ(MediaFolder("/data/", 30), "/data/Media/30/");
  EXPECT_EQ(EncodeMediaId("AB-12"), "AB-12");
  // The underscore separates kind, id and picture number in a file name, so one inside an id has
  // to be escaped. Escaping dots and slashes keeps the id from naming another folder.
  EXPECT_EQ(EncodeMediaId("../x_y z"), "%2E%2E%2Fx%5Fy%20z");
  EXPECT_EQ(MediaFileName(40, "A_B", 2, "jpg"), "40_A%5FB_2.jpg");
  EXPECT_TRUE(IsMediaFileOf("40_AB_1.jpg", 40, "AB"));
  // The id must match up to its underscore, or AB would also claim the pictures of ABC.
  EXPECT_FALSE(IsMediaFileOf("40_ABC_1.jpg", 40, "AB"));
  EXPECT_FALSE(IsMediaFileOf("40_AB_1.jpg", 30, "AB"));
}

TEST_F(TranTest, FirstPassPicturesFollowTheTransaction) {
  namespace fs = std::filesystem;
  const std::string from = MediaFolder(dir, 40), to = MediaFolder(dir, 30);
  fs::create_directories(from);
  for (const char* name : {"40_V1_1.jpg", "40_V1_2.jpg", "40_V10_1.jpg", "40_V2_1.jpg"}) std::ofstream(from + name) << name;
  // The prefix is replaced and the picture number stays: 40_V1_2.jpg becomes 30_7_2.jpg. V10 must
  // not be taken for V1.
  EXPECT_EQ(CTranUtlMediaProbe::Move(from, MediaPrefix(40, "V1"), to, "30_7"), 2);
  EXPECT_TRUE(fs::exists(to + "30_7_1.jpg"));
  EXPECT_TRUE(fs::exists(to + "30_7_2.jpg"));
  EXPECT_TRUE(fs::exists(from + "40_V10_1.jpg"));
  EXPECT_TRUE(fs::exists(from + "40_V2_1.jpg"));
  // A file of that name already there stays, and so does the picture.
  std::ofstream(from + "40_V1_1.jpg") << "again";
  // 30_7_1.jpg exists from the first move, so nothing is overwritten and the count is 0.
  EXPECT_EQ(CTranUtlMediaProbe::Move(from, MediaPrefix(40, "V1"), to, "30_7"), 0);
  EXPECT_TRUE(fs::exists(from + "40_V1_1.jpg"));
}

TEST_F(TranTest, CompletionTakesTheVehiclesPicturesOnly) {
  namespace fs = std::filesystem;
  // A camera in use (the capture library is absent here, so it takes no
  // picture): the completion moves the vehicle's first-pass pictures.
  struct CameraHost : RecordingTranHost {
    CVideoCapture camera;
    CVideoCapture* GetCamera() override { return &camera; }
  } camHost;
  camHost.dataFolder = dir + "/";
  Settings({});
  engine = std::make_unique<CTranUtl>(&db, SysSettings().pRecord.get(), log.get(), nullptr, 0, true, false, &camHost);
  AddRow("VEH", {{"ID", "../V1"}, {"VHTARE", 10000.0}, {"VHTARET", 1}});
  const std::string from = MediaFolder(dir, 40), to = MediaFolder(dir, 30);
  fs::create_directories(from);
  // The third name is the encoded form of ../V1, so by its name it does belong to that vehicle.
  for (const char* name : {"40_V1_1.jpg", "40_V10_1.jpg", "40_%2E%2E%2FV1_1.jpg"}) std::ofstream(from + name) << name;
  ASSERT_TRUE(OnePass("V1", 30000).Stored());
  EXPECT_TRUE(fs::exists(to + "30_1_1.jpg"));
  EXPECT_TRUE(fs::exists(from + "40_V10_1.jpg"));
  // An ID that names another folder moves nothing.
  ASSERT_TRUE(OnePass("../V1", 30000).Stored());
  EXPECT_TRUE(fs::exists(from + "40_%2E%2E%2FV1_1.jpg"));
  EXPECT_FALSE(fs::exists(to + "30_2_1.jpg"));
}

}  // namespace
}  // namespace trantest
