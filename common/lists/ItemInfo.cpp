/*
 * Turns the typed values of a list's cached rows into display text and collects the columns that
 * describe them. MakeListCell picks the cell class for a column's type number; GetText later
 * formats the held value and cuts it with Cut, so the texts obey one size limit. Time cells share
 * a single format string, read at the moment a text is asked for.
 */
#include "common/lists/ItemInfo.h"

#include <cstdio>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/FldItem.h"
#include "common/values/UnitSettings.h"
#include "common/values/WtValue.h"

namespace {

std::string g_timeFormat = "%m/%d/%Y (%I:%M %p)";

// `size` counts a terminating null as a C buffer would, so one character fewer fits: with size 5,
// "12345" becomes "1234" and "1234" stays whole. Zero or less gives an empty text.
std::string Cut(std::string text, int size) {
  if (size <= 0) return {};
  if (static_cast<int>(text.size()) >= size) text.resize(static_cast<std::size_t>(size - 1));
  return text;
}

template <class... A>
std::string Printf(const char* format, A... args) {
  // snprintf ends the text inside the buffer, so whatever lies past 127 characters is dropped
  // before Cut sees it.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

}  // namespace

bool CItemInfo::AddField(const std::string& name, const std::string& label, int type, int width,
                         std::uint16_t format) {
  // Tested before any array is written, so a refused column leaves the set as it was.
  if (count >= kMaxColumns) {
    StationMessage("CItemInfo::AddField - Too many items", "", msgbox::Ok);
    return false;
  }
  names[count] = name.substr(0, kNameChars);
  labels[count] = label.substr(0, kLabelChars);
  types[count] = type;
  widths[count] = width;
  formats[count] = format;
  if (type == 7) hasWeight = 1;
  ++count;
  return true;
}

std::string CListCellString::GetText(int size, std::uint16_t) const { return Cut(value, size); }

std::string CListCellDouble::GetText(int size, std::uint16_t format) const {
  // With the bit set 2.5 shows as "2.50"; without it up to 12 significant digits show and trailing
  // zeros go, giving "2.5".
  return Cut(Printf(format & kListFmtTwoDecimals ? "%.2f" : "%.12g", value), size);
}

std::string CListCellLong::GetText(int size, std::uint16_t) const { return Cut(Printf("%d", value), size); }

std::string CListCellByte::GetText(int size, std::uint16_t) const { return Cut(Printf("%d", int{value}), size); }

std::string CListCellBool::GetText(int size, std::uint16_t) const { return Cut(value ? "Yes" : "", size); }

std::string CListCellTime::GetText(int size, std::uint16_t) const {
  // The empty date of a Time field (1 Jan 1970 00:00:00) shows as nothing too.
  if (!value.IsValid() || value == EmptyDateTime()) return {};
  return Cut(value.Format(g_timeFormat), size);
}

std::string CListCellWeight::GetText(int size, std::uint16_t) const {
  const std::string unitText(WtUnitText(unit));
  return Cut(Printf("%.*f %s", UnitSettings().GetDecimals(unit), value, unitText.c_str()), size);
}

std::string CListCellRate::GetText(int size, std::uint16_t) const {
  const std::string unitText(RateUnitText(unit));
  return Cut(Printf("%.12g %s", value, unitText.c_str()), size);
}

std::unique_ptr<CListCell> MakeListCell(int type) {
  switch (type) {
    case 1: return std::make_unique<CListCellString>();
    case 2: return std::make_unique<CListCellDouble>();
    case 3: return std::make_unique<CListCellLong>();
    case 4: return std::make_unique<CListCellByte>();
    case 5: return std::make_unique<CListCellBool>();
    case 6: return std::make_unique<CListCellTime>();
    case 7: return std::make_unique<CListCellWeight>();
    case 8: return std::make_unique<CListCellRate>();
    default: return nullptr;
  }
}

void SetListTimeFormat(std::string format) { g_timeFormat = std::move(format); }
const std::string& ListTimeFormat() { return g_timeFormat; }
