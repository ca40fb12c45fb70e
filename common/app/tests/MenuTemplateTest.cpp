// Menu bars from table MENU: the rows of one language and menu become a
// template the window framework loads; rows left out, pop-ups, the size
// limit, and the default database's menu of the weighing program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app/MenuTemplate.h"
#include "data/StationData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Menu.h"

namespace {

namespace dao = platform::dao;
namespace win = platform::win;

// One row of table MENU. NUM gives the place in the walk, `popup` opens a level that the following
// rows fill, and `last` ends the level the row belongs to.
struct Row {
  int id, lang, num;
  const char* cond;
  int str, cmd;
  bool popup, last;
};

// The database is built once and shared, so rows written by one test are still there for the next.
// Each test must therefore set up the menu 5 rows it reads; menu 0 of language 0 has to stay
// untouched for the last test.
class MenuTemplateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The clock ticks in the name make it unlikely that two runs share a folder, which
    // TearDownTestSuite deletes whole.
    folder = std::filesystem::temp_directory_path() /
             ("menutpl-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    stationdata::buildDatabase(HALVIK_DATA_DIR, (folder / "QETDATA.MDB").string(), HALVIK_DEFAULT_DB_PASSWORD);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder); }
  void SetUp() override {
    dao::OpenOptions o;
    o.password = HALVIK_DEFAULT_DB_PASSWORD;
    db.open((folder / "QETDATA.MDB").string(), o);
  }
  // Menu 5 of language 3 holds only these rows (the texts are "T<str>").
  void Rows(const std::vector<Row>& rows) {
    // Deletes menu 5 in every language, but no other menu; an empty `rows` leaves menu 5 without
    // entries.
    db.deleteRows("MENU", "[ID] = 5");
    auto rs = db.openRecordset("MENU", dao::RecordsetType::Dynaset);
    for (const Row& r : rows) {
      rs->addNew();
      rs->setValue("ID", r.id);
      rs->setValue("LANG", r.lang);
      rs->setValue("NUM", r.num);
      rs->setValue("COND", r.cond);
      rs->setValue("STR", r.str);
      rs->setValue("CMDID", r.cmd);
      // A Yes/No field holds true as -1.
      rs->setValue("POPUP", dao::Value(r.popup ? -1 : 0));
      rs->setValue("LAST", dao::Value(r.last ? -1 : 0));
      rs->update();
    }
  }
  CMenuTemplate Read(int menu = 5, int lang = 3) {
    // The made-up text shows in the result which STR a row had, and gives items of a known length.
    return ReadMenuTemplate(db, menu, lang, [](int id) { return "T" + std::to_string(id); }, "QETDATA.MDB");
  }
  // "Title(cmd,cmd) Title(...)" of a menu bar.
  static std::string Shape(win::Menu& m) {
    std::string out;
    for (int i = 0; i < m.count(); ++i) {
      const win::Menu::Item& item = m.at(i);
      if (!out.empty()) out += ' ';
      out += item.text;
      // A pop-up is printed through the same function and without a number, since its template
      // item carries no command.
      if (item.popup) out += "(" + Shape(*item.popup) + ")";
      else out += ":" + std::to_string(item.id);
    }
    return out;
  }

  static inline std::filesystem::path folder;
  dao::Database db;
};

// An item is 2 bytes of options, 2 of command with the low byte first, the UTF-16 text and a
// 2-byte end: "Ab" takes 2 + 2 + 4 + 2 = 10. A pop-up has no command, so the 7 is dropped and "P"
// takes 6. Option 0x80 marks the last item and 0x10 a pop-up. The return value is the item's own
// size, not the new end of the buffer.
TEST_F(MenuTemplateTest, AnItemIsItsOptionsCommandAndWideText) {
  std::vector<std::uint8_t> b;
  EXPECT_EQ(AddMenuItem(b, 0, u"Ab", 0x1234, false, true), 10u);
  EXPECT_EQ(b, (std::vector<std::uint8_t>{0x80, 0, 0x34, 0x12, 'A', 0, 'b', 0, 0, 0}));
  EXPECT_EQ(AddMenuItem(b, 10, u"P", 7, true, false), 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 10, b.end()), (std::vector<std::uint8_t>{0x10, 0, 'P', 0, 0, 0}));
}

