// The record import: a round trip through the record export, the
// operators' passwords, the field name map, the one transaction of an
// import that deletes first, and the send queue rows of saved lines.
#include "common/ascii/RecordAscii.h"
#include "common/records/FldRate.h"
#include "common/ui/ProgressDlg.h"
#include "common/ui/RecordExport.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Workspace.h"
#include "station/windows/OperatorPassword.h"
#include "station/windows/RecordImport.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;

// Each test writes or exports files in its own temporary folder, imports them through a CTblData
// record and checks the rows, the log and the message boxes. The return value of ImportRecords()
// is the number of records saved, which is why refused or cancelled lines show up there first.
class ImportTest : public WindowTest {
 protected:
  // The stop flag and the unit settings outlive a test. Resetting them here also covers a test
  // that an ASSERT ends early; a stop flag left on would cancel later imports.
  ~ImportTest() override {
    StationStopFlag() = false;
    UnitSettings().Reset();
  }
  std::string Path(const std::string& name) { return folder.path + "/" + name; }
  // Binary mode keeps the line ends exactly as the test spells them, and the temporary stream is
  // closed by the end of the statement, so the file is complete on return.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // Counts all rows, template rows included: two added materials make 3 in MAT.
  int Rows(const std::string& table) {
    return static_cast<int>(db.openRecordset(table, platform::dao::RecordsetType::Snapshot)->recordCount());
  }
  // Fills one field of each kind that needs its own text form in the file: string, byte, double,
  // weight, rate and time. The cast relies on RATEWT being a CFldRate.
  void AddMaterial(const std::string& id, const std::string& desc, double prac, int unit, double rate) {
    CTblData m(&db, "MAT");
    m.Init(1);
    m.SetStr("ID", id);
    m.SetStr("DESC", desc);
    m.SetByte("BIN", 7);
    m.SetDbl("RATEUNT", 12.25);
    m.SetWt("PRAC1", CWtValue(prac, unit));
    static_cast<CFldRate*>(m.FindField("RATEWT"))->SetStored(CRateValue(rate, unit));
    m.SetTime("LASTUSED", CDateTime(2026, 11, 3, 14, 5, 9));
    std::string change;
    ASSERT_TRUE(m.AddNew(nullptr, change, true));
  }
  wndtest::TempDir folder;
};

// Compares two exports byte for byte, with an import between them. The descriptions hold a comma,
// quotes and a tab, the characters most likely to upset a separated file.
TEST_F(ImportTest, AnExportReadsBackAsItWasWritten) {
  UnitSettings().SetStorageUnit(WTU_KILOGRAM);
  AddMaterial("SAND", "Sand, \"washed\"", 120, WTU_KILOGRAM, 0.02);
  AddMaterial("GRAV", "Gravel\tcoarse", 3, WTU_SHORTTON, 5.5);
  CTblData mat(&db, "MAT");
  mat.Init(1);
  ASSERT_EQ(ExportRecords(mat, Path("MAT.ASC"), ""), 3);  // with the template row
  const std::string before = wndtest::ReadFile(Path("MAT.ASC"));
  // A weight takes two columns in the file, PRAC1 and PRAC1T.
  EXPECT_NE(before.find("\"PRAC1\",\"PRAC1T\""), std::string::npos);

  CImportOptions o;
  // With the old rows still there the keys would clash, and the second export would only show the
  // rows that had never left.
  o.bDeleteExisting = true;
  o.pSysLog = log.get();
  EXPECT_EQ(ImportRecords(mat, Path("MAT.ASC"), o), 3);
  EXPECT_EQ(Rows("MAT"), 3);
  ASSERT_EQ(ExportRecords(mat, Path("MAT2.ASC"), ""), 3);
  EXPECT_EQ(wndtest::ReadFile(Path("MAT2.ASC")), before);
  // The log text is the table's number and the count of deleted rows: table 1, 3 rows.
  EXPECT_EQ(LogTexts(221), (std::vector<std::string>{"1 3"}));

  // A weight keeps its unit through the file.
  ASSERT_TRUE(mat.Load("[ID] = 'GRAV'"));
  // GRAV was entered in short tons while the storage unit is kilograms, so the value has been
  // converted; hence the tolerance.
  EXPECT_NEAR(mat.GetWt("PRAC1").GetAs(WTU_SHORTTON), 3.0, 1e-6);
}

