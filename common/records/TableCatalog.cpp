/*
 * Answers questions about a table from one constant array, by id or by database name. Find turns
 * an id into a row, by direct index for the data and transaction tables and by a scan for the
 * others, so the order of the rows is part of the logic. The GetTable functions all go through
 * Find and put a fixed "none" value in place of a missing row. FindTableByName goes the other way,
 * from name to id. Nothing here changes at run time, so the returned pointers stay valid for the
 * whole run.
 */
#include "common/records/TableCatalog.h"

#include <cstring>
#include <iterator>

namespace catalog {
namespace {

constexpr int T = kKeyText;

// The values follow the field order of TableInfo. The first 16 rows must stand at the index equal
// to their id, and ids 30 to 33 must follow them directly; the rows after that may stand in any
// order. Ids must be unique, since Find stops at the first match.
constexpr TableInfo kRows[] = {
    // Data tables, in id order.
    {0, "Vehicle", "VEH", T, "ID", nullptr, 504, 1110, 561},
    {1, "Material", "MAT", T, "ID", nullptr, 505, 1111, 563},
    {2, "Order", "ORD", T, "ID", nullptr, 506, 1112, 565},
    {3, "Account", "ACCT", T, "ID", nullptr, 507, 1113, 569},
    {4, "Trailer", "TRL", T, "ID", nullptr, 508, 1114, 571},
    {5, "Owner", "OWN", T, "ID", nullptr, 509, 1115, 573},
    {6, "User table 1", "USR1", T, "ID", nullptr, 510, 1116, 575},
    {7, "User table 2", "USR2", T, "ID", nullptr, 511, 1117, 575},
    {8, "User table 3", "USR3", T, "ID", nullptr, 512, 1118, 575},
    {9, "User table 4", "USR4", T, "ID", nullptr, 513, 1119, 575},
    {10, "User table 5", "USR5", T, "ID", nullptr, 514, 1120, 575},
    {11, "User table 6", "USR6", T, "ID", nullptr, 515, 1121, 575},
    {12, "User table 7", "USR7", T, "ID", nullptr, 516, 1122, 575},
    {13, "User table 8", "USR8", T, "ID", nullptr, 517, 1123, 575},
    {14, "User table 9", "USR9", T, "ID", nullptr, 518, 1124, 575},
    {15, "User table 10", "USR10", T, "ID", nullptr, 519, 1125, 575},
    // Transaction tables, in id order.
    {30, "Transaction 1 (Daily)", "TRAN1", kKeyDouble, "TRANNUM", "MULTIPLE", 520, -1, 0},
    {31, "Transaction 2 (Weekly)", "TRAN2", kKeyDouble, "TRANNUM", "MULTIPLE", 520, -1, 0},
    {32, "Transaction 3 (Period)", "TRAN3", kKeyDouble, "TRANNUM", "MULTIPLE", 520, -1, 0},
    {33, "Transaction 4 (History)", "TRAN4", kKeyDouble, "TRANNUM", "MULTIPLE", 520, -1, 0},
    // Configuration, format, log and process tables.
    {25, "Order Materials", "ORDMTL", T, "ORDID", "MTLID", 505, 1135, -1},
    {26, "Account Materials", "ACCTMTL", T, "ACTID", "MTLID", 505, 1136, -1},
    {36, "Trailer 2", "TRL2", T, "ID", nullptr, 508, 1114, -1},
    {37, "Trailer 3", "TRL3", T, "ID", nullptr, 508, 1114, -1},
    {55, "Operator ID", "OPER", T, "ID", nullptr, 521, 1165, 512},
    {60, "Operator Profiles", "OPPROF", T, "ID", nullptr, 522, 1170, 514},
    {65, "Devices", "DEV", kKeyByte, "DEV", "WKSTN", -1, -1, -1},
    {70, "Device Profiles", "DEVPROF", T, "ID", nullptr, 523, 1180, 632},
    {50, "Accumulators", "ACCUM", T, "ID", nullptr, -1, -1, -1},
    {40, "In-process", "INP", T, "VEHID", "MULTIPLE", 504, 1150, -1},
    {45, "Configuration", "CFG", T, "ID", nullptr, -1, -1, -1},
    {41, "Ticket Format", "TKT", T, "ID", nullptr, -1, -1, -1},
    {42, "Alt. Ticket Format", "TKTA", T, "ID", nullptr, -1, -1, -1},
    {43, "Inbound Ticket Format", "TKTI", T, "ID", nullptr, -1, -1, -1},
    {44, "Log Ticket Format", "TKTL", T, "ID", nullptr, -1, -1, -1},
    {62, "Auto Processes", "PROC", T, "ID", nullptr, -1, -1, -1},
    {64, "Export Processes", "PROCEXP", T, "ID", nullptr, -1, -1, -1},
    {63, "Report Processes", "PROCRPT", T, "ID", nullptr, -1, -1, -1},
    {75, "System Log", "SYSLOG", T, "ID", nullptr, -1, -1, -1},
    {46, "Tran ASCII Format", "ASCT", T, "ID", nullptr, -1, -1, -1},
    {47, "Void ASCII Format", "ASCV", T, "ID", nullptr, -1, -1, -1},
    {48, "Disk Utils ASCII Format", "ASCD", T, "ID", nullptr, -1, -1, -1},
    {87, "Disk Utils ASCII Format 2", "ASCD2", T, "ID", nullptr, -1, -1, -1},
    {88, "Disk Utils ASCII Format 3", "ASCD3", T, "ID", nullptr, -1, -1, -1},
    {49, "Data Tables ASCII Formats", "ASCA", T, "TBL", "ID", -1, -1, -1},
    {39, "Transaction Reports", "TRANRPT", T, "ID", nullptr, -1, -1, -1},
    {71, "List Information", "LST", T, "ID", nullptr, -1, -1, -1},
    {72, "Calculations", "CALC", T, "ID", nullptr, -1, -1, -1},
    {73, "Display Information", "DSP", T, "ID", nullptr, -1, -1, -1},
    {74, "Prompting Sequence", "SEQ", kKeyByte, "NUM", nullptr, -1, -1, -1},
    {76, "Strings", "STR", kKeyLong, "ID", nullptr, -1, -1, -1},
    {82, "Weight Log", "WTLOG", T, "ID", nullptr, 504, -1, -1},
    {77, "Tran send", "TRANSND", kKeyDouble, "TRANNUM", nullptr, 504, -1, -1},
    {78, "Outbox", "SLSND", kKeyDouble, "ID", nullptr, 504, -1, -1},
    {83, "Menu", "MENU", kKeyLong, "ID", nullptr, -1, -1, -1},
};

// Find indexes by these two numbers: rows 0 to 15 hold the data tables, and row 16 holds id 30.
constexpr int kDataRows = 16;
constexpr int kTranFirst = 16;
// Stops the build when a row is added or dropped, but does not notice rows that changed places.
static_assert(std::size(kRows) == 55);

}  // namespace

// The array has no end marker, so a caller walks it with RowCount.
const TableInfo* Rows() { return kRows; }
int RowCount() { return static_cast<int>(std::size(kRows)); }

const TableInfo* Find(int id) {
  if (id >= 0 && id < kDataRows) return &kRows[id];
  // Id 32 gives 16 + 32 - 30 = 18, the row of TRAN3.
  if (id >= 30 && id <= 33) return &kRows[kTranFirst + id - 30];
  // Starts at row 20, behind the transaction tables. Negative ids and gaps such as 16 or 29 also
  // come here, match nothing and end as nullptr.
  for (int i = kTranFirst + 4; i < RowCount(); ++i) {
    if (kRows[i].id == id) return &kRows[i];
  }
  return nullptr;
}

}  // namespace catalog

