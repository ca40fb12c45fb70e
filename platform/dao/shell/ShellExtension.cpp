// The SQLite loadable extension that makes station databases usable from the
// sqlite3 shell and other SQLite tools: ".load <program folder>/libHalvikSql".
// It registers what the dao layer registers on its own connections.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "platform/dao/SqlFunctions.h"

// The entry point SQLite derives from the file name libHalvikSql.so.
extern "C" __attribute__((visibility("default"))) int sqlite3_halviksql_init(sqlite3* db, char** error,
                                                                             const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  int rc = platform::dao::registerSqlFunctions(db);
  if (rc != SQLITE_OK && error) *error = sqlite3_mprintf("cannot register JETNOCASE and jet_like: %s", sqlite3_errstr(rc));
  return rc;
}
