#pragma once
// The memory record MEM (table 81): one record per program, built from F81
// and held in memory only; no row of table MEM is read or written. The
// program builds it at start and puts it into StationGlobals().pMem; every
// table set that evaluates forms, prints or exports adds it.

#include <memory>

namespace platform::dao {
class Database;
}
class CTblData;

// The record of F81's fields (with caption expansion), every value empty.
std::unique_ptr<CTblData> CreateMemRecord(platform::dao::Database* pDatabase);
