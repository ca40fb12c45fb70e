#pragma once
// The recordsets of the record library: CIdRecordset binds a CTblData record
// to a table for one operation; CFldsRecordset reads a field-definition table.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dao/Value.h"

namespace platform::dao {
class Database;
class Recordset;
}  // namespace platform::dao

class CTblData;

class CIdRecordset {
 public:
  CIdRecordset(platform::dao::Database& db, CTblData& record);
  ~CIdRecordset();
  CIdRecordset(const CIdRecordset&) = delete;
  CIdRecordset& operator=(const CIdRecordset&) = delete;

  // The filter of the next Open (Jet condition text; empty: every row).
  void SetFilter(std::string filter) { m_strFilter = std::move(filter); }
  const std::string& GetFilter() const { return m_strFilter; }
  // The sort of the next Open (Jet order text; empty: key order).
  void SetSort(std::string sort) { m_strSort = std::move(sort); }
  // The next Open denies other users' writes to the table while it is open
  // (the error of a conflict is 3262 or 3261, after the lock timeout).
  void SetDenyWrite(bool on) { m_bDenyWrite = on; }

  // Opens a dynaset on `source` (empty: the record's query name), binds the
  // column(s) of every stored field (error 3265 when the source lacks one)
  // and reads the first row, when there is one, into the stored values.
  // `appendOnly` opens it with no rows, for adding.
  void Open(std::string_view source = {}, bool appendOnly = false);
  // Open, with a failure reported: the database error (context `name`) and
  // message 131 with `name`; false when the recordset is not open.
  bool OpenReported(std::string_view source, std::string_view name);
  bool IsOpen() const;
  void Close();

  bool IsEOF() const;
  bool IsBOF() const;
  // To the next row, read into the stored values when there is one.
  void MoveNext();
  void MoveFirst();
  void MoveLast();
  // The rows of the recordset (rows deleted through it no longer count).
  std::int64_t GetRecordCount() const;
  // To row `pos` (0-based) of the recordset's order, read into the stored
  // values; error 3001 when there is no such row.
  void SetAbsolutePosition(std::int64_t pos);
  // The current row's place (0-based), -1 with none.
  std::int64_t GetAbsolutePosition() const;
  // The identity of the current row in its table (stays valid while the row
  // exists, in any recordset of that table), and the way back to it, read;
  // 3021 with no current row, 3159 when the row is not in this recordset.
  std::int64_t GetBookmark() const;
  void SetBookmark(std::int64_t bookmark);
  // Searches the rows (from the first, or after the current one); a row
  // found is read into the stored values, else the position stays.
  bool FindFirst(std::string_view criteria);
  bool FindNext(std::string_view criteria);
  // To the row last added or updated through this recordset, read.
  void MoveToLastModified();
  // Re-reads the current row into the stored values.
  void Refresh();

  void AddNew();
  void Edit();
  // Edit that also reads the row afresh into the stored values, so that
  // additions start from what the table holds now.
  void EditFresh();
  // Writes the record's stored values into the row being added or edited:
  // after AddNew every column, after Edit the columns whose value differs
  // from the row read. Then saves the row.
  void Update();
  void CancelUpdate();
  void Delete();

 private:
  class Reader;
  class Writer;
  void Bind();
  void ReadRow();
  // Whether the filter names a secret field (of the record, or by its name).
  bool FilterNamesSecret() const;

  platform::dao::Database& m_db;
  CTblData& m_record;
  std::string m_strFilter;
  std::string m_strSort;
  bool m_bDenyWrite = false;
  std::unique_ptr<platform::dao::Recordset> m_rs;
  std::vector<int> m_columns;                 // recordset column of each bound column, in exchange order
  std::vector<platform::dao::Value> m_row;    // the values of the row read
  bool m_bRowRead = false;
};

// A field-definition table "F%02d": KY, ID, TYP, FLG, PR, LN of each row.
class CFldsRecordset {
 public:
  explicit CFldsRecordset(platform::dao::Database& db) : m_db(db) {}
  ~CFldsRecordset();
  CFldsRecordset(const CFldsRecordset&) = delete;
  CFldsRecordset& operator=(const CFldsRecordset&) = delete;

  // Opens the definition table as a dynaset and reads its first row.
  void Open(std::string_view table);
  bool IsOpen() const;
  void Close();
  bool IsEOF() const;
  bool IsBOF() const;
  void MoveNext();

  const std::string& GetTable() const { return m_strTable; }

  std::int32_t m_lKY = 0;
  std::string m_strID;
  std::uint8_t m_byTYP = 0;
  std::uint8_t m_byFLG = 0;
  std::string m_strPR;
  std::uint8_t m_byLN = 0;

 private:
  void ReadRow();

  platform::dao::Database& m_db;
  std::string m_strTable;
  std::unique_ptr<platform::dao::Recordset> m_rs;
  int m_col[6] = {-1, -1, -1, -1, -1, -1};
};
