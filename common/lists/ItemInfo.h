#pragma once
// The column set of one list page (CItemInfo) and the typed values of the
// row cache's cells with their display texts (CListCell and its family).
#include <cstdint>
#include <memory>
#include <string>

#include "common/values/DateTime.h"

// Format bit of a Double column: two decimals.
inline constexpr std::uint16_t kListFmtTwoDecimals = 0x20;

class CItemInfo {
 public:
  static constexpr int kMaxColumns = 15;
  static constexpr int kNameChars = 15;  // a field name whole
  static constexpr int kLabelChars = 21;

  // Appends a column; a 16th is refused with a message box. Labels are cut
  // to 21 characters; names keep the 15 a field name may have.
  bool AddField(const std::string& name, const std::string& label, int type, int width, std::uint16_t format);

  int count = 0;
  std::string names[kMaxColumns + 1];
  std::string labels[kMaxColumns + 1];
  int types[kMaxColumns + 1] = {};
  int widths[kMaxColumns + 1] = {};
  std::uint16_t formats[kMaxColumns + 1] = {};
  std::string markField;
  std::uint8_t markInvert = 0;
  int hasWeight = 0;
  int sortColumn = -1;
};

// One cell of a cached row.
class CListCell {
 public:
  virtual ~CListCell() = default;
  // The display text, at most `size` - 1 characters.
  virtual std::string GetText(int size, std::uint16_t format) const = 0;
};

class CListCellString : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  std::string value;
};
class CListCellDouble : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  double value = 0;
};
class CListCellLong : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  std::int32_t value = 0;
};
class CListCellByte : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  std::uint8_t value = 0;
};
class CListCellBool : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  std::int32_t value = 0;
};
// Formatted with the list's date-time format (SetListTimeFormat).
class CListCellTime : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  CDateTime value;
};
// A weight already in the display unit.
class CListCellWeight : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  double value = 0;
  int unit = 1;
};
// A rate already in the price unit.
class CListCellRate : public CListCell {
 public:
  std::string GetText(int size, std::uint16_t format) const override;
  double value = 0;
  int unit = 0;
};

// A cell of a column type (1 String ... 8 Rate); null for any other type.
std::unique_ptr<CListCell> MakeListCell(int type);

// The format of Time cells ("%m/%d/%Y (%I:%M %p)", say), rebuilt by every
// maintenance window made.
void SetListTimeFormat(std::string format);
const std::string& ListTimeFormat();