TEST_F(MenuTemplateTest, RowsBecomeTheMenuBar) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    const char* shape;
  } cases[] = {
      {"two pop-ups of three items",
       {{5, 3, 0, "", 1, 0, true, false},  {5, 3, 1, "", 11, 101, false, false}, {5, 3, 2, "", 12, 102, false, false},
        {5, 3, 3, "", 13, 103, false, true}, {5, 3, 4, "", 2, 0, true, true},    {5, 3, 5, "", 21, 201, false, false},
        {5, 3, 6, "", 22, 202, false, false}, {5, 3, 7, "", 23, 203, false, true}},
       "T1(T11:101 T12:102 T13:103) T2(T21:201 T22:202 T23:203)"},
      {"a row with COND 0 in a pop-up is left out; the pop-up still ends at LAST",
       {{5, 3, 0, "", 1, 0, true, true}, {5, 3, 1, "", 11, 101, false, false}, {5, 3, 2, "0", 12, 102, false, false},
        {5, 3, 3, "x", 13, 103, false, true}},
       "T1(T11:101 T13:103)"},
      {"rows of another language or menu are not walked into",
       {{5, 3, 0, "", 1, 0, true, true}, {5, 3, 1, "", 11, 101, false, true}, {5, 4, 0, "", 9, 0, true, true},
        {6, 3, 0, "", 8, 0, true, true}},
       "T1(T11:101)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows clears menu 5 only, while the third case also writes to menu 6. This must run before
    // Rows, or it would delete the foreign rows that case needs.
    db.deleteRows("MENU", "[ID] = 6 Or [LANG] = 4");
    Rows(c.rows);
    const CMenuTemplate t = Read();
    ASSERT_EQ(t.status, CMenuTemplate::Status::Built);
    // The template keeps the full buffer size however few items it has; the end marks tell the
    // loader where to stop.
    EXPECT_EQ(t.bytes.size(), menutpl::kBufferSize);
    auto menu = win::Menu::fromTemplate(t.bytes);
    ASSERT_TRUE(menu);
    EXPECT_EQ(Shape(*menu), c.shape);
  }
}

TEST_F(MenuTemplateTest, NoRowsAndTooManyBuildNothing) {
  Rows({});
  EXPECT_EQ(Read().status, CMenuTemplate::Status::NoRows);
  // A walk starts at entry 0: a menu whose first row is entry 1 has none.
  Rows({{5, 3, 1, "", 1, 0, true, true}});
  EXPECT_EQ(Read().status, CMenuTemplate::Status::NoRows);
  // A menu whose only row is left out by COND counts as having no rows.
  Rows({{5, 3, 0, "0", 1, 0, true, true}});
  EXPECT_EQ(Read().status, CMenuTemplate::Status::NoRows);
  // 320 items of 6 + 2 x 3 bytes ("T10") fill the 3840 bytes; one more does not fit.
  std::vector<Row> rows;
  // 10 + i % 10 keeps each number at two digits, so every item takes 12 bytes and 320 x 12 = 3840.
  // The loop makes 321 rows.
  for (int i = 0; i <= 320; ++i) rows.push_back({5, 3, i, "", 10 + i % 10, 100, false, i == 320});
  Rows(rows);
  EXPECT_EQ(Read().status, CMenuTemplate::Status::SizeError);
  rows.pop_back();
  // The dropped row carried LAST, so the new final row has to take it over to end the bar.
  rows.back().last = true;
  Rows(rows);
  EXPECT_EQ(Read().status, CMenuTemplate::Status::Built);
}

// Reads the rows the default data brings for menu 0 of language 0, without calling Rows. Only the
// command numbers are compared, by pop-up and in order, so a changed text passes but a moved,
// added or removed command fails.
TEST_F(MenuTemplateTest, TheDefaultDatabaseGivesTheWeighingProgramItsMenu) {
  const CMenuTemplate t = Read(0, 0);
  ASSERT_EQ(t.status, CMenuTemplate::Status::Built);
  auto menu = win::Menu::fromTemplate(t.bytes);
  ASSERT_TRUE(menu);
  std::vector<std::vector<int>> commands;
  for (int i = 0; i < menu->count(); ++i) {
    commands.emplace_back();
    // Relies on every entry of the bar being a pop-up; a plain command there would have no items
    // to count.
    for (int k = 0; k < menu->popup(i)->count(); ++k) commands.back().push_back(menu->popup(i)->at(k).id);
  }
  EXPECT_EQ(commands, (std::vector<std::vector<int>>{{401, 367, 368, 10240, 10245, 644},
                                                     {643, 374, 373, 656, 649, 650, 10239, 40001},
                                                     {642, 645, 358, 356, 357, 360, 359},
                                                     {307, 308, 394, 362, 361, 309}}));
}

}  // namespace