TEST_F(ImportTest, OperatorPasswordsArriveHashedAndNeverLeaveInClear) {
  CTblData oper(&db, "OPER");
  oper.Init(55);
  ASSERT_EQ(ExportRecords(oper, Path("OPER.ASC"), ""), 2);
  const std::string exported = wndtest::ReadFile(Path("OPER.ASC"));
  // The clear password never leaves; the salted hash does, so that the
  // file brings back working logins.
  EXPECT_EQ(exported.find("halvik"), std::string::npos);
  EXPECT_NE(exported.find("pbkdf2"), std::string::npos);
  CImportOptions back;
  back.bDeleteExisting = true;
  EXPECT_EQ(ImportRecords(oper, Path("OPER.ASC"), back), 2);
  ASSERT_TRUE(oper.Load("[ID] = 'ADMIN'"));
  // Shows that the import keeps a hash as it is. Had it hashed the hash, the password would no
  // longer match.
  EXPECT_EQ(operpw::Verify("halvik", oper.GetStr("PASSW")), operpw::Check::Match);

  Write("OPS.ASC",
        "\"ID\",\"NAME\",\"PASSW\",\"PROF\"\r\n"
        "\"JO\",\"Jo\",\"clear-1\",\"SUPER\"\r\n"
        "\"KIM\",\"Kim\",\"*******\",\"SUPER\"\r\n");
  // Without bDeleteExisting the two operators are added to those already there.
  CImportOptions o;
  EXPECT_EQ(ImportRecords(oper, Path("OPS.ASC"), o), 2);
  ASSERT_TRUE(oper.Load("[ID] = 'JO'"));
  EXPECT_TRUE(operpw::IsHashed(oper.GetStr("PASSW")));
  EXPECT_EQ(operpw::Verify("clear-1", oper.GetStr("PASSW")), operpw::Check::Match);
  // A masked password is no password: nobody logs in with the mask.
  ASSERT_TRUE(oper.Load("[ID] = 'KIM'"));
  // The empty text is safe to keep because Verify() gives Wrong for an empty stored password.
  EXPECT_EQ(oper.GetStr("PASSW"), "");
}

TEST_F(ImportTest, HeaderNamesGoThroughTheNameMap) {
  // The line ends are mixed on purpose: CR LF, a blank line, a lone LF and a lone CR still give
  // three records. V2 has fewer values than the header has names, V3 has more.
  Write("VEH.ASC", "\"ID\",NAME, \"X\",\r\n\"V1\",\"Blue truck\",9\r\n\n\"V2\"\r\"V3\",\"Red\",1,2\r\n");
  // Only NAME=DESC may win. Ignoring case would pick VHTARE, and letting the last entry win would
  // pick OTHER. The line without a separator is skipped.
  Write("VEH.HXImport", "name=VHTARE\r\nNAME=DESC\nNAME=OTHER\nno separator\n");
  // The dot belongs to the folder, not to the file, so there is no extension to replace and no
  // map.
  EXPECT_EQ(CFieldNameMap::MapPath("/a.b/VEH"), "");
  EXPECT_EQ(CFieldNameMap::MapPath("/x/VEH.ASC"), "/x/VEH.HXImport");
  CFieldNameMap map;
  // Load() takes the path of the data file and finds the map beside it.
  ASSERT_TRUE(map.Load(Path("VEH.ASC")));
  // The comma at the end adds no name, and the blank before "X" stays part of the name.
  EXPECT_EQ(ParseHeaderNames("\"ID\",NAME, \"X\",", map), (std::vector<std::string>{"ID", "DESC", " X"}));
  // An empty name in the middle keeps its place; dropping it would shift the values after it into
  // the wrong columns.
  EXPECT_EQ(ParseHeaderNames("A,,B", map), (std::vector<std::string>{"A", "", "B"}));

  CTblData veh(&db, "VEH");
  veh.Init(0);
  CImportOptions o;
  // The options carry no map: the import finds VEH.HXImport by itself, and so NAME ends up in
  // DESC.
  EXPECT_EQ(ImportRecords(veh, Path("VEH.ASC"), o), 3);
  ASSERT_TRUE(veh.Load("[ID] = 'V1'"));
  EXPECT_EQ(veh.GetStr("DESC"), "Blue truck");
  ASSERT_TRUE(veh.Load("[ID] = 'V2'"));  // a short line leaves the rest empty
  EXPECT_EQ(veh.GetStr("DESC"), "");
  ASSERT_TRUE(veh.Load("[ID] = 'V3'"));
  EXPECT_EQ(veh.GetStr("DESC"), "Red");
}

