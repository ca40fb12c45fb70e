/*
 * Lets the user pick one entry from a fixed table of displays, maintenance lists or calculations;
 * the dialog number given to the constructor decides which. onInitDialog fills the list box from
 * the table and ties each entry to its row index. OnSelChange and onOK both go back through that
 * index to the row, the first to show its ID and the second to copy it into the result members. A
 * caller runs the dialog and reads those members after OK. The tables are constant and shared by
 * all instances.
 */
#include "formatter/SelectFmtDlg.h"
#include "formatter/DialogStyles.h"

#include "common/text/CaptionRefs.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;

namespace {

// The number, not the table, identifies a display: numbers 51, 52 and 53 all work on table 30, and
// 400, 408 and 413 on table 50. Zero is a real number and a real table here, so a row without a
// table has to say -1. The key stays null, which makes the ID box show the number.
constexpr CSelectFmtRow kDisplays[] = {
    {"\\0\\ Add/Update", 0, 0, nullptr},   {"\\1\\ Add/Update", 1, 1, nullptr},
    {"\\2\\ Add/Update", 2, 2, nullptr},   {"\\3\\ Add/Update", 3, 3, nullptr},
    {"\\4\\ Add/Update", 4, 4, nullptr},   {"\\5\\ Add/Update", 5, 5, nullptr},
    {"\\6\\ Add/Update", 6, 6, nullptr},   {"\\7\\ Add/Update", 7, 7, nullptr},
    {"\\8\\ Add/Update", 8, 8, nullptr},   {"\\9\\ Add/Update", 9, 9, nullptr},
    {"\\10\\ Add/Update", 10, 10, nullptr}, {"\\11\\ Add/Update", 11, 11, nullptr},
    {"\\12\\ Add/Update", 12, 12, nullptr}, {"\\13\\ Add/Update", 13, 13, nullptr},
    {"\\14\\ Add/Update", 14, 14, nullptr}, {"\\15\\ Add/Update", 15, 15, nullptr},
    {"\\2\\/\\1\\ Add/Update", 25, 25, nullptr}, {"\\3\\/\\1\\ Add/Update", 26, 26, nullptr},
    {"Check Add/Update", 29, 29, nullptr}, {"Transaction Screen", 51, 30, nullptr},
    {"Manual Transaction Screen", 52, 30, nullptr}, {"Transaction Editing Screen", 53, 30, nullptr},
    {"In-process Editing Screen", 40, 40, nullptr}, {"Multiple Material List", 340, -1, nullptr},
    {"Login Screen", 155, 55, nullptr}, {"Device Add/Update", 65, 65, nullptr},
    {"Device Profile Add/Update", 70, 70, nullptr}, {"Operator Add/Update", 55, 55, nullptr},
    {"Operator Profile Add/Update", 60, 60, nullptr}, {"Summary Reports", 300, -1, nullptr},
    {"Disk Utilities", 301, -1, nullptr}, {"Processing Information", 303, 62, nullptr},
    {"Post/Clear Date Range", 304, -1, nullptr}, {"System Log", 310, -1, nullptr},
    {"Set Transaction Number", 400, 50, nullptr}, {"Set Ticket Heading Lines", 401, 45, nullptr},
    {"Set Check Number", 408, 50, nullptr}, {"Set Ticket Message Lines", 409, 45, nullptr},
    {"Delete Transactions", 410, -1, nullptr}, {"Clear Data Table Accumulators", 412, -1, nullptr},
    {"\\30\\, \\31\\, ... Type Accumulators", 413, 50, nullptr}, {"Clear Out of tolerance \\0\\ List", 421, -1, nullptr},
    {"Set Vehicle Return Time", 423, 45, nullptr}, {"Set Weighbridge Direction", 422, 45, nullptr},
    {"General Information", 500, 45, nullptr}, {"Scale Instrument Setup", 501, 45, nullptr},
    {"Hardware Configuration", 502, 45, nullptr}, {"Operation Configuration", 503, 45, nullptr},
    {"Tare Expiration", 505, 45, nullptr}, {"Marine Report", 850, 84, nullptr},
    {"ASCII Format", 1001, -1, nullptr}};

// Numbers differ from the table where several lists show the same one: 130, 230 and 330 all belong
// to table 30. Keep each number unique within this array, since it is what tells such rows apart.
constexpr CSelectFmtRow kLists[] = {
    {"\\0\\ ID Maintenance", 0, 0, nullptr},   {"\\1\\ ID Maintenance", 1, 1, nullptr},
    {"\\2\\ ID Maintenance", 2, 2, nullptr},   {"\\3\\ ID Maintenance", 3, 3, nullptr},
    {"\\4\\ ID Maintenance", 4, 4, nullptr},   {"\\5\\ ID Maintenance", 5, 5, nullptr},
    {"\\6\\ ID Maintenance", 6, 6, nullptr},   {"\\7\\ ID Maintenance", 7, 7, nullptr},
    {"\\8\\ ID Maintenance", 8, 8, nullptr},   {"\\9\\ ID Maintenance", 9, 9, nullptr},
    {"\\10\\ ID Maintenance", 10, 10, nullptr}, {"\\11\\ ID Maintenance", 11, 11, nullptr},
    {"\\12\\ ID Maintenance", 12, 12, nullptr}, {"\\13\\ ID Maintenance", 13, 13, nullptr},
    {"\\14\\ ID Maintenance", 14, 14, nullptr}, {"\\15\\ ID Maintenance", 15, 15, nullptr},
    {"\\2\\/\\1\\ ID Maintenance", 25, 25, nullptr}, {"Check Maintenance", 29, 29, nullptr},
    {"In-process", 40, 40, nullptr},         {"Operators", 55, 55, nullptr},
    {"Operator Profiles", 60, 60, nullptr},  {"Device Profiles", 70, 70, nullptr},
    {"Reprint Transactions", 130, 30, nullptr}, {"Void Transactions", 230, 30, nullptr},
    {"Edit Transactions", 330, 30, nullptr}, {"Weight Log", 82, 82, nullptr}};

// These rows are told apart by the key alone; number and table are both -1. A row added without a
// key would show "-1" as its ID and hand back an empty key.
constexpr CSelectFmtRow kCalcs[] = {
    {"Recall \\0\\", -1, -1, "VEHIN"},          {"Store in-process", -1, -1, "STORE"},
    {"Recall from in-process", -1, -1, "INPROC"}, {"Charge by weight calculation", -1, -1, "CALCWT"},
    {"Charge by unit calculation", -1, -1, "CALCUNT"}, {"Charge by load calculation", -1, -1, "CALCLD"},
    {"Delivery charge", -1, -1, "CALCDLV"},      {"Tax calculation", -1, -1, "CALCTAX"},
    {"EPA tax calculation", -1, -1, "CALCEPA"},  {"Total calculation", -1, -1, "CALCTOT"},
    {"\\5\\ fee", -1, -1, "CALCFEE"},            {"Rate calculation", -1, -1, "CALCRATE"},
    {"Recall \\2\\", -1, -1, "RCLORD"},          {"Auto unit calculation", -1, -1, "AUTOUNT"},
    {"Update \\1\\ information", -1, -1, "UPDMAT"}, {"Update \\1\\ fill information", -1, -1, "UPDMATF"},
    {"Void update \\1\\ information", -1, -1, "UPDMATX"}, {"Update \\2\\/\\1\\ information", -1, -1, "UPDOM"},
    {"Void update \\2\\/\\1\\ information", -1, -1, "UPDOMX"}, {"Update \\0\\ information", -1, -1, "UPDVEH"},
    {"Update \\0\\ fill information", -1, -1, "UPDVEHF"}};

// Any dialog number other than 517 and 519 counts as the calculations. Rows falls back in the same
// way, and the two must agree or the title would not match the list.
const char* TitleOf(int dialog) {
  return dialog == 517 ? "Select Display to Customize"
         : dialog == 519 ? "Select Maintenance List to Customize"
                         : "Select Calculation to Customize";
}

// Works only once buildControls has made the list box: the item is dereferenced without a check,
// and the cast throws if IdList is another kind of control.
win::ListBox& List(const win::Dialog& d) { return dynamic_cast<win::ListBox&>(*d.item(CSelectFmtDlg::IdList)); }

}  // namespace

