#pragma once
// State shared by a database, its workspace and its recordsets. Recordsets
// keep it alive, so that one outliving its database fails cleanly (3420).

#include <chrono>
#include <memory>

#include "platform/dao/Engine.h"
#include "platform/dao/Error.h"

#include <unordered_set>

namespace platform::dao {

class RecordsetImpl;

struct Shared {
  std::unordered_set<RecordsetImpl*> recordsets;  // open ones: closing the database closes them
  std::shared_ptr<Engine> engine;
  int depth = 0;  // workspace transaction nesting
  // Pessimistic edits holding the write lock outside any workspace transaction.
  // The engine's transaction is open while depth > 0 or editLocks > 0; a
  // workspace transaction begun under an edit's lock is a savepoint (level 1).
  int editLocks = 0;
  bool outerIsSavepoint = false;
  bool readOnly = false;
  bool closed = false;

  Engine& live() {
    if (closed || !engine || engine->isClosed())
      throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", "DAO.Database");
    return *engine;
  }
  void begin();
  void commit(CommitOption option);
  void rollback();
  // Before a write: a transaction the engine ended by itself is refused, so that
  // no write of the caller's transaction is committed on its own.
  void requireOpenTransaction();
  // Takes the write lock for a pessimistic edit; false when a workspace
  // transaction holds it already (nothing to end then).
  bool lockForEdit();
  // Ends an edit's lock, committing what was written under it; when the commit
  // fails, the work is rolled back and the error thrown.
  void unlockForEdit();
};

}  // namespace platform::dao
