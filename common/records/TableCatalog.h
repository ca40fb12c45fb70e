#pragma once
// The table catalog: every table of the station database by number, with
// its database name, title, key kind and key fields, and the three numbers
// the maintenance window uses (list bitmap, caption text id, help id).
// The rows are fixed and compiled in. Field-definition tables and the
// tables WKSTN and MEM are not in the catalog.

namespace catalog {

// Key kinds: the type code of the first key field.
inline constexpr int kKeyText = 1;
inline constexpr int kKeyDouble = 2;
inline constexpr int kKeyLong = 3;
inline constexpr int kKeyByte = 4;

struct TableInfo {
  int id;
  const char* title;
  const char* table;     // database table name, at most 11 characters
  int keyKind;
  const char* keyField;
  const char* key2Field;  // nullptr when the table has one key field
  int listBitmap;         // -1 none
  int captionTextId;      // -1 none
  int helpId;             // -1 none
};

// The 55 rows: data tables (ids 0-15), transaction tables (30-33), then the rest.
const TableInfo* Rows();
int RowCount();

// The row of an id, or nullptr.
const TableInfo* Find(int id);

}  // namespace catalog

// Lookups by id; an unknown id gives the "none" result noted.
const char* GetTableName(int id);       // "" for an unknown id
const char* GetTableTitle(int id);      // nullptr
int GetTableKeyType(int id);            // 0
const char* GetTableKeyField(int id);   // nullptr
const char* GetTableKey2Field(int id);  // nullptr (also for a table with one key)
int GetTableIdA(int id);                // list bitmap; -1
int GetTableIdB(int id);                // caption text id; -1
int GetTableIdC(int id);                // help id; -1
// The id of the first row whose table name equals `name` exactly
// (case-sensitive), searching the data, the transaction, then the other rows; -1.
int FindTableByName(const char* name);
