/*
 * Creates, opens and closes databases and checks which opens are refused and what closing does to
 * dependent objects. The password and file cases run on a database file only, while the locking
 * and closing cases run on both engines through the fixture's path and pw(). The fixture only
 * prepares the location, so each test must create its database before opening it, and close it
 * before reopening it another way.
 */
#include <sys/stat.h>

#include <fstream>

#include "DaoFixture.h"

using namespace daotest;

using DatabaseOpen = DaoTest;
using DatabaseUse = EngineTest;
DAO_BOTH_ENGINES(DatabaseUse);

TEST_F(DatabaseOpen, PasswordIsCheckedAgainstTheFileAndVersionIsKept) {
  db.create(path, kPassword, EngineVersion::Access97);
  db.close();
  struct stat sb {};
  ASSERT_EQ(stat(path.c_str(), &sb), 0);
  // Octal 0600: the owner may read and write, group and others have no access.
  EXPECT_EQ(sb.st_mode & 0777, 0600u);

  expectDaoError(err::BadPassword, [&] { db.open(path, withPassword("wrong")); });
  expectDaoError(err::BadPassword, [&] { db.open(path, {}); });
  EXPECT_FALSE(db.isOpen());
  db.open(path, withPassword(passwordFromConnect(";PWD=s3cret")));
  EXPECT_TRUE(db.isOpen());
  EXPECT_EQ(db.version(), EngineVersion::Access97);
  // The password is not stored in clear anywhere in the file.
  db.close();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.find(kPassword), std::string::npos);
}

TEST_F(DatabaseOpen, MissingForeignAndExistingFiles) {
  expectDaoError(err::FileNotFound, [&] { db.open(dir + "/none.mdb"); });
  std::ofstream(dir + "/junk.mdb") << "this is not a database at all, just some text that is long enough";
  expectDaoError(err::CannotOpen, [&] { db.open(dir + "/junk.mdb"); });
  db.create(path, "");
  db.close();
  expectDaoError(err::DatabaseExists, [&] { db.create(path, ""); });
  // No password: any password opens it.
  db.open(path, withPassword("anything"));
  EXPECT_TRUE(db.isOpen());
}

TEST_P(DatabaseUse, ExclusiveOpenKeepsOthersOut) {
  db.create(path, pw(kPassword));
  db.close();
  db.open(path, withPassword(pw(kPassword), true));
  Database other;
  // Waits 50 ms for a lock instead of the fixture's default 3000, so the expected refusal comes
  // quickly.
  OpenOptions o = withPassword(pw(kPassword), false, 50);
  expectDaoError(err::FileInUse, [&] { other.open(path, o); });
  db.close();
  other.open(path, o);
  // Now the roles are swapped: `other` holds a shared open, which must keep an exclusive one out.
  o.exclusive = true;
  expectDaoError(err::FileInUse, [&] { db.open(path, o); }, "exclusive while shared");
}

TEST_P(DatabaseUse, ClosingTheDatabaseClosesItsRecordsets) {
  openNew();
  auto rs = db.openRecordset("PEOPLE");
  rs->edit();  // holds the write lock until Update
  rs->setValue("NAME", "never saved");
  db.close();
  EXPECT_FALSE(rs->isOpen());
  expectDaoError(err::ObjectClosed, [&] { rs->moveNext(); });
  expectDaoError(err::ObjectClosed, [&] { db.openRecordset("PEOPLE"); });
  // The row was never updated, so after reopening the filter on its new name must find nothing.
  db.open(path, withPassword(pw(kPassword), false, 100));
  db.workspace().beginTrans();  // the edit's lock went with it
  db.workspace().rollback();
  auto again = db.openRecordset("PEOPLE", RecordsetType::Dynaset, where("[NAME] = 'never saved'"));
  EXPECT_EQ(again->recordCount(), 0);
}
