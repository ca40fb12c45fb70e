#pragma once
// What the list field and sequence item dialogs share: the table part and
// field part of an expression text the pick lists select by, the inserts
// into an edit box, and the number a box holds.
#include <string>

namespace platform::win {
class Dialog;
class DialogLayout;
}

namespace rowdlg {

// The ids the row dialogs share: the pick lists, the row's number, the text
// an insert puts in, and the insert button.
enum PickId { IdTables = 524, IdFields = 525, IdFieldName = 526, IdInsert = 530, IdId = 521 };
// Their controls, along the top of the dialog.
void AddPickControls(platform::win::DialogLayout& l);

// The table a kept text names: the text before its first "." when a "."
// stands after the first character, else the whole text; `empty` when the
// text is empty.
std::string TableKey(const std::string& text, const std::string& empty);
// The field part: after the first "." (or the whole text).
std::string FieldPart(const std::string& text);
// The number at the start of a box's text (0 when there is none), and
// whether it is one from 0 to 255.
int NumberIn(const platform::win::Dialog& d, int id);
bool ByteIn(const platform::win::Dialog& d, int id, int& value);
// Replaces the selection of edit `id` (at the caret with none) by `text`,
// or its whole text with `whole`; the box gets the focus.
void InsertInto(platform::win::Dialog& d, int id, const std::string& text, bool whole);

}  // namespace rowdlg