// Hands out a pointer to static data, so it stays valid for the whole run and must not be freed.
// The count is set on every path, and row indexes are good only for the dialog number they were
// made with.
const CSelectFmtRow* CSelectFmtDlg::Rows(int dialog, int& count) {
  if (dialog == 517) {
    count = static_cast<int>(std::size(kDisplays));
    return kDisplays;
  }
  if (dialog == 519) {
    count = static_cast<int>(std::size(kLists));
    return kLists;
  }
  count = static_cast<int>(std::size(kCalcs));
  return kCalcs;
}

// A double-click ends in onOK through OnDblClick, so it selects and accepts in one go.
CSelectFmtDlg::CSelectFmtDlg(int dialog) : m_nDialog(dialog) {
  win::MessageMap<CSelectFmtDlg>(this)
      .control(win::LBN_SELCHANGE, IdList, &CSelectFmtDlg::OnSelChange)
      .control(win::LBN_DBLCLK, IdList, &CSelectFmtDlg::OnDblClick);
}

// The window is destroyed here, while the members its handlers use still exist; leaving it to the
// base class would be too late for that.
CSelectFmtDlg::~CSelectFmtDlg() { destroy(); }

// The rectangle is only a starting size; buildControls sets the real one with sizeWindow.
int CSelectFmtDlg::Run(win::Window* owner) { return doModal(owner, TitleOf(m_nDialog), win::Rect{0, 0, 100, 100}); }

