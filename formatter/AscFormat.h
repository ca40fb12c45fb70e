#pragma once
// The stored form of an ASCII output format: a filter row (ID -1), a sort
// row (-2), and for each of ten output records n a header row (n x 1000)
// and its field rows (n x 1000 + k, k = 1, 2, ...). The ASCII editor reads
// and writes formats through it; the ASCII output reads the same rows
// (CTblSet::LoadAsc).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTblData;
class CIdRecordset;

struct CAscField {
  int number = 0;
  std::uint8_t ln = 0, dp = 0, flg = 0, sty = 0;
  std::string cond, exp;
  bool changed = false;
};

struct CAscRecordFmt {
  std::vector<CAscField> fields;
  std::string cond;
  std::uint8_t flg = 0;
};

class CAscFormat {
 public:
  static constexpr int kRecords = 10;
  static constexpr int kMaxFields = 999;  // field numbers k fit below the next record's 1000

  std::string filter, sort;
  std::uint8_t filterFlg = 0;
  std::array<CAscRecordFmt, kRecords> records;

  void Clear();
  // One stored row; rows of no record (ID / 1000 outside 0-9) are left out.
  void TakeRow(const CTblData& row);
  // Adds the rows of the format through an open recordset bound to `row`
  // (`table` >= 0: the TBL of every row). Returns the number of field rows.
  int AddRows(CIdRecordset& rs, CTblData& row, int table) const;
};
