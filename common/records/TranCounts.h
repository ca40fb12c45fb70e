#pragma once
// Record counts of the four transaction tables.

#include <cstdint>

namespace platform::dao {
class Database;
}

// The number of records in TRAN(n+1), n = 0-3; -1 when the database is not
// open (null or closed), n is out of range or the table is missing.
long CountTranRecords(platform::dao::Database* db, int n);