void CSelectFmtDlg::buildControls() {
  using namespace dlgstyle;
  // Rectangles are left, top, right, bottom, so {187, 16, 240, 28} is 53 wide and 12 high.
  win::DialogLayout l(*this);
  // LBS_NOTIFY is needed: without it a list box sends neither LBN_SELCHANGE nor LBN_DBLCLK, and
  // the OK button would never be enabled.
  l.add<win::ListBox>(IdList, {7, 7, 180, 150}, Child | win::WS_TABSTOP | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY);
  l.add<win::Static>(-1, {187, 7, 230, 15}, Child, "ID:");
  // Disabled because it only displays the ID of the selected row; onOK never reads it back.
  l.add<win::Edit>(IdId, {187, 16, 240, 28}, Child | win::WS_BORDER | win::WS_DISABLED);
  l.add<win::Button>(win::IDOK, {187, 110, 240, 124}, Child | win::WS_TABSTOP | win::BS_DEFPUSHBUTTON, "OK");
  l.add<win::Button>(win::IDCANCEL, {187, 130, 240, 144}, Child | win::WS_TABSTOP, "CANCEL");
  l.sizeWindow({247, 157});
}

bool CSelectFmtDlg::onInitDialog() {
  int count = 0;
  const CSelectFmtRow* rows = Rows(m_nDialog, count);
  CStationCaptionTexts texts;
  win::ListBox& list = List(*this);
  for (int i = 0; i < count; ++i) {
    // The references in the caption are expanded for display only; the table row keeps the raw
    // text.
    const int at = list.addString(ExpandCaptionRefs(rows[i].caption, true, texts));
    // The item data holds the row index, not the form number: the seventeenth display has index 16
    // but number 25. Looking rows up by this value rather than by list position keeps them right
    // even if the list box orders its entries differently from the table.
    list.setItemData(at, static_cast<std::uintptr_t>(i));
  }
  // Nothing is chosen yet, so there is nothing to take.
  item(win::IDOK)->enable(false);
  return true;
}

void CSelectFmtDlg::OnSelChange() {
  const int sel = List(*this).curSel();
  // OK follows the selection in both directions, so it is disabled again if the selection goes
  // away. The check below then keeps a negative position from being used to fetch item data.
  item(win::IDOK)->enable(sel >= 0);
  if (sel < 0) return;
  int count = 0;
  const CSelectFmtRow& row = Rows(m_nDialog, count)[List(*this).itemData(sel)];
  // A calculation shows its key, such as CALCTAX; the other two kinds show their number, such as
  // 51 for the transaction screen.
  setItemText(IdId, row.key ? std::string(row.key) : std::to_string(row.number));
}

// The only place that writes the result members, so after a cancel in a fresh dialog the number
// and table are still -1 and the strings empty.
void CSelectFmtDlg::onOK() {
  const int sel = List(*this).curSel();
  // The disabled OK button does not cover a double-click, which calls this directly, so a missing
  // selection has to be caught here too.
  if (sel < 0) return;
  int count = 0;
  const CSelectFmtRow& row = Rows(m_nDialog, count)[List(*this).itemData(sel)];
  m_nNumber = row.number;
  m_nTable = row.table;
  // A null key becomes an empty string, because building a std::string from a null pointer is not
  // allowed.
  m_strKey = row.key ? row.key : "";
  // This is the unexpanded caption, for example "Recall \0\" with its reference still in it;
  // whoever shows it has to expand it first.
  m_strCaption = row.caption;
  endDialog(win::IDOK);
}
