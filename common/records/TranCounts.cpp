/*
 * Opens one of the tables TRAN1 to TRAN4 read-only and returns its record count.
 */
#include "common/records/TranCounts.h"

#include <string>

#include "platform/dao/Database.h"
#include "platform/dao/Error.h"

long CountTranRecords(platform::dao::Database* db, int n) {
  if (!db || !db->isOpen() || n < 0 || n > 3) return -1;
  // The index is zero-based but the table names start at 1, so n = 3 opens TRAN4.
  const std::string name = "TRAN" + std::to_string(n + 1);
  try {
    auto rs = db->openRecordset(name, platform::dao::RecordsetType::Table,
                                {.lock = platform::dao::LockMode::ReadOnly});
    return static_cast<long>(rs->recordCount());
  } catch (const platform::dao::DaoError&) {
    return -1;
  }
}
