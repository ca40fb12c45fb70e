#pragma once
// CTblData: a record of named typed fields for one table row, the settings
// record or one window's edit fields, built from the table's field-definition
// table "F%02d" (columns KY, ID, TYP, FLG, PR, LN).
//
// A missing field, or one of another type, reads as zero or empty, and
// setting it does nothing. Fields whose names begin with '_' are local: kept
// in memory only, never exchanged with the database.
//
// Row operations open their own recordset and close it before returning;
// saves run in a workspace transaction. A failed save is rolled back and
// leaves the record's new values, marks and change text as they were before
// the save (an update's stored values hold the row it read), so the caller
// can try again or show what is unsaved; the database error is reported after
// the rollback, so its log row survives.
//
// Names are kept whole, also beyond the 15 (field) and 11 (table)
// characters the definition editor and the catalog allow.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/values/DateTime.h"
#include "common/records/FldItem.h"
#include "common/values/WtValue.h"

namespace platform::dao {
class Database;
}

class ISysLogWriter;
class CIdRecordset;
class CAsciiFile;
class CCsvFields;

class CTblData {
 public:
  CTblData(platform::dao::Database* pDatabase, std::string_view tableName, bool bExpandCaptions = false);
  virtual ~CTblData();
  CTblData(const CTblData&) = delete;
  CTblData& operator=(const CTblData&) = delete;

  platform::dao::Database* GetDatabase() const { return m_pDatabase; }
  const std::string& GetTableName() const { return m_strTableName; }
  const std::string& GetQueryName() const { return m_strQueryName; }
  void SetQueryName(std::string_view name) { m_strQueryName = name; }
  int GetFieldCount() const { return static_cast<int>(m_fields.size()); }
  int GetColumnCount() const { return m_nColumnCount; }
  const std::string& GetExportFolder() const { return m_strExportFolder; }
  void SetExportFolder(std::string folder) { m_strExportFolder = std::move(folder); }

  // The definition table of a table id: the aliases 31-33, 39 -> 30;
  // 42-44, 52-54 -> 41; 47, 48, 87, 88 -> 46; 36, 37 -> 4; others their own.
  static int DefinitionTableId(int tableId);

  // Adds a field; null (after a message box) for a type code without an item.
  CFldItem* AddField(std::string_view name, int type, std::uint8_t flg, std::uint8_t ln, std::string_view caption);
  // Adds the fields of catalog table `tableId` from its definition table.
  void Init(int tableId);

  // Lookup, by exact (case-sensitive) name; the first of equal names.
  CFldItem* FindField(std::string_view name) const;
  CFldItem* FieldAt(int index) const;
  int FieldIndex(std::string_view name) const;
  auto begin() const { return m_fields.begin(); }
  auto end() const { return m_fields.end(); }

