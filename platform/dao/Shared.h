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
  bool readOnly = false;
  bool closed = false;

  Engine& live() {
    if (closed || !engine || engine->isClosed())
      throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", "DAO.Database");
    return *engine;
  }
  void begin();
  void commit(bool forceFlush);
  void rollback();
};

}  // namespace platform::dao
