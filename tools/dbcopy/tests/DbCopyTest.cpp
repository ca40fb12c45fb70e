// dbcopy as a process, over the default station database.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/StationData.h"
#include "platform/dao/Copy.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/pgtest/PgCluster.h"

namespace dao = platform::dao;
namespace fs = std::filesystem;

namespace {

// The two passwords differ, so opening the copy with kToPassword shows that it did not simply keep
// the source's.
constexpr const char* kFromPassword = "QJ;TR 526";
constexpr const char* kToPassword = "n3w-file";

// The status stays -1 when the program could not be started or did not exit normally, so it
// matches none of the statuses the tests expect.
struct Result {
  int status = -1;
  std::string output;
};

// Gives each test its own folder with a freshly built source database and two password files. `to`
// is only a path here: nothing creates it, because dbcopy wants a target that does not exist.
class DbCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/dbcopytest-XXXXXX";
    dir = mkdtemp(tmpl);
    from = dir + "/QETDATA.MDB";
    to = dir + "/COPY.MDB";
    stationdata::buildDatabase(HALVIK_DATA_DIR, from, kFromPassword);
    fromFile = writePassword("from.pw", kFromPassword);
    toFile = writePassword("to.pw", kToPassword);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string writePassword(const std::string& name, const std::string& text, mode_t mode = 0600) {
    const std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // chmod, which then sets the exact mode whatever the umask.
    std::ofstream(path) << text << "\n";
    chmod(path.c_str(), mode);
    return path;
  }

  // Runs dbcopy with its standard input from /dev/null; stdout and stderr together.
  Result dbcopy(const std::string& args) {
    Result r;
    // popen hands the line to a shell, so a caller must quote an argument that holds shell
    // characters such as semicolons.
    FILE* p = popen((std::string(DBCOPY_PROGRAM) + " " + args + " </dev/null 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    // Reads to the end before pclose, so the program can't stall on a full pipe.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    const int w = pclose(p);
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return r;
  }

  std::string dir, from, to, fromFile, toFile;
};

TEST_F(DbCopyTest, CopiesTheDefaultDatabaseIntoANewFileAndListsEveryTable) {
  // Uses both spellings of an option, with a space and with "=", so that both are exercised.
  const Result r = dbcopy("--from-password-file " + fromFile + " --to-password-file=" + toFile + " " + from + " " + to);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find(kFromPassword), std::string::npos);

  dao::Database source, copy;
  dao::OpenOptions o;
  o.password = kFromPassword;
  source.open(from, o);
  o.password = kToPassword;
  copy.open(to, o);  // the copy has the new password
  int tables = 0;
  for (const dao::TableCheck& c : dao::compareDatabases(source, copy)) {
    ++tables;
    EXPECT_TRUE(c.matches()) << c.table;
    // Each table's line: its name, its rows and its checksum.
    EXPECT_NE(r.output.find(std::to_string(c.rows) + " " + c.checksum + "  ok"), std::string::npos) << c.table;
  }
  // Without this an empty comparison would pass, since the loop above would check nothing.
  EXPECT_GT(tables, 50);
  EXPECT_EQ(source.queryDefs().size(), copy.queryDefs().size());
  struct stat st {};
  ASSERT_EQ(stat(to.c_str(), &st), 0);
  // No bit for group or others may be set: 0600 & 077 is 0, while 0644 & 077 would be 044.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

// The default database into a server database and back into a file: every
// table the same; a row changed on the server is caught by the check.
TEST_F(DbCopyTest, ToTheServerAndBackKeepsEveryTable) {
  std::string why;
  pgtest::Cluster* cluster = pgtest::Cluster::get(&why);
  if (!cluster) GTEST_SKIP() << why;
  // Drops the server database when the test ends, also when an ASSERT returns early. The Database
  // objects live in the inner block below, so they are destroyed before this runs.
  struct Dropped {
    pgtest::Cluster* cluster;
    std::string name;
    ~Dropped() { cluster->dropDatabase(name); }
  } made{cluster, cluster->createDatabase()};
  const std::string& name = made.name;
  const std::string server = cluster->locator(name);
  const std::string rolePw = writePassword("role.pw", cluster->password());
  // The locator holds semicolons, hence the escaped quotes around it for the shell in dbcopy().
  const Result there = dbcopy("--from-password-file " + fromFile + " --to-password-file " + rolePw + " " + from +
                              " \"" + server + "\"");
  ASSERT_EQ(there.status, 0) << there.output;
  const Result back = dbcopy("--from-password-file " + rolePw + " --to-password-file " + toFile + " \"" + server +
                             "\" " + to);
  ASSERT_EQ(back.status, 0) << back.output;
  EXPECT_EQ(back.output.find(cluster->password()), std::string::npos);
  EXPECT_EQ(there.output.find(cluster->password()), std::string::npos);
  {
    dao::Database source, copy, onServer;
    dao::OpenOptions o;
    o.password = kFromPassword;
    source.open(from, o);
    o.password = kToPassword;
    copy.open(to, o);
    o.password = cluster->password();
    onServer.open(server, o);
    for (const dao::TableCheck& c : dao::compareDatabases(source, copy)) EXPECT_TRUE(c.matches()) << c.table;
    // One changed value of one row of the server's copy.
    auto rs = onServer.openRecordset("SELECT * FROM [OPER] WHERE [ID] = 'ADMIN'");
    // edit() below needs a current row, so a missing ADMIN record ends the test here.
    ASSERT_FALSE(rs->isEOF());
    rs->edit();
    // Appending a character makes the value differ whatever the name was.
    rs->setValue("NAME", rs->value("NAME").asText() + ".");
    rs->update();
    // For OPER the expected value is false, so the check must report a mismatch there and a match
    // for the other tables it lists.
    for (const dao::TableCheck& c : dao::compareDatabases(source, onServer))
      EXPECT_EQ(c.matches(), c.table != "OPER") << c.table;
  }
}

TEST_F(DbCopyTest, RefusesUnsafePasswordsAndAnExistingTargetAndLeavesNoFile) {
  const std::string open = writePassword("open.pw", kFromPassword, 0644);
  const std::string wrong = writePassword("wrong.pw", "nope");
  // One refused run: the extra arguments, a text the output must contain and the exit status,
  // which is 2 for bad usage and 1 for a failure during the copy.
  struct Case {
    std::string name, args, says;
    int status;
  } cases[] = {
      {"a password file others may read", "--from-password-file " + open + " --to-password-file " + toFile,
       "mode 0600", 2},
      {"a wrong password", "--from-password-file " + wrong + " --to-password-file " + toFile, "3031", 1},
      {"no terminal and no file", "--from-password-file " + fromFile, "no terminal", 2},
      {"a password on the command line", "--password=" + std::string("hunter2") + " --from-password-file " +
                                             fromFile + " --to-password-file " + toFile,
       "unknown option --password", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = dbcopy(c.args + " " + from + " " + to);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // Only the last case passes this word; the message has to name the option without repeating
    // its value.
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos);
    // Also lets the next case use the same target path, which would otherwise be refused for
    // existing.
    EXPECT_FALSE(fs::exists(to));
  }
  std::ofstream(to) << "kept";
  const Result r = dbcopy("--from-password-file " + fromFile + " --to-password-file " + toFile + " " + from + " " + to);
  EXPECT_EQ(r.status, 2) << r.output;
  // "kept" is 4 bytes, so an unchanged size shows that the refused run did not truncate or replace
  // the file.
  EXPECT_EQ(fs::file_size(to), 4u);
}

}  // namespace