  // Getters: the stored value; the Cur forms the new value when the field is
  // marked changed.
  std::string GetStr(std::string_view name) const;
  std::string GetStrCur(std::string_view name) const;
  double GetDbl(std::string_view name) const;
  double GetDblCur(std::string_view name) const;
  std::int32_t GetLong(std::string_view name) const;
  std::int32_t GetLongCur(std::string_view name) const;
  std::uint8_t GetByte(std::string_view name) const;
  std::uint8_t GetByteCur(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  bool GetBoolCur(std::string_view name) const;
  CDateTime GetTime(std::string_view name) const;
  CDateTime GetTimeCur(std::string_view name) const;
  CWtValue GetWt(std::string_view name) const;
  CWtValue GetWtCur(std::string_view name) const;
  CRateValue GetRate(std::string_view name) const;
  CRateValue GetRateCur(std::string_view name) const;

  // Setters: the plain ones set the stored value and leave the mark; the New
  // ones set the new value and mark the field changed.
  void SetStr(std::string_view name, std::string_view value);
  void SetStrNew(std::string_view name, std::string_view value);
  void SetDbl(std::string_view name, double value);
  void SetDblNew(std::string_view name, double value);
  void AddDbl(std::string_view name, double value);
  void SetLong(std::string_view name, std::int32_t value);
  void SetLongNew(std::string_view name, std::int32_t value);
  void SetByte(std::string_view name, std::uint8_t value);
  void SetByteNew(std::string_view name, std::uint8_t value);
  void SetBool(std::string_view name, bool value);
  void SetBoolNew(std::string_view name, bool value);
  void SetTime(std::string_view name, const CDateTime& value);
  void SetTimeNew(std::string_view name, const CDateTime& value);
  // The stored weight; the field's column copy follows it into the storage
  // weight unit.
  void SetWt(std::string_view name, const CWtValue& value);
  // Adds to the stored weight, in the stored weight's unit.
  void AddWt(std::string_view name, const CWtValue& value);
  // The new value (number and unit) of a Weight or a Rate field.
  void SetWtNew(std::string_view name, const CWtValue& value);
  void SetRateNew(std::string_view name, const CRateValue& value);

  // Record-wide operations, field by field in order.
  void ClearAll(int mode);
  void ResetFlagged(int mode, std::uint8_t mask);
  void ClearStored();
  void SetChangedAll(int mark);
  // Commits every field; true when any changed. `pNtep`, when given, is set
  // to whether a changed field is a legal-for-trade one (FLG 0x04).
  bool CommitChanges(std::string& change, bool newOnly, bool* pNtep = nullptr);
  void AssignNewFrom(const CTblData& other);
  void AssignStoredFrom(const CTblData& other);
  void DumpAll(std::string& text) const;
  // The exchange of every stored field (not beginning with '_').
  void DoFieldExchange(CFieldExchange& fx);

  // ASCII lines of the record (RecordAscii.cpp): the header line of the
  // fields' names and the value line, each ended by CR LF, in Windows-1252.
  // False when the file refused the write.
  bool WriteAscii(CAsciiFile& file) const;
  // With `checkSpace`, nothing is written (and false returned) when the disk
  // of the export folder has less than 4096 bytes free or cannot be asked.
  bool WriteExport(CAsciiFile& file, bool checkSpace) const;
  // The same two lines appended to a text, for the clipboard: the names
  // line and the values line, each ended by CR LF.
  void AppendFieldNames(std::string& text) const;
  void AppendFieldValues(std::string& text) const;
  // Sets stored values from one value line, by the header line's column
  // names; names without a field take their value and are skipped. Returns
  // the number of values refused (a weight or rate with a unit code that is
  // not a unit keeps its value).
  int SetFromCsv(const CCsvFields& columns, std::string_view line);

  // Row operations. Each shows message 130 when the database is not open and
  // message 131 when the recordset does not open, and reports database
  // errors (quiet: only the log row) through the station's error report.
  //
  // Reads the first row matching `filter` of `table` (empty: the record's
  // table) into the stored values; false when none matched (values kept).
  bool Load(std::string_view filter, std::string_view table = {});
  // Adds a row of the committed values, stamped CREATED; logs event 218.
  bool AddNew(ISysLogWriter* pLog, std::string& change, bool quiet);
  // Updates the first row matching `filter`, stamped LASTMOD; logs event 217.
  bool Update(std::string_view filter, ISysLogWriter* pLog, std::string& change, bool quiet);
  // Deletes the first row matching `filter`; true when a row was deleted.
  bool Delete(std::string_view filter, bool quiet);
  // Sums the accumulators LDACCUM, CHGACCUM, UNTACCUM (Double) and NETACCUM
  // (Weight, in short tons) over every row.
  bool SumAccumulators(std::int32_t& count, double& loadSum, double& chargeSum, double& unitSum, CWtValue& netSum);
  // Clears the fields whose FLG shares a bit with `mask` in every row, in
  // one transaction: on an error no row is changed.
  bool ResetFlaggedInAllRows(std::uint8_t mask);

  // The state of every field (stored and new value, mark), and the way back
  // to it: for an operation that reads a row and may then refuse it.
  std::vector<std::unique_ptr<CFldItem>> SnapshotFields() const;
  void RestoreFields(const std::vector<std::unique_ptr<CFldItem>>& snapshot);

 private:
  friend class CIdRecordset;
  template <class Item>
  Item* Typed(std::string_view name) const;
  bool DatabaseOpen() const;
  // Opens `rs` on `source` for a row operation; false after the report.
  bool OpenForOperation(CIdRecordset& rs, std::string_view source, std::string_view filter, bool appendOnly,
                        bool quiet);
  bool Save(bool adding, std::string_view filter, ISysLogWriter* pLog, std::string& change, bool quiet);
  class TransGuard;
  // Cancels the edit, rolls the transaction back, closes the recordset and
  // gives the fields back their state from before the save.
  void UndoSave(CIdRecordset& rs, TransGuard& trans, const std::vector<std::unique_ptr<CFldItem>>& before);

  platform::dao::Database* m_pDatabase;
  std::vector<std::unique_ptr<CFldItem>> m_fields;
  std::unordered_map<std::string, int> m_index;  // first field of each name
  std::string m_strTableName;
  std::string m_strQueryName;
  int m_nColumnCount = 0;
  bool m_bExpandCaptions;
  std::string m_strExportFolder;
  // The bound columns of the last recordset opened, kept by CIdRecordset.
  std::string m_strBoundSource;
  std::vector<int> m_boundColumns;
};
