#include <fstream>

#include "DaoFixture.h"
#include "platform/sys/Hash.h"

using namespace daotest;
using Strings = std::vector<std::string>;

using Recordsets = EngineTest;
DAO_BOTH_ENGINES(Recordsets);

TEST_P(Recordsets, FiltersSortsAndTextIgnoringCase) {
  openNew();
  struct Case { const char* filter; const char* sort; Strings ids; } cases[] = {
      {"", "", {"A1", "B2", "c3", "D4", "E5"}},
      {"[NAME] = 'O' & Chr(39) & 'Brien'", "", {"A1"}},      // the form SqlQuote builds
      {"[NAME] = 'SMITH'", "[AGE]", {"c3", "B2"}},            // case ignored, sorted
      {"[ID] = 'C3'", "", {"c3"}},
      {"[AGE] > 30 And [OK] = True", "[AGE] DESC", {"A1", "E5"}},
      {"[NAME] Like 's*'", "[ID] DESC", {"c3", "B2"}},
      {"[SEEN] >= #12/20/2026#", "", {"c3", "D4"}},
  };
  for (const auto& c : cases) {
    auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where(c.filter, c.sort));
    EXPECT_EQ(column(*rs, "ID"), c.ids) << c.filter;
  }
  // Seeking a text key ignores case too.
  {
    auto t = db.openRecordset("PEOPLE", RecordsetType::Table, byIndex("PrimaryKey"));
    ASSERT_TRUE(t->seek("=", {"C3"}));
    EXPECT_EQ(t->value("ID").asText(), "c3");
  }
  // Latin-1 letters fold as well.
  {
    auto rs = db.openRecordset("PEOPLE");
    rs->addNew();
    rs->setValue("ID", "\xC3\x89" "COLE");  // ÉCOLE
    rs->update();
    auto e = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("[ID] = '\xC3\xA9" "cole'"));  // école
    EXPECT_EQ(e->recordCount(), 1);
    rs->setBookmark(rs->lastModified());
    rs->deleteRow();
  }
  // Sorting text ignores case too.
  auto rs = db.openRecordset("PEOPLE", RecordsetType::Snapshot, where("", "[NAME], [ID]"));
  EXPECT_EQ(column(*rs, "ID"), (Strings{"E5", "D4", "A1", "B2", "c3"}));
}

TEST_P(Recordsets, HostileTextsAreRefusedAndChangeNothing) {
  openNew();
  auto fileState = [&] {
    std::string all;
    if (server()) return all;  // the rows and the table are checked below
    for (const char* suffix : {"", "-wal"}) {
      std::ifstream in(path + suffix, std::ios::binary);
      all += std::string((std::istreambuf_iterator<char>(in)), {});
    }
    return platform::sys::toHex(platform::sys::sha256(all));
  };
  std::string before = fileState();
  struct Case { const char* filter; const char* sort; int code; } cases[] = {
      {"1=1; DROP TABLE PEOPLE", "", err::SyntaxError},
      {"[NOSUCH] = 1", "", err::UnknownName},
      {"[NAME] = 'O'Brien'", "", err::SyntaxError},
      {"[NAME] = 'open", "", err::SyntaxError},
      {"", "[ID]; DELETE FROM PEOPLE", err::SyntaxError},
      {"", "[NOSUCH]", err::UnknownName},
  };
  for (const auto& c : cases) {
    try {
      db.openRecordset("PEOPLE", RecordsetType::Dynaset, where(c.filter, c.sort));
      ADD_FAILURE() << "accepted: " << c.filter << c.sort;
    } catch (const DaoError& e) {
      EXPECT_TRUE(e.code() == c.code || e.code() == err::SyntaxError) << c.filter << c.sort << ": " << e.code();
    }
  }
  expectDaoError(err::TableNotFound, [&] { db.openRecordset("PEOPLE; DROP TABLE PEOPLE"); });
  EXPECT_EQ(fileState(), before);
  auto rs = db.openRecordset("PEOPLE");
  EXPECT_EQ(rs->recordCount(), 5);
  EXPECT_TRUE(db.tableExists("people"));
}

