// The station database in the sqlite3 shell, opened by scripts/db-shell.sh
// with the extension of this build: what the shell sees must be what the dao
// layer sees (case rule, Like, saved queries), and what the shell writes the
// dao layer must read.
#include "data/StationData.h"
#include "platform/sys/DefaultPassword.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

extern char** environ;

using namespace platform::dao;

namespace {

struct ShellRun {
  int status = -1;  // exit code
  std::string out;  // standard output and error
};

// Runs a program found on PATH with the arguments, its output captured.
ShellRun runProgram(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  ShellRun r;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) r.out.append(buf, std::size_t(n));
  close(fds[0]);
  if (rc != 0) return r;
  int raw = 0;
  waitpid(pid, &raw, 0);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// scripts/db-shell.sh with the arguments, in batch mode, stopping at the first error.
ShellRun dbShell(const std::string& db, std::vector<std::string> sql) {
  std::vector<std::string> argv = {"bash", HALVIK_SOURCE_DIR "/scripts/db-shell.sh", db, "-batch", "-bail"};
  argv.insert(argv.end(), sql.begin(), sql.end());
  return runProgram(argv);
}

std::string sqlText(std::string_view s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("HALVIK_BUILD_DIR", HALVIK_BUILD_DIR, 1); }
  void SetUp() override {
    char tmpl[] = "/tmp/dbshell-XXXXXX";
    dir = mkdtemp(tmpl);
    file = dir + "/QETDATA.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, file, platform::sys::defaultDatabasePassword());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  Database& openDao() {
    OpenOptions o;
    o.password = platform::sys::defaultDatabasePassword();
    db.open(file, o);
    return db;
  }
  // The IDs of VEH that a Jet filter selects, in the dao layer.
  std::set<std::string> daoIds(const std::string& filter) {
    RecordsetOptions o;
    o.filter = filter;
    auto rs = db.openRecordset("VEH", RecordsetType::Snapshot, o);
    std::set<std::string> ids;
    for (; !rs->isEOF(); rs->moveNext()) ids.insert(rs->value("ID").asText());
    return ids;
  }
  std::set<std::string> shellIds(const std::string& where) {
    ShellRun r = dbShell(file, {"select ID from VEH where " + where});
    EXPECT_EQ(r.status, 0) << r.out;
    auto l = lines(r.out);
    return {l.begin(), l.end()};
  }
  void addVehicles(const std::vector<std::string>& ids) {
    auto rs = db.openRecordset("VEH");
    for (const auto& id : ids) {
      rs->addNew();
      rs->setValue("ID", id);
      rs->update();
    }
  }

  std::string dir, file;
  Database db;
};

}  // namespace

