// Table files back into the database: items I and A (a file, or the new
// files of a pattern with their control file), item S, and dialog 559.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "common/records/IdRecordset.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"

#include "platform/dao/Recordset.h"
#include "platform/win/Controls.h"
#include "platform/win/qt/QtBackend.h"
#include "update/ImportTableDlg.h"
#include "update/TableFiles.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace dao = platform::dao;
namespace win = platform::win;
using updtest::UpdateTest;

class ImportTest : public UpdateTest {
 protected:
  void AddVehicle(const std::string& id) {
    Exec([&](dao::Database& db) {
      auto rs = db.openRecordset("VEH");
      rs->addNew();
      rs->setValue("ID", id);
      rs->update();
    });
  }
  std::vector<std::string> Vehicles() { return Column("SELECT ID FROM VEH WHERE ID <> '' ORDER BY ID"); }
};

TEST_F(ImportTest, ItemsIAndAOneFileAndAPattern) {
  const std::string dir = folder->root.string();
  Exec([](dao::Database& db) { db.deleteRows("VEH", ""); });
  AddVehicle("V1");
  AddVehicle("V2");
  Run({"/X:0," + dir + "/V1.ASC"});
  Exec([](dao::Database& db) { db.deleteRows("VEH", ""); });
  AddVehicle("V3");
  Run({"/X:0," + dir + "/V2.ASC"});
  // I deletes the rows first; A adds to them.
  Run({"/I:0," + dir + "/V1.ASC"});
  EXPECT_EQ(Vehicles(), (std::vector<std::string>{"V1", "V2"}));
  Run({"/A:0," + dir + "/V2.ASC", "/A:0," + dir + "/none.ASC"});
  EXPECT_EQ(Vehicles(), (std::vector<std::string>{"V1", "V2", "V3"}));
  EXPECT_NE(LogText().find("***** File [" + dir + "/none.ASC] not found"), std::string::npos);

  // A pattern: every file after the control file's name, the rows deleted
  // once before the first; a second run finds nothing new.
  fs::create_directories(dir + "/in");
  fs::copy_file(dir + "/V1.ASC", dir + "/in/VH1.ASC");
  fs::copy_file(dir + "/V2.ASC", dir + "/in/VH2.ASC");
  Exec([](dao::Database& db) { db.deleteRows("VEH", ""); });
  AddVehicle("OLD");
  Run({"/I:0," + dir + "/in/VH*.ASC"});
  EXPECT_EQ(Vehicles(), (std::vector<std::string>{"V1", "V2", "V3"}));
  EXPECT_EQ(Read(dir + "/in/VH.TXT"), dir + "/in/VH2.ASC");
  Run({"/I:0," + dir + "/in/VH*.ASC"});
  EXPECT_EQ(Vehicles(), (std::vector<std::string>{"V1", "V2", "V3"}));
  EXPECT_EQ(LogText().find("Imported"), std::string::npos) << LogText();
}

TEST_F(ImportTest, SystemLogFilesOfAPattern) {
  const std::string dir = folder->root.string();
  Run({"/X:75," + dir + "/SL1.ASC", "/X:75," + dir + "/SL2.ASC"});
  Run({"/S:" + dir + "/SL*.ASC"});
  std::string log = LogText();
  EXPECT_NE(log.find("Processing system log"), std::string::npos);
  EXPECT_EQ(Read(dir + "/SL.TXT"), dir + "/SL2.ASC");
  EXPECT_FALSE(Column("SELECT EVENT FROM SYSLOGI").empty());
  Run({"/S:" + dir + "/SL*.ASC", "/S:" + dir + "/NONE*.ASC"});
  log = LogText();
  EXPECT_NE(log.find("Skipping file already imported: " + dir + "/SL1.ASC"), std::string::npos) << log;
  EXPECT_NE(log.find("No files found to import"), std::string::npos);
}

// Pictures dialog 559 once Qt has shown it, then works it.
class PicturingQt : public win::qt::QtBackend {
 public:
  void modal(win::ModalRequest& r) override {
    if (r.kind == win::ModalRequest::Kind::Dialog && r.caption == "Import Table Selection") {
      QtBackend::modal(r);
      if (++turns_ == 4 && onShown) onShown(*r.dialog);
      return;
    }
    ++questions;
    r.complete(msgbox::IdNo);  // the system table question
  }
  std::function<void(win::Dialog&)> onShown;
  int questions = 0;

 private:
  int turns_ = 0;
};