TEST_P(Recordsets, MovesEndsPositionsAndBookmarks) {
  openNew();
  auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("", "[AGE]"));
  EXPECT_EQ(rs->recordCount(), 5);
  EXPECT_FALSE(rs->isBOF());
  EXPECT_EQ(rs->value("ID").asText(), "c3");
  rs->movePrev();
  EXPECT_TRUE(rs->isBOF());
  expectDaoError(err::NoCurrentRecord, [&] { rs->value("ID"); });
  expectDaoError(err::NoCurrentRecord, [&] { rs->movePrev(); });
  rs->moveLast();
  EXPECT_EQ(rs->value("ID").asText(), "D4");
  EXPECT_EQ(rs->absolutePosition(), 4);
  rs->moveNext();
  EXPECT_TRUE(rs->isEOF());
  EXPECT_EQ(rs->absolutePosition(), -1);
  rs->setAbsolutePosition(2);
  EXPECT_EQ(rs->value("ID").asText(), "E5");
  Bookmark mark = rs->bookmark();
  rs->move(-2);
  EXPECT_EQ(rs->value("ID").asText(), "c3");
  rs->setBookmark(mark);
  EXPECT_EQ(rs->value("AGE").asInt(), 35);
  expectDaoError(err::InvalidArgument, [&] { rs->setAbsolutePosition(5); });
  expectDaoError(err::BadBookmark, [&] { rs->setBookmark({99999}); });

  auto none = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("[AGE] > 100"));
  EXPECT_TRUE(none->isEOF() && none->isBOF());
  EXPECT_EQ(none->recordCount(), 0);
  expectDaoError(err::NoCurrentRecord, [&] { none->moveNext(); });
}

TEST_P(Recordsets, FindInEveryDirection) {
  openNew();
  auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("", "[ID]"));
  EXPECT_TRUE(rs->findFirst("[NAME] = 'smith'"));
  EXPECT_EQ(rs->value("ID").asText(), "B2");
  EXPECT_TRUE(rs->findNext("[NAME] = 'smith'"));
  EXPECT_EQ(rs->value("ID").asText(), "c3");
  EXPECT_FALSE(rs->findNext("[NAME] = 'smith'"));
  EXPECT_TRUE(rs->noMatch());
  EXPECT_EQ(rs->value("ID").asText(), "c3");  // a failed find leaves the position
  EXPECT_TRUE(rs->findLast("[AGE] < 45"));
  EXPECT_EQ(rs->value("ID").asText(), "E5");
  EXPECT_TRUE(rs->findPrev("[AGE] < 45"));
  EXPECT_EQ(rs->value("ID").asText(), "c3");
  EXPECT_FALSE(rs->noMatch());
  expectDaoError(err::UnknownName, [&] { rs->findFirst("[NOPE] = 1"); });
}

TEST_P(Recordsets, ChangesThroughTheRecordset) {
  openNew();
  auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("[AGE] >= 40"));
  ASSERT_EQ(rs->recordCount(), 2);
  // AddNew joins the end; the position stays; LastModified reaches the new row.
  rs->addNew();
  rs->setValue("ID", "F6");
  rs->setValue("NAME", "Ng");
  rs->setValue("OK", Value(1));
  EXPECT_EQ(rs->editMode(), EditMode::Add);
  rs->update();
  EXPECT_EQ(rs->recordCount(), 3);
  EXPECT_EQ(rs->value("ID").asText(), "A1");
  rs->setBookmark(rs->lastModified());
  EXPECT_EQ(rs->value("NAME").asText(), "Ng");
  EXPECT_EQ(rs->value("OK").asInt(), -1);   // Yes/No is -1
  EXPECT_TRUE(rs->value("AGE").isNull());

  // Duplicate key: 3022, and the row can be corrected and saved.
  rs->addNew();
  rs->setValue("ID", "a1");
  expectDaoError(err::DuplicateKey, [&] { rs->update(); });
  EXPECT_EQ(rs->editMode(), EditMode::Add);
  rs->setValue("ID", "G7");
  rs->update();

  // Edit, cancel, edit and update.
  rs->moveFirst();
  rs->edit();
  rs->setValue("AGE", 41);
  rs->cancelUpdate();
  EXPECT_EQ(rs->value("AGE").asInt(), 40);
  rs->edit();
  rs->setValue("AGE", "42");
  rs->setValue("SCORE", 7);
  rs->update();
  EXPECT_EQ(rs->value("AGE").asInt(), 42);
  EXPECT_EQ(rs->value("SCORE").kind(), Value::Kind::Real);

  // Values that do not fit the field.
  rs->edit();
  expectDaoError(err::FieldTooSmall, [&] { rs->setValue("ID", "ABCDEFGHIJK"); });
  expectDaoError(err::ConversionError, [&] { rs->setValue("AGE", "forty"); });
  expectDaoError(err::ItemNotFound, [&] { rs->setValue("NOSUCH", 1); });
  rs->cancelUpdate();
  expectDaoError(err::UpdateWithoutEdit, [&] { rs->setValue("AGE", 1); });

  // Delete: no current row until a move; the row leaves the recordset.
  rs->deleteRow();
  expectDaoError(err::RecordDeleted, [&] { rs->value("ID"); });
  rs->moveNext();
  EXPECT_EQ(rs->value("ID").asText(), "D4");
  EXPECT_EQ(rs->recordCount(), 3);
  rs->requery();
  EXPECT_EQ(column(*rs, "ID"), (Strings{"D4"}));  // F6 and G7 have no AGE
  auto all = db.openRecordset("PEOPLE");
  EXPECT_EQ(all->recordCount(), 6);
  // A new filter and sort apply at the next requery.
  all->setFilter("[AGE] Is Null");
  all->setSort("[ID] DESC");
  EXPECT_EQ(all->recordCount(), 6);
  all->requery();
  EXPECT_EQ(column(*all, "ID"), (Strings{"G7", "F6"}));
  all->setFilter("[AGE] = ");
  expectDaoError(err::SyntaxError, [&] { all->requery(); });
  EXPECT_TRUE(all->isEOF() && all->isBOF());
}

