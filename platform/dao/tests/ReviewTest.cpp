// Faults found in review of the recordsets, keys and transactions.

#include "DaoFixture.h"

using namespace daotest;

using Review = DaoTest;

// A row deleted and another added must never take the deleted row's key while
// a recordset or a bookmark may still hold it.
TEST_F(Review, KeysOfDeletedRowsAreNotReused) {
  openNew();
  {  // a bookmark of a deleted row does not lead to the row added after it
    auto rs = db.openRecordset("PEOPLE");
    rs->moveLast();
    Bookmark gone = rs->bookmark();
    rs->deleteRow();
    rs->addNew();
    rs->setValue("ID", "F6");
    rs->update();
    expectDaoError(err::BadBookmark, [&] { rs->setBookmark(gone); }, "bookmark of a deleted row");
  }
  {  // another recordset still on the deleted row does not see (or write) the new one
    auto a = db.openRecordset("PEOPLE");
    a->moveLast();
    ASSERT_EQ(a->value("ID").asText(), "F6");
    auto b = db.openRecordset("PEOPLE");
    b->moveLast();
    b->deleteRow();
    b->addNew();
    b->setValue("ID", "G7");
    b->update();
    expectDaoError(err::RecordDeleted, [&] { a->edit(); }, "edit of a row deleted elsewhere");
  }
  {  // a row added and rolled back, then another added: the dynaset shows the new row once
    auto rs = db.openRecordset("PEOPLE");
    db.workspace().beginTrans();
    rs->addNew();
    rs->setValue("ID", "H8");
    rs->update();
    db.workspace().rollback();
    rs->addNew();
    rs->setValue("ID", "H9");
    rs->update();
    rs->moveLast();
    EXPECT_EQ(rs->value("ID").asText(), "H9");
    rs->movePrev();  // the rolled back row
    expectDaoError(err::RecordDeleted, [&] { rs->value("ID"); }, "the rolled back row");
  }
}

// The write lock of a pessimistic Edit is no workspace transaction of the caller's.
TEST_F(Review, APessimisticEditIsNoWorkspaceTransaction) {
  openNew();
  auto rs = db.openRecordset("PEOPLE", RecordsetType::Dynaset, locked(LockMode::Pessimistic));
  rs->edit();
  EXPECT_EQ(db.workspace().depth(), 0);
  expectDaoError(err::NoTransaction, [&] { db.workspace().commitTrans(); }, "commit without BeginTrans");
  rs->setValue("NAME", "Edited");
  rs->update();  // written and reported so
  EXPECT_EQ(db.openRecordset("PEOPLE", RecordsetType::Snapshot, where("[ID] = 'A1'"))->value("NAME").asText(),
            "Edited");
  // A transaction begun during the edit is the caller's own: its rollback undoes
  // the update made inside it, and the edit's end does not commit it.
  rs->moveLast();
  rs->edit();
  db.workspace().beginTrans();
  rs->setValue("NAME", "Undone");
  rs->update();
  EXPECT_EQ(db.workspace().depth(), 1);
  db.workspace().rollback();
  EXPECT_EQ(db.workspace().depth(), 0);
  EXPECT_EQ(db.openRecordset("PEOPLE", RecordsetType::Snapshot, where("[ID] = 'E5'"))->value("NAME").asText(),
            "Brown");
}

TEST_F(Review, UniqueTextIndexesIgnoreCase) {
  openNew();
  auto rs = db.openRecordset("PEOPLE");
  rs->addNew();
  rs->setValue("ID", "a1");
  expectDaoError(err::DuplicateKey, [&] { rs->update(); }, "'a1' against 'A1'");
}