TEST_F(ImportTest, TableSelectionDialog) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto* qt = new PicturingQt;
  Run({}, std::unique_ptr<win::Backend>(qt));
  const char* dir = std::getenv("HALVIK_SCREENSHOT_DIR");
  const std::string shot = (dir ? std::string(dir) : folder->root.string()) + "/update_import_559.png";
  qt->onShown = [&](win::Dialog& dialog) {
    auto* list = dynamic_cast<win::ListBox*>(dialog.item(CImportTableDlg::kListId));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), static_cast<int>(TableFileOrder().size()));
    EXPECT_EQ(list->itemText(0), "Transaction 1 (Daily)");
    int systemLines = 0;
    for (int i = 0; i < list->count(); ++i) {
      const bool system = IsSystemTable(static_cast<int>(list->itemData(i)));
      systemLines += system;
      EXPECT_EQ(list->selected(i), !system) << i;
      EXPECT_EQ(list->itemText(i).starts_with("* "), system) << list->itemText(i);
    }
    EXPECT_EQ(systemLines, 6);
    EXPECT_TRUE(qt->saveScreenshot(dialog, shot));
    // VEH and the system table STR chosen; the question for STR answered No.
    dialog.send(win::WM_COMMAND, CImportTableDlg::kClearAllId);
    for (int i = 0; i < list->count(); ++i) {
      const int id = static_cast<int>(list->itemData(i));
      if (id == 0 || id == 76) list->setSel(i, true);
    }
    dynamic_cast<win::Button&>(*dialog.item(win::IDOK)).click();
  };
  CImportTableDlg dialog;
  ASSERT_TRUE(dialog.Run(main.get()));
  EXPECT_EQ(dialog.Chosen(), std::vector<int>{0});
  EXPECT_EQ(qt->questions, 1);
  EXPECT_GT(fs::file_size(shot), 1000u);
  main->send(win::WM_CLOSE);
}

}  // namespace

namespace {

// Every non-system table of a database, row for row, as the station reads
// its rows (a record file carries no null: a null reads as the field's
// empty value on both sides).
std::map<std::string, std::vector<std::string>> Contents(const std::string& path) {
  dao::Database db;
  dao::OpenOptions options;
  options.password = DefaultDbPassword();
  db.open(path, options);
  std::map<std::string, std::vector<std::string>> out;
  for (int id : TableFileOrder()) {
    if (IsSystemTable(id) || id == 75) continue;  // the log gains the runs' own events
    const std::string name = GetTableName(id);
    if (!db.tableExists(name)) continue;
    CTblData record(&db, name);
    record.Init(id);
    CIdRecordset rs(db, record);
    rs.Open(name);
    std::vector<std::string>& rows = out[name];
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::string row;
      record.DumpAll(row);
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
  }
  return out;
}

TEST_F(ImportTest, ABackupRestoresEveryTableRowForRow) {
  AddVehicle("B1");
  AddVehicle("B2");
  Exec([](dao::Database& db) {
    auto rs = db.openRecordset("TRAN1");
    rs->addNew();
    rs->setValue("TRANNUM", 17);
    rs->setValue("MULTIPLE", 0);
    rs->setValue("VEHID", "B1");
    rs->update();
  });
  const auto before = Contents(folder->dbPath.string());
  Run({"/B"});

  // The restore: a clean database in its place, then "/T" with the default selection.
  fs::remove(folder->dbPath);
  fs::copy_file(fs::path(HALVIK_BIN_DIR) / ".." / "data" / "QETDATA.MDB", folder->dbPath);
  const std::string backup1 = DataFile("Backup1");
  std::vector<std::string> asked;
  Run({});
  loop->headless()->setResponder([&](win::ModalRequest& r) -> std::optional<int> {
    asked.push_back(r.caption + ":" + r.text);
    if (r.kind == win::ModalRequest::Kind::Folder) {
      r.folder = backup1;
      return win::IDOK;
    }
    if (r.kind == win::ModalRequest::Kind::Dialog) {
      dynamic_cast<win::Button&>(*r.dialog->item(win::IDOK)).click();
      return std::nullopt;
    }
    return msgbox::IdNo;  // "Run Halvik now?"
  });
  main->send(win::WM_COMMAND, updcmd::ImportFolder);
  loop->headless()->setResponder(nullptr);
  EXPECT_EQ(Contents(folder->dbPath.string()), before);
  EXPECT_NE(LogText().find("Importing from: " + backup1), std::string::npos) << LogText();
}

}  // namespace