TEST_P(Recordsets, SnapshotsAndReadOnlyRecordsetsRefuseChanges) {
  openNew();
  auto snap = db.openRecordset("PEOPLE", RecordsetType::Snapshot);
  auto dyn = db.openRecordset("PEOPLE");
  dyn->edit();
  dyn->setValue("NAME", "Changed");
  dyn->update();
  EXPECT_EQ(snap->value("NAME").asText(), "O'Brien");  // a snapshot does not see later changes
  expectDaoError(err::ReadOnly, [&] { snap->edit(); });
  auto ro = db.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::ReadOnly));
  EXPECT_EQ(ro->value("NAME").asText(), "Changed");
  expectDaoError(err::ReadOnly, [&] { ro->addNew(); });
}

TEST_P(Recordsets, TableTypeSeekOnAnIndex) {
  db.create(path, pw(""));
  TableDef t;
  t.name = "TRAN1";
  t.fields = {{"TRANNUM", FieldType::Double}, {"MULTIPLE", FieldType::Byte}, {"TIMEOUT", FieldType::Date},
              {"VEHID", FieldType::Text, 20}};
  t.indexes = {{"PrimaryKey", {{"TRANNUM"}, {"MULTIPLE"}}, true, true}, {"TIMEOUT", {{"TIMEOUT"}}}};
  db.createTable(t);
  {
    auto rs = db.openRecordset("TRAN1");
    int rows[][2] = {{5, 1}, {3, 0}, {5, 0}, {7, 2}, {3, 1}};
    int day = 1;
    for (auto& r : rows) {
      rs->addNew();
      rs->setValue("TRANNUM", r[0]);
      rs->setValue("MULTIPLE", r[1]);
      rs->setValue("TIMEOUT", oleDate(2026, 12, day++ * 3));
      rs->setValue("VEHID", "V" + std::to_string(r[0]) + std::to_string(r[1]));
      rs->update();
    }
  }
  auto rs = db.openRecordset("TRAN1", RecordsetType::Table, byIndex("PrimaryKey"));
  EXPECT_EQ(column(*rs, "VEHID"), (Strings{"V30", "V31", "V50", "V51", "V72"}));
  struct Case { const char* op; std::vector<Value> key; const char* found; } cases[] = {
      {"=", {5}, "V50"},        {"=", {5, 1}, "V51"},   {">=", {4}, "V50"},   {">", {5}, "V72"},
      {">", {5, 0}, "V51"},     {"<", {5}, "V31"},      {"<=", {5}, "V51"},   {"<", {3}, nullptr},
      {"=", {6}, nullptr},      {">=", {3, 1}, "V31"},
  };
  for (const auto& c : cases) {
    bool found = rs->seek(c.op, c.key);
    EXPECT_EQ(found, c.found != nullptr) << c.op << " " << c.key[0].asText();
    EXPECT_EQ(rs->noMatch(), c.found == nullptr);
    if (found && c.found) {
      EXPECT_EQ(rs->value("VEHID").asText(), c.found) << c.op << " " << c.key[0].asText();
    }
  }
  // After a seek the recordset goes on in index order.
  ASSERT_TRUE(rs->seek("=", {5}));
  rs->moveNext();
  EXPECT_EQ(rs->value("VEHID").asText(), "V51");
  // A date index: the first time-out on or after a day.
  rs->setIndex("TIMEOUT");
  ASSERT_TRUE(rs->seek(">=", {oleDate(2026, 12, 7)}));
  EXPECT_EQ(rs->value("VEHID").asText(), "V50");
  expectDaoError(err::NotAnIndex, [&] { rs->setIndex("NOSUCH"); });
  auto dyn = db.openRecordset("TRAN1");
  expectDaoError(err::NotSupported, [&] { dyn->seek("=", {5}); });
}

