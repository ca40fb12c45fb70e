/*
 * Runs two small dialogs that each ask for one line of text. The behaviour sits in the shared base
 * class; each dialog only hands it a constant table of texts, rectangles and limits. DoModal sizes
 * the frame, buildControls creates the controls from the table, onInitDialog fills and focuses the
 * edit, and onOK keeps the text in m_strText for reading after DoModal has returned.
 */
#include "station/windows/EntryDialogs.h"

#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;

namespace {

// Rectangles from a position and a size in dialog units.
constexpr win::Rect At(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

// The base class keeps a reference to this table, not a copy, so the table must outlive the
// dialog; at namespace scope it does. The null suffix leaves out the static after the edit, so its
// empty rectangle is not used.
const CLineEntryDlg::Layout kBadge{CBadgeEntryDlg::kResourceId,
                                   "Badge Input",
                                   "Badge:",
                                   At(35, 14, 34, 8),
                                   At(35, 27, 79, 14),
                                   nullptr,
                                   {},
                                   false,
                                   CBadgeEntryDlg::kEditId,
                                   CBadgeEntryDlg::kLimit,
                                   "",
                                   {154, 79}};
const CLineEntryDlg::Layout kReminder{CCodeEntryDlg::kResourceId,
                                      "Backup Reminder",
                                      "Remind me again in:",
                                      At(42, 10, 71, 8),
                                      At(53, 25, 22, 14),
                                      "days",
                                      At(82, 30, 16, 8),
                                      true,
                                      CCodeEntryDlg::kEditId,
                                      CCodeEntryDlg::kLimit,
                                      "5",
                                      {152, 79}};

}  // namespace

CBadgeEntryDlg::CBadgeEntryDlg() : CLineEntryDlg(kBadge) {}
CCodeEntryDlg::CCodeEntryDlg() : CLineEntryDlg(kReminder) {}

int CLineEntryDlg::DoModal(win::Window* owner) {
  const win::DialogUnits units;
  // Table sizes are in dialog units, so the frame is converted to pixels here; the controls go
  // through DialogLayout with the same kind of units and keep their proportions to it.
  const win::Size px = units.toPixels(m_layout.size);
  return doModal(owner, m_layout.caption, win::Rect{0, 0, px.cx, px.cy});
}

void CLineEntryDlg::buildControls() {
  win::DialogLayout layout(*this, win::DialogUnits{});
  const std::uint32_t child = win::WS_CHILD | win::WS_VISIBLE;
  layout.add<win::Static>(-1, m_layout.promptRect, child, m_layout.prompt);
  layout.add<win::Edit>(m_layout.editId, m_layout.editRect,
                        child | win::WS_BORDER | win::WS_TABSTOP | win::ES_AUTOHSCROLL |
                            (m_layout.rightAligned ? win::ES_RIGHT : win::ES_LEFT));
  if (m_layout.suffix) layout.add<win::Static>(-1, m_layout.suffixRect, child, m_layout.suffix);
  layout.add<win::Button>(win::IDOK, At(82, 53, 50, 14), child | win::WS_TABSTOP | win::BS_DEFPUSHBUTTON, "OK");
  layout.add<win::Button>(win::IDCANCEL, At(18, 52, 50, 14), child | win::WS_TABSTOP, "CANCEL");
}

bool CLineEntryDlg::onInitDialog() {
  auto* edit = dynamic_cast<win::Edit*>(item(m_layout.editId));
  if (edit) {
    edit->setLimitText(m_layout.limit);
    edit->setText(m_layout.initial);
    edit->setFocus();
  }
  // As in Win32, false says that the focus has been set here; true would let the dialog choose the
  // focused control itself.
  return false;
}

void CLineEntryDlg::onOK() {
  // Copied while the edit still exists, exactly as typed and possibly empty.
  m_strText = itemText(m_layout.editId);
  endDialog(win::IDOK);
}