using catalog::Find;

// An unknown id gives an empty text, not null, so the result can be used as a string without a
// check; the title and key field lookups below do return null.
const char* GetTableName(int id) {
  const auto* row = Find(id);
  return row ? row->table : "";
}
const char* GetTableTitle(int id) {
  const auto* row = Find(id);
  return row ? row->title : nullptr;
}
// The 0 for an unknown id lies outside the key kinds 1 to 4, so it cannot be taken for one of
// them.
int GetTableKeyType(int id) {
  const auto* row = Find(id);
  return row ? row->keyKind : 0;
}
const char* GetTableKeyField(int id) {
  const auto* row = Find(id);
  return row ? row->keyField : nullptr;
}
// Null has two meanings here, an unknown id or a table with a single key field; a caller who must
// tell them apart asks Find.
const char* GetTableKey2Field(int id) {
  const auto* row = Find(id);
  return row ? row->key2Field : nullptr;
}
// A known table without a bitmap, such as 45, holds -1 as well, so the result does not prove that
// the id is unknown.
int GetTableIdA(int id) {
  const auto* row = Find(id);
  return row ? row->listBitmap : -1;
}
int GetTableIdB(int id) {
  const auto* row = Find(id);
  return row ? row->captionTextId : -1;
}
int GetTableIdC(int id) {
  const auto* row = Find(id);
  return row ? row->helpId : -1;
}

int FindTableByName(const char* name) {
  // strcmp must not be given a null pointer.
  if (!name) return -1;
  for (int i = 0; i < catalog::RowCount(); ++i) {
    // Returns the row's id, not its index: INP stands at row 29 but gives 40. The whole name must
    // agree, so TRL does not match TRL2.
    if (std::strcmp(catalog::Rows()[i].table, name) == 0) return catalog::Rows()[i].id;
  }
  return -1;
}