TEST_P(Recordsets, LargeDynasetsReadAsTheyMove) {
  db.create(path, pw(""));
  db.createTable({"BIG", 0, {{"N", FieldType::Long}, {"EVEN", FieldType::Boolean}}, {}});
  {
    auto rs = db.openRecordset("BIG");
    db.workspace().beginTrans();
    for (int i = 0; i < 1000; ++i) {
      rs->addNew();
      rs->setValue("N", i);
      rs->setValue("EVEN", i % 2 == 0);
      rs->update();
    }
    db.workspace().commitTrans();
  }
  // A row added part-way through a scan is met once, at the end.
  auto rs = db.openRecordset("BIG", RecordsetType::Dynaset, where("[EVEN] = True"));
  for (int i = 0; i < 10; ++i) rs->moveNext();
  EXPECT_EQ(rs->value("N").asInt(), 20);
  rs->addNew();
  rs->setValue("N", 5000);
  rs->setValue("EVEN", true);
  rs->update();
  std::vector<std::int64_t> seen;
  for (rs->moveFirst(); !rs->isEOF(); rs->moveNext()) seen.push_back(rs->value("N").asInt());
  ASSERT_EQ(seen.size(), 501u);
  EXPECT_EQ(seen.back(), 5000);
  EXPECT_EQ(seen[499], 998);

  // Deleting every row while moving on (as a clearing run does) reaches every row once.
  auto all = db.openRecordset("BIG", RecordsetType::Table);
  int deleted = 0;
  while (!all->isEOF()) {
    all->deleteRow();
    ++deleted;
    all->moveNext();
  }
  EXPECT_EQ(deleted, 1001);
  EXPECT_EQ(db.openRecordset("BIG")->recordCount(), 0);
}

// A row copied into another table keeps its stored values, one column takes
// a given value, a column the source lacks takes its default; a clash of
// keys fails as an update does and adds nothing.
TEST_P(Recordsets, CopiesOfRowsIntoAnotherTable) {
  openNew();
  TableDef t;
  t.name = "OLDPEOPLE";
  t.fields = {{"AGE", FieldType::Long}, {"ID", FieldType::Text, 10}, {"NAME", FieldType::Text, 30},
              {"SEEN", FieldType::Date}, {"NOTE", FieldType::Text, 20}};
  t.indexes = {{"PrimaryKey", {{"ID"}}, true, true}};
  db.createTable(t);
  auto source = db.openRecordset("PEOPLE", RecordsetType::Table, byIndex("PrimaryKey"));
  auto target = db.openRecordset("OLDPEOPLE", RecordsetType::Table);
  ASSERT_TRUE(source->seek("=", {"A1"}));
  const int id = target->fieldIndex("ID");
  target->addCopy(*source, target->fieldIndex("AGE"), Value(41));
  target->addCopy(*source, id, Value("A2"));
  expectDaoError(err::DuplicateKey, [&] { target->addCopy(*source, id, Value("A2")); });
  EXPECT_EQ(target->editMode(), EditMode::None);
  auto rows = db.openRecordset("OLDPEOPLE", RecordsetType::Snapshot, where("", "[ID]"));
  EXPECT_EQ(column(*rows, "ID"), (Strings{"A1", "A2"}));
  rows->moveFirst();
  EXPECT_EQ(rows->value("AGE").asInt(), 41);
  EXPECT_EQ(rows->value("NAME").asText(), "O'Brien");
  EXPECT_DOUBLE_EQ(rows->value("SEEN").asDouble(), source->value("SEEN").asDouble());
  EXPECT_TRUE(rows->value("NOTE").isNull());
  rows->moveNext();
  EXPECT_EQ(rows->value("AGE").asInt(), 40);
  // A source without a current row is refused.
  source->moveLast();
  source->moveNext();
  expectDaoError(err::NoCurrentRecord, [&] { target->addCopy(*source, -1, Value()); });

  // Several rows in one statement: all of them, or none when one clashes.
  std::vector<Bookmark> marks;
  for (const char* id : {"B2", "c3"}) {
    ASSERT_TRUE(source->seek("=", {id}));
    marks.push_back(source->bookmark());
  }
  db.workspace().beginTrans();
  EXPECT_TRUE(target->addCopies(*source, marks));
  ASSERT_TRUE(source->seek("=", {"A1"}));
  marks.push_back(source->bookmark());  // A1 is there already
  expectDaoError(err::DuplicateKey, [&] { target->addCopies(*source, marks); });
  db.workspace().commitTrans();
  EXPECT_EQ(column(*db.openRecordset("OLDPEOPLE", RecordsetType::Snapshot, where("", "[ID]")), "ID"),
            (Strings{"A1", "A2", "B2", "c3"}));
  // And deleted in one: the recordset moves on past them.
  db.workspace().beginTrans();
  source->deleteRows(marks);
  expectDaoError(err::RecordDeleted, [&] { source->deleteRows({marks[0]}); });
  db.workspace().commitTrans();
  EXPECT_EQ(column(*source, "ID"), (Strings{"D4", "E5"}));
}

