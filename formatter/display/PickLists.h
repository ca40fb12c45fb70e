#pragma once
// CPickLists: the Table and Field pick lists of the formatter's row dialogs
// (display field 516, list field 520, sequence item 1025). A dialog hands
// it the Table entries of its current mode and the entry to select; the
// pick lists fill the Field list for the chosen entry (fields of a table,
// operators, display codes, prompts, transaction types, language strings)
// and show in the Field Name box the text an insert would put in.
//
// The dialog owns the three controls (listed by id) and routes their
// notifications here: LBN_SELCHANGE of the Table list to FillFieldList,
// LBN_SELCHANGE of the Field list to ShowFieldName.
//
// Also here, for the dialogs that edit a row's string number: the text of a
// string number, the next free number, and the store of an edited text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CTblData;
namespace platform::dao {
class Database;
}
namespace platform::win {
class Dialog;
class Window;
}

// One entry of the Table list.
struct PickTable {
  std::string caption;     // what the list shows
  int code = 0;            // a table number, or one of CPickLists::Code
  std::string name;        // the table's name (fields insert as "name.field"); "*" operators, "^" display codes
  bool bareNames = false;  // a field inserts by its name alone
};

class CPickLists {
 public:
  enum Code : int {
    Transaction = 30, Configuration = 45, OperatorProfile = 60, Memory = 81, MathOperators = 500,
    DisplayCodes = 700, Prompts = 800, TranTypes = 801, Strings = 802
  };
  static constexpr int kTablesId = 524, kFieldsId = 525, kFieldNameId = 526;

  explicit CPickLists(platform::win::Dialog& dialog, int tablesId = kTablesId, int fieldsId = kFieldsId,
                      int fieldNameId = kFieldNameId);
  ~CPickLists();
  CPickLists(const CPickLists&) = delete;
  CPickLists& operator=(const CPickLists&) = delete;

  // The settings record (prompts T%dPR, T%dTBL, TYP%d) and the database the
  // lists read; either may be null (the lists then show what they can).
  void SetSources(CTblData* settings, platform::dao::Database* db);

  // ---- the Table list's entries
  static PickTable ConfigurationEntry(bool bare = true) { return {"Configuration", Configuration, "CFG", bare}; }
  static PickTable OperatorProfileEntry() { return {"Operator Profile", OperatorProfile, "OPPROF", false}; }
  static PickTable MemoryEntry() { return {"Memory", Memory, "MEM", false}; }
  static PickTable MathOperatorsEntry() { return {"Math Operators", MathOperators, "*", false}; }
  static PickTable DisplayCodesEntry() { return {"Display Codes", DisplayCodes, "^", false}; }
  static PickTable PromptsEntry() { return {"Prompts", Prompts, "", false}; }
  static PickTable TranTypesEntry() { return {"Tran. Types", TranTypes, "", false}; }
  static PickTable StringsEntry() { return {"Strings", Strings, "", false}; }
  // A record table: tables 0-15 by their prompt (T%dPR) and name (T%dTBL,
  // else the catalog's), 25 as "prompt 2/prompt 1" over ORDMTL, others by
  // the catalog's title; none for -1 or a number the catalog lacks.
  std::optional<PickTable> RecordTableEntry(int table, bool bare, const char* joiner = "/") const;
  // The prompt of data table 0-15 (settings key T%dPR, in the current
  // language as the station read it).
  std::string DataPrompt(int table) const;

  // Fills the Table list with `entries`, selects entry `select` (-1: none)
  // and fills the Field list, selecting `fieldToSelect` (see FillFieldList).
  void SetTables(std::vector<PickTable> entries, int select, const std::string& fieldToSelect = {});
  // Refills the Field list for the Table list's selection. For a table the
  // first field is selected, then the one named `fieldToSelect`; display
  // codes select the code equal to it, strings the number it gives. Then
  // the Field Name box is shown.
  void FillFieldList(const std::string& fieldToSelect = {});
  // The Field Name box: the text the selected Field entry inserts.
  void ShowFieldName();
  std::string FieldNameText() const;

  const std::vector<PickTable>& Tables() const { return m_tables; }
  // The selected Table entry, or null.
  const PickTable* SelectedTable() const;
  // The first entry of that code, -1 when there is none.
  int IndexOfCode(int code) const;
  // The record of the chosen table (null unless a table is chosen).
  CTblData* TableRecord() const { return m_pRecord.get(); }

  // The fourteen operators (name, symbol) and four display codes (name, code).
  static const std::vector<std::pair<std::string, std::string>>& Operators();
  static const std::vector<std::pair<std::string, std::string>>& DirectiveCodes();
  static bool IsDirectiveCode(const std::string& fld);

 private:
  platform::win::Dialog& m_dialog;
  int m_nTables, m_nFields, m_nFieldName;
  CTblData* m_pSettings = nullptr;
  platform::dao::Database* m_pDb = nullptr;
  std::vector<PickTable> m_tables;
  std::unique_ptr<CTblData> m_pRecord;
  std::vector<std::string> m_fieldTexts;  // what each Field entry inserts
};

// ---- string numbers of the row dialogs (texts of type 0, current language)
namespace pickstr {

// The lowest number New String proposes: the default content numbers its
// own texts from there, and numbers below 99 store no text.
inline constexpr int kFirstNewString = 10000;
// Numbers from here on carry a text the dialogs store.
inline constexpr int kFirstStoredString = 99;

// The stored (unresolved) text of `id`; empty for -1, the not-found marker
// when the table has no such row.
std::string StringText(platform::dao::Database* db, int id);
std::string NotFoundMarker(int id);
// New String: the higher of the highest ID of the string table (every
// language and type) + 1 and kFirstNewString.
int NewStringNumber(platform::dao::Database* db);

enum class StoreResult {
  NotStored,  // below kFirstStoredString, or the text is as stored
  Stored,     // edited or added
  Declined,   // the user said No
  NoTable,    // the string table did not open (message 131 shown)
  Failed,     // the write failed (the database error shown)
};
// OK of a row dialog: stores `text` as string `id` of type 0 in the
// current language, asking first (9924 to replace a row's text, 9926 to
// add one). An edited text also leaves the text cache so it is read anew.
StoreResult StoreStringText(platform::dao::Database* db, int id, const std::string& text,
                            platform::win::Window* owner);

}  // namespace pickstr
