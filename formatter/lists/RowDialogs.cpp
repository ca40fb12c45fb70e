/*
 * Lays out the pick lists of the row dialogs and moves text between them and the edit boxes.
 * TableKey and FieldPart split an expression at its first dot, so that the matching table and
 * field can be selected, and InsertInto puts a text into a box. Nothing is kept between calls.
 */
#include "formatter/lists/RowDialogs.h"

#include <cstdlib>

#include "platform/win/Controls.h"
#include "formatter/DialogStyles.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;

namespace rowdlg {

void AddPickControls(win::DialogLayout& l) {
  using namespace dlgstyle;
  l.add<win::Static>(Static, {7, 7, 100, 15}, Child, "Table:");
  l.add<win::ListBox>(IdTables, {7, 16, 130, 110}, ListStyle);
  l.add<win::Static>(Static, {137, 7, 260, 15}, Child, "Field:");
  l.add<win::ListBox>(IdFields, {137, 16, 263, 110}, ListStyle);
  l.add<win::Static>(Static, {270, 7, 300, 15}, Child, "ID:");
  l.add<win::Edit>(IdId, {270, 16, 330, 28}, EditStyle | win::ES_READONLY);
  l.add<win::Static>(Static, {270, 34, 340, 42}, Child, "Field Name:");
  l.add<win::Edit>(IdFieldName, {270, 43, 380, 55}, EditStyle | win::ES_READONLY);
  l.add<win::Button>(IdInsert, {270, 60, 360, 74}, Tab, "Insert in Expression");
}

std::string TableKey(const std::string& text, const std::string& empty) {
  if (text.empty()) return empty;
  // "MAT.RATEWT" gives "MAT"; ".5" has its dot at position 0 and comes back whole.
  const std::size_t dot = text.find('.');
  return dot != std::string::npos && dot > 0 ? text.substr(0, dot) : text;
}

std::string FieldPart(const std::string& text) {
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

int NumberIn(const win::Dialog& d, int id) { return std::atoi(d.itemText(id).c_str()); }

bool ByteIn(const win::Dialog& d, int id, int& value) {
  // A box without a number gives 0, as every number box; a number outside
  // a byte is refused rather than cut to its low bits.
  const long v = std::strtol(d.itemText(id).c_str(), nullptr, 10);
  // The value is set even when it is refused: "300" stores 300 and returns false, so callers have
  // to look at the result first.
  value = static_cast<int>(v);
  return v >= 0 && v <= 255;
}

void InsertInto(win::Dialog& d, int id, const std::string& text, bool whole) {
  auto* edit = dynamic_cast<win::Edit*>(d.item(id));
  if (!edit) return;
  // The range 0 to -1 selects the whole text, so replaceSel overwrites all of it.
  if (whole) edit->setSel(0, -1);
  edit->replaceSel(text);
  edit->setFocus();
}

}  // namespace rowdlg
