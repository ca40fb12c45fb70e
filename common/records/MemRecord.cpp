/*
 * Creates the MEM record, initializes it, then clears it; the caller owns it.
 */
#include "common/records/MemRecord.h"

#include "common/records/TblData.h"

std::unique_ptr<CTblData> CreateMemRecord(platform::dao::Database* pDatabase) {
  auto mem = std::make_unique<CTblData>(pDatabase, "MEM", true);
  mem->Init(81);
  mem->ClearAll(1);
  return mem;
}