TEST_F(ShellTest, TheDefaultDatabaseChecksAndItsSavedQueriesRun) {
  // Without the extension the shell cannot even check the file.
  ShellRun bare = runProgram({"sqlite3", "-batch", file, "pragma integrity_check"});
  EXPECT_NE(bare.out.find("no such collation sequence: JETNOCASE"), std::string::npos) << bare.out;

  ShellRun check = dbShell(file, {"pragma integrity_check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "ok\n");

  // Every saved query of the default database, and one of our own that
  // compares text and uses Like, give the rows the dao layer gives.
  openDao();
  addVehicles({"école", "ÉTÉ", "Bus"});
  db.createQueryDef("SHELLVEH", "SELECT * FROM [VEH] WHERE [ID] Like 'É*' Or [ID] = 'BUS' ORDER BY [ID]");
  int ran = 0;
  for (const auto& q : db.queryDefs()) {
    auto rs = db.openRecordset(q.name, RecordsetType::Snapshot);
    std::vector<std::string> first;
    for (; !rs->isEOF(); rs->moveNext()) first.push_back(rs->value(0).asText());
    ShellRun r = dbShell(file, {"select * from \"" + q.name + "\""});
    ASSERT_EQ(r.status, 0) << q.name << ": " << r.out;
    std::vector<std::string> shellFirst;
    for (const auto& line : lines(r.out)) shellFirst.push_back(line.substr(0, line.find('|')));
    EXPECT_EQ(shellFirst, first) << q.name;
    ++ran;
  }
  EXPECT_GE(ran, 1);
  EXPECT_EQ(dbShell(file, {"select ID from SHELLVEH"}).out, "Bus\nécole\nÉTÉ\n");
}

TEST_F(ShellTest, TextComparesWithTheCaseRuleOfTheDaoLayer) {
  const struct {
    const char* stored;
    const char* probe;
    bool equal;
  } cases[] = {
      {"abc", "ABC", true},       {"Zürich", "ZÜRICH", true}, {"É", "é", true},
      {"ÀÖØÞ", "àöøþ", true},     {"×", "÷", false},           // signs, not letters
      {"a", "á", false},          {"ß", "SS", false},          {"abc", "abc ", false},
  };
  openDao();
  std::set<std::string> stored;
  for (const auto& c : cases) stored.insert(c.stored);
  addVehicles({stored.begin(), stored.end()});
  for (const auto& c : cases) {
    std::set<std::string> want;
    if (c.equal) want.insert(c.stored);
    EXPECT_EQ(daoIds("[ID] = " + sqlText(c.probe)), want) << c.stored << " = " << c.probe;
    EXPECT_EQ(shellIds("ID = " + sqlText(c.probe)), want) << c.stored << " = " << c.probe;
  }
  // The index order is the same in both.
  RecordsetOptions o;
  o.sort = "[ID]";
  auto rs = db.openRecordset("VEH", RecordsetType::Snapshot, o);
  std::string daoOrder;
  for (; !rs->isEOF(); rs->moveNext()) daoOrder += rs->value("ID").asText() + "\n";
  EXPECT_EQ(dbShell(file, {"select ID from VEH order by ID"}).out, daoOrder);
}

TEST_F(ShellTest, LikeOfTheDaoLayerAndJetLikeInTheShellAgree) {
  openDao();
  addVehicles({"abc", "A1", "a", "É", "ÉCOLE", "Zürich", "[x]", "ß", "a*b"});
  const struct {
    const char* pattern;
    std::set<std::string> want;
  } cases[] = {
      {"A*", {"a", "A1", "abc", "a*b"}},
      {"é*", {"É", "ÉCOLE"}},
      {"?", {"a", "É", "ß"}},
      {"*#", {"A1"}},
      {"[a-b]?*", {"A1", "abc", "a*b"}},
      {"[!a_]*", {"É", "ÉCOLE", "Zürich", "[x]", "ß"}},
      {"[[]x]", {"[x]"}},
      {"a[*]b", {"a*b"}},
      {"*ÜR*", {"Zürich"}},
      {"_D", {"_D"}},
      {"[abc", {}},  // unclosed list: matches nothing
  };
  for (const auto& c : cases) {
    auto dao = daoIds("[ID] Like " + sqlText(c.pattern));
    EXPECT_EQ(dao, c.want) << c.pattern;
    EXPECT_EQ(shellIds("jet_like(" + sqlText(c.pattern) + ", ID)"), dao) << c.pattern;
  }
  EXPECT_EQ(dbShell(file, {"select jet_like('a*', NULL) is null, jet_like('A?', 'ab')"}).out, "1|-1\n");
}

TEST_F(ShellTest, RowsWrittenInTheShellReadInTheDaoLayer) {
  ShellRun ins = dbShell(file, {"insert into VEH (ID, DESC, VHTARE, VHTARET, TWOPASS, TARETIME) "
                           "values ('Shell1', 'Müller''s truck', 10250.5, 1, -1, 46010.75)",
                           "pragma integrity_check"});
  ASSERT_EQ(ins.status, 0) << ins.out;
  EXPECT_EQ(ins.out, "ok\n");

  openDao();
  RecordsetOptions o;
  o.filter = "[ID] = 'SHELL1'";
  auto rs = db.openRecordset("VEH", RecordsetType::Dynaset, o);
  ASSERT_FALSE(rs->isEOF());
  EXPECT_EQ(rs->value("DESC").asText(), "Müller's truck");
  EXPECT_DOUBLE_EQ(rs->value("VHTARE").asDouble(), 10250.5);
  EXPECT_EQ(rs->value("VHTARET").asInt(), 1);
  EXPECT_EQ(rs->value("TWOPASS").asInt(), -1);
  EXPECT_DOUBLE_EQ(rs->value("TARETIME").asDouble(), 46010.75);
  // The dao layer goes on writing beside it, and the shell reads that back.
  rs->edit();
  rs->setValue("DESC", "edited");
  rs->update();
  addVehicles({"Dao1"});
  db.close();
  EXPECT_EQ(dbShell(file, {"select ID, DESC from VEH where ID in ('shell1', 'DAO1') order by ID"}).out,
            "Dao1|\nShell1|edited\n");
}

TEST_F(ShellTest, TheScriptFindsTheBuildsDatabaseAndRefusesAMissingOne) {
  // No database named: the build's default one (this build's, from HALVIK_BUILD_DIR).
  ShellRun dflt = runProgram({"bash", HALVIK_SOURCE_DIR "/scripts/db-shell.sh", "-batch", "pragma quick_check"});
  EXPECT_EQ(dflt.status, 0) << dflt.out;
  EXPECT_EQ(dflt.out, "db-shell: opening " HALVIK_BUILD_DIR "/data/QETDATA.MDB\nok\n");

  // A mistyped name is refused, not made into an empty database.
  std::string missing = dir + "/QETDATA2.MDB";
  ShellRun miss = dbShell(missing, {"select 1"});
  EXPECT_EQ(miss.status, 1);
  EXPECT_NE(miss.out.find("no such database"), std::string::npos) << miss.out;
  EXPECT_FALSE(std::filesystem::exists(missing));
}