// Rows read in blocks in a recordset's own order (a sort, a filter keeping few
// rows): a block read after another user changed or deleted its rows shows
// the change, and a deleted row is 3167 only while it is the current row.
TEST_P(Recordsets, BlocksInTheRecordsetsOrderSeeOtherUsersChanges) {
  db.create(path, pw(""));
  db.createTable({"LOG", 0, {{"N", FieldType::Long}, {"V", FieldType::Long}}, {}});
  {
    auto rs = db.openRecordset("LOG");
    db.workspace().beginTrans();
    for (int i = 0; i < 2000; ++i) {
      rs->addNew();
      rs->setValue("N", i);
      rs->setValue("V", i);
      rs->update();
    }
    db.workspace().commitTrans();
  }
  db.close();  // a new database is open exclusively
  db.open(path, withPassword(pw("")));
  Database other;
  other.open(path, withPassword(pw("")));
  auto change = [&](const char* filter, bool remove) {
    auto rs = other.openRecordset("LOG", RecordsetType::Dynaset, where(filter));
    ASSERT_FALSE(rs->isEOF()) << filter;
    if (remove) {
      rs->deleteRow();
    } else {
      rs->edit();
      rs->setValue("V", -1);
      rs->update();
    }
  };
  // Each read: N:V, or "gone" where the current row raised 3167.
  auto read = [](Recordset& rs) {
    try {
      return rs.value("N").asText() + ":" + rs.value("V").asText();
    } catch (const DaoError& e) {
      return e.code() == err::RecordDeleted ? std::string("gone") : "error " + std::to_string(e.code());
    }
  };
  auto expected = [](int from, int to, int step, int changed, int deleted) {
    Strings out;
    for (int n = from; n != to; n += step)
      out.push_back(n == deleted ? "gone" : std::to_string(n) + ":" + std::to_string(n == changed ? -1 : n));
    return out;
  };
  struct Case {
    const char* what;
    RecordsetOptions options;
    bool backward;
    const char *changeRow, *deleteRow;
    Strings want;
  } cases[] = {  // the cases change rows of their own
      {"sorted, descending", where("[N] >= 1700", "[N] DESC"), false, "[N] = 1801", "[N] = 1751",
       expected(1999, 1699, -1, 1801, 1751)},
      {"sparse filter, read backward", where("[N] Mod 10 = 0"), true, "[N] = 1000", "[N] = 500",
       expected(1990, -10, -10, 1000, 500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto rs = db.openRecordset("LOG", RecordsetType::Dynaset, c.options);
    Strings seen;
    if (c.backward) rs->moveLast();
    seen.push_back(read(*rs));  // the first block is read before the other user's changes
    change(c.changeRow, false);
    change(c.deleteRow, true);
    for (c.backward ? rs->movePrev() : rs->moveNext(); !(c.backward ? rs->isBOF() : rs->isEOF());
         c.backward ? rs->movePrev() : rs->moveNext())
      seen.push_back(read(*rs));
    EXPECT_EQ(seen, c.want);
    // Read again after the change, the same rows.
    Strings again;
    if (c.backward) {
      for (rs->moveLast(); !rs->isBOF(); rs->movePrev()) again.push_back(read(*rs));
    } else {
      for (rs->moveFirst(); !rs->isEOF(); rs->moveNext()) again.push_back(read(*rs));
    }
    EXPECT_EQ(again, c.want);
  }
}
