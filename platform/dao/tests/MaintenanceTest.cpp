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
