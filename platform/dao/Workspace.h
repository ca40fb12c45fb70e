#pragma once
// Workspace transactions of one open database.
//
// BeginTrans takes the database's write lock at once (a transaction that
// may write never upgrades a read lock later), waiting at most the
// database's lock timeout; when another connection holds it, TableInUse
// (3262) is thrown. Transactions nest as in DAO: an inner CommitTrans only
// folds its work into the outer transaction, and rolling back the outer one
// undoes everything, committed inner work included.

namespace platform::dao {

class Database;

enum class CommitOption {
  Normal,
  ForceFlush,  // the commit is on disk before CommitTrans returns (multi-station operation)
};

class Workspace {
 public:
  explicit Workspace(Database& db) : db_(db) {}
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  void beginTrans();
  void commitTrans(CommitOption option = CommitOption::Normal);
  void rollback();
  int depth() const;  // 0 outside any transaction
  bool inTransaction() const { return depth() > 0; }

 private:
  Database& db_;
};

}  // namespace platform::dao
