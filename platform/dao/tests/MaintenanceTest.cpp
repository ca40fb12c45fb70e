#include <sys/stat.h>

#include <filesystem>

#include "DaoFixture.h"

using namespace daotest;

using Maintenance = DaoTest;

namespace {
std::int64_t rows(const std::string& file, const std::string& password) {
  Database db;
  db.open(file, withPassword(password));
  return db.openRecordset("PEOPLE")->recordCount();
}
}  // namespace

TEST_F(Maintenance, CompactionCopiesEveryRowAndThePassword) {
  openNew();
  {
    auto rs = db.openRecordset("PEOPLE");
    for (int i = 0; i < 300; ++i) {
      rs->addNew();
      rs->setValue("ID", std::string("N").append(std::to_string(i)));
      rs->setValue("NAME", std::string(25, 'x'));
      rs->update();
    }
  }
  db.deleteRows("PEOPLE", "[ID] Like 'N1*'");
  std::int64_t before = db.openRecordset("PEOPLE")->recordCount();
  std::string z = dir + "/QETDATAZ.MDB";
  // Not while another user has the file open.
  expectDaoError(err::FileInUse, [&] { compactDatabase(path, z, kPassword); });
  EXPECT_FALSE(std::filesystem::exists(z));
  db.close();
  expectDaoError(err::BadPassword, [&] { compactDatabase(path, z, "nope"); });
  compactDatabase(path, z, kPassword);
  expectDaoError(err::DatabaseExists, [&] { compactDatabase(path, z, kPassword); });
  EXPECT_EQ(rows(z, kPassword), before);
  EXPECT_EQ(rows(path, kPassword), before);  // the original is untouched
  Database c;
  expectDaoError(err::BadPassword, [&] { c.open(z, withPassword("")); });
  c.open(z, withPassword(kPassword));
  EXPECT_EQ(c.indexes("PEOPLE").size(), 1u);
  struct stat sb {};
  ASSERT_EQ(stat(z.c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 0777, 0600u);
}

TEST_F(Maintenance, PasswordChangeRepairAndOnlineBackup) {
  openNew();
  db.close();
  expectDaoError(err::BadPassword, [&] { changeDatabasePassword(path, "wrong", "new"); });
  changeDatabasePassword(path, kPassword, "");
  EXPECT_EQ(rows(path, "whatever"), 5);  // no password now
  changeDatabasePassword(path, "", "QJTR526");
  expectDaoError(err::BadPassword, [&] { rows(path, kPassword); });
  EXPECT_EQ(rows(path, "QJTR526"), 5);
  // A shared open cannot change the password.
  db.open(path, withPassword("QJTR526"));
  expectDaoError(err::FileInUse, [&] { db.setPassword("QJTR526", "x"); });

  // Online backup of the open database.
  std::string copy = dir + "/backup.mdb";
  db.backup(copy);
  EXPECT_EQ(rows(copy, "QJTR526"), 5);
  db.close();

  repairDatabase(path, "QJTR526");
  EXPECT_EQ(rows(path, "QJTR526"), 5);
  expectDaoError(err::BadPassword, [&] { repairDatabase(path, ""); });
  expectDaoError(err::FileNotFound, [&] { repairDatabase(dir + "/missing.mdb", ""); });
}

// The file kept under a second name: a link of the whole file when open
// exclusively (every commit in it), else a copy; a replacement takes the
// name only from an exclusive open.
TEST_F(Maintenance, KeptCopiesAndTheReplacedFile) {
  openNew();
  db.close();
  db.open(path, withPassword(kPassword));  // shared
  std::string shared = dir + "/SHARED.MDB", linked = dir + "/LINKED.MDB", other = dir + "/OTHER.MDB";
  db.keepCopy(shared);
  expectDaoError(err::DatabaseExists, [&] { db.keepCopy(shared); });
  expectDaoError(err::FileInUse, [&] { db.replaceFileAndClose(shared); });
  db.close();
  Database ex;
  OpenOptions o = withPassword(kPassword);
  o.exclusive = true;
  ex.open(path, o);
  ex.deleteRows("PEOPLE", "");  // in the journal only, until the link is made
  ex.keepCopy(linked);
  struct stat a {}, b {}, c {};
  ASSERT_EQ(stat(path.c_str(), &a), 0);
  ASSERT_EQ(stat(linked.c_str(), &b), 0);
  ASSERT_EQ(stat(shared.c_str(), &c), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_NE(a.st_ino, c.st_ino);
  ex.backup(other);
  ex.replaceFileAndClose(shared);
  EXPECT_FALSE(ex.isOpen());
  EXPECT_FALSE(std::filesystem::exists(shared));
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  EXPECT_EQ(rows(path, kPassword), 5);    // the copy of before the delete
  EXPECT_EQ(rows(linked, kPassword), 0);  // the file as it was, with its last commit
  EXPECT_EQ(rows(other, kPassword), 0);
  Database check;
  check.open(path, withPassword(kPassword));
  EXPECT_EQ(check.integrityCheck(), "ok");
}