TEST_F(ImportTest, AnImportThatDeletesFirstIsOneTransaction) {
  CTblData veh(&db, "VEH");
  veh.Init(0);
  // More than 50 rows, so that the stop flag is read at least once before the deleting is done.
  for (int i = 0; i < 60; ++i) {
    veh.ClearAll(1);
    veh.SetStr("ID", "OLD" + std::to_string(i));
    std::string change;
    ASSERT_TRUE(veh.AddNew(nullptr, change, true));
  }
  const int before = Rows("VEH");
  Write("NEW.ASC", "\"ID\"\r\n\"N1\"\r\n\"N2\"\r\n");
  CImportOptions o;
  o.bDeleteExisting = true;
  o.pSysLog = log.get();
  o.progressText = "Importing Vehicles";

  // Cancelled while deleting (the stop flag is read every 50 rows).
  StationStopFlag() = true;
  EXPECT_EQ(ImportRecords(veh, Path("NEW.ASC"), o), 0);
  EXPECT_EQ(Rows("VEH"), before);
  // The undone deletion leaves no log row either.
  EXPECT_TRUE(LogTexts(221).empty());

  // Another station holds the database: nothing is touched.
  StationStopFlag() = false;
  {
    platform::dao::Database other;
    platform::dao::OpenOptions options;
    options.password = stationtest::kTestDbPassword;
    other.open(db.path(), options);
    // The open transaction of this second connection is what keeps the import out; it is rolled
    // back before the next import tries again.
    other.workspace().beginTrans();
    EXPECT_EQ(ImportRecords(veh, Path("NEW.ASC"), o), 0);
    other.workspace().rollback();
  }
  EXPECT_EQ(Rows("VEH"), before);

  EXPECT_EQ(ImportRecords(veh, Path("NEW.ASC"), o), 2);
  // Only N1 and N2 remain: deleting first removes the template rows as well.
  EXPECT_EQ(Rows("VEH"), 2);
  // One entry for three attempts, since only the last one was committed.
  EXPECT_EQ(LogTexts(221), (std::vector<std::string>{"0 " + std::to_string(before)}));
}

TEST_F(ImportTest, OnlySavedLinesAreQueuedForTheOtherSites) {
  Write("T.ASC",
        "\"TRANNUM\",\"MULTIPLE\",\"STATION\"\r\n"
        "101,0,\"North\"\r\n"
        "101,0,\"Again\"\r\n"  // the same key: refused
        "102,1,\"South\"\r\n");
  CTblData tran(&db, "TRAN1");
  tran.Init(30);
  CImportOptions o;
  // The mask is copied into SNDTO of each queued row.
  o.lSendMask = 5;
  EXPECT_EQ(ImportRecords(tran, Path("T.ASC"), o), 2);
  CTblData q(&db, "TRANSND");
  q.Init(77);
  // The recordset fills q as it moves, so the loop reads the current row from q. Sorting by
  // TRANNUM fixes the order that the comparison needs.
  CIdRecordset rs(db, q);
  rs.SetSort("[TRANNUM]");
  rs.Open("TRANSND");
  std::vector<std::string> queued;
  for (; !rs.IsEOF(); rs.MoveNext())
    queued.push_back(q.GetStr("STATION") + " " + std::to_string(q.GetLong("SNDTO")) + " " +
                     std::to_string(q.GetLong("MULTIPLE")));
  // "Again" is missing, so a line is queued only after its own row was saved.
  EXPECT_EQ(queued, (std::vector<std::string>{"North 5 0", "South 5 1"}));
}

TEST_F(ImportTest, FilesAndTablesThatDoNotOpen) {
  CTblData veh(&db, "VEH");
  veh.Init(0);
  CImportOptions o;
  EXPECT_EQ(ImportRecords(veh, Path("none.ASC"), o), 0);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, 3000);
  o.bShowOpenError = false;
  // With the message switched off the caller learns of the failure from -1; with it on, the result
  // is 0 and the box has told the operator.
  EXPECT_EQ(ImportRecords(veh, Path("none.ASC"), o), -1);
  EXPECT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(CountRows(veh), Rows("VEH"));
  // Closing the database comes last, as no table can be read after it. CountRows() then gives -1,
  // which keeps a failure apart from an empty table's 0.
  db.close();
  EXPECT_EQ(CountRows(veh), -1);
  EXPECT_EQ(host.shown.back().id, 130);
}

}  // namespace
