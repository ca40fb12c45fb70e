// Jet's text comparisons give the same rows and the same order on a file and
// on a server: the same words, the same conditions and sorts, both engines.
#include "DaoFixture.h"

using namespace daotest;
using Ids = std::vector<std::int64_t>;

namespace {

// A word's place, counted from 1, is its row's ID, so the expected lists below depend on this
// order: "abc" is 1, the null is 5, "[x]" is 18. The literals are split after \xA9 and \x89
// because the hex escape would otherwise swallow the following c or C.
const char* const kWords[] = {"abc",  "ABC",  "abc ", "",   nullptr, "\xC3\xA9" "cole", "\xC3\x89" "COLE",
                              "ecole", "Zeta", "_x",   "a1", "A1",    "b",               "\xC3\xBF" "y",
                              "a%b",  "a_b",  "5 kg", "[x]"};

class TextComparison : public DaoTest {
 protected:
  // A skip returns before either database is filled, but TearDown still runs, hence its checks of
  // cluster and dbName.
  void SetUp() override {
    DaoTest::SetUp();
    std::string why;
    cluster = pgtest::Cluster::get(&why);
    if (!cluster) GTEST_SKIP() << why;
    dbName = cluster->createDatabase();
    fill(db, path, "");
    fill(server, cluster->locator(dbName), cluster->password());
  }
  void TearDown() override {
    // Closed before the drop, since PostgreSQL by default refuses to drop a database with sessions
    // connected.
    server.close();
    db.close();
    if (cluster && !dbName.empty()) cluster->dropDatabase(dbName);
    DaoTest::TearDown();
  }

  static void fill(Database& d, const std::string& where, const std::string& password) {
    d.create(where, password);
    TableDef t;
    t.name = "WORDS";
    t.fields = {{"ID", FieldType::Long}, {"T", FieldType::Text, 20}};
    d.createTable(t);
    auto rs = d.openRecordset("WORDS");
    std::int64_t id = 0;
    for (const char* w : kWords) {
      rs->addNew();
      rs->setValue("ID", ++id);
      // The null word leaves T unset, which keeps row 5 (Null) distinct from row 4 (empty text).
      if (w) rs->setValue("T", w);
      rs->update();
    }
  }

  static Ids ids(Database& d, const char* filter, const char* sort) {
    auto rs = d.openRecordset("WORDS", RecordsetType::Snapshot, where(filter, sort));
    Ids out;
    // Returns early so that moveFirst is not called on an empty recordset.
    if (rs->recordCount() == 0) return out;
    for (rs->moveFirst(); !rs->isEOF(); rs->moveNext()) out.push_back(rs->value("ID").asInt());
    return out;
  }

  pgtest::Cluster* cluster = nullptr;
  std::string dbName;
  Database server;
};

TEST_F(TextComparison, BothEnginesAgreeOnEveryCase) {
  struct Case {
    const char* filter;
    // [ID] settles ties between words equal after folding: 1 stays before 2 even when [T] is
    // descending. Folding is to lower case, so "[x]" and "_x" (18, 10) sort before the words in a.
    const char* sort;
    Ids expected;  // the rows, in order when sorted
  } cases[] = {
      {"[T] = 'abc'", "", {1, 2}},                                  // case folded
      {"[T] = '\xC3\xA9" "COLE'", "", {6, 7}},                     // Latin-1 letters folded
      {"[T] = 'ecole'", "", {8}},                                   // accents kept distinct
      {"[T] = 'abc '", "", {3}},                                    // trailing spaces count
      {"[T] = ''", "", {4}},                                        // empty is not Null
      {"[T] Is Null", "", {5}},
      {"[T] <> ''", "", {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"[T] Like 'a*'", "", {1, 2, 3, 11, 12, 15, 16}},
      {"[T] Like '?1'", "", {11, 12}},
      {"[T] Like '[a-b]'", "", {13}},
      {"[T] Like '[!a-z]*'", "", {6, 7, 10, 14, 17, 18}},
      {"[T] Like '# kg'", "", {17}},
      {"[T] Like 'a%b'", "", {15}},                                 // no SQL wildcards in Jet's Like
      {"[T] Like 'a_b'", "", {16}},
      {"[T] Like '[[]x]'", "", {18}},
      {"[T] Like '\xC3\x89*'", "", {6, 7}},
      {"[T] > 'b'", "[T], [ID]", {8, 9, 6, 7, 14}},           // by code point after folding
      {"", "[T], [ID]", {5, 4, 17, 18, 10, 15, 11, 12, 16, 1, 2, 3, 13, 8, 9, 6, 7, 14}},
      {"", "[T] DESC, [ID]", {14, 6, 7, 9, 8, 13, 3, 1, 2, 16, 11, 12, 15, 10, 18, 17, 4, 5}},
      {"UCase([T]) = 'ZETA'", "", {9}},
      {"[T] & 'x' = 'ABCX'", "", {1, 2}},
  };
  for (const auto& c : cases) {
    // The lists are compared position by position, so cases without a sort also expect ascending
    // IDs. Comparing the engines with each other and then the file with the fixed list shows
    // whether they differ or share a wrong answer.
    const Ids onFile = ids(db, c.filter, c.sort), onServer = ids(server, c.filter, c.sort);
    EXPECT_EQ(onServer, onFile) << c.filter << " | " << c.sort;
    EXPECT_EQ(onFile, c.expected) << c.filter << " | " << c.sort;
  }
}

}  // namespace
