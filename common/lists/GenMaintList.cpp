// The list side of the maintenance window: filling from the table or query
// with its filter and sort, the selection, the chooser's choice,
// find-as-you-type, the transaction table selector and the date, opening a
// row in the edit window, page, unit and language changes, and saving the
// list layout back into LST.
#include <algorithm>
#include <utility>
#include <cstdlib>

#include "common/core/Station.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/ListKeys.h"
#include "common/lists/MaintEditWindow.h"
#include "common/lists/MediaPlay.h"
#include "common/records/FldString.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/ui/PrinterList.h"
#include "common/ui/TextEdit.h"
#include "common/values/TextToNumber.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "platform/win/Text.h"

namespace win = platform::win;
using platform::sys::formatText;

using listkeys::IsTranKind;
using listkeys::NumberText;
using listkeys::OwnerKeyField;

namespace {

// Fills the list of a maintenance window from a table, a query or the installed printers, keeps
// track of the selected keys, and passes a chosen row to an edit window or back to the field that
// asked for it. FillList opens m_pRecordset with the filter and sort of the window's kind, counts
// the rows and lets Reselect restore the selection from m_selIds. A change of page, date,
// transaction table or language clears the list before it is filled or built again. Keys travel as
// text, with a tilde between the parts where a row needs more than one. m_nCurPage decides which
// columns, sort and saved widths apply.
bool DataKind(int kind) { return kind >= 0 && kind < 16; }

}  // namespace

win::LResult CGenMaintWindow::OnFillListMsg(win::Message&) {
  FillList();
  return 0;
}

bool CGenMaintWindow::OpenRecordset() {
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    CLangMsgBox(langmsg::DatabaseNotOpen).Show(this, msgbox::IconExclamation);
    return false;
  }
  const CItemInfo* page = m_pages[m_nCurPage].get();
  // A column of -1, or one beyond the current page's columns, means that no header sort applies;
  // the kind's default order is then used where there is one.
  const int sortCol = m_pListCtrl ? m_pListCtrl->sortColumn : -1;
  const std::string sortBySorted =
      page && sortCol >= 0 && sortCol < page->count ? "[" + page->names[sortCol] + "]" : std::string{};
  const int table = KeyTable();
  // GetTableKeyField can return null, which must not reach the string constructor.
  const std::string keyField = GetTableKeyField(table) ? GetTableKeyField(table) : "";
  std::string filter, sort = sortBySorted;
  // Quoted once here because the text goes between single quotes in each owner filter below.
  const std::string q = SqlQuote(m_strInitialText);
  // With an owner's key the list shows just that owner's rows. This branch sets no default sort,
  // so without a header sort the rows come in the order the source gives.
  if (!m_strInitialText.empty() && (m_nKind == 25 || m_nKind == 26 || m_nKind == listkind::WeightLog ||
                                    (m_nKind == 0 && SysSettings().byAcctVehTable != 0))) {
    if (m_nKind == 25) filter = formatText("[ORDID] = '%s'", q);
    else if (m_nKind == 26) filter = formatText("[ACTID] = '%s'", q);
    else if (m_nKind == listkind::WeightLog) filter = formatText("[TBL] = 0 And [ID] = '%s'", q);
    else filter = formatText("[%s] = '%s' And [ID] <> '_D' And [ID] <> '_T'", OwnerKeyField(), q);
  } else if (DataKind(m_nKind) || m_nKind == 55 || m_nKind == 60 || m_nKind == 70) {
    // The template rows never show.
    if (GetTableKeyType(table) == catalog::kKeyText && !keyField.empty())
      filter = formatText("[%s] <> '_D' And [%s] <> '_T'", keyField, keyField);
    // Find-as-you-type leans on this order: its first ID at or after the typed prefix has to be
    // the smallest such ID.
    if (sort.empty() && !keyField.empty()) sort = "[" + keyField + "]";
  } else if (m_nKind == listkind::InProcess) {
    if (sort.empty() && !keyField.empty()) sort = "[" + keyField + "]";
  }
  if (IsTranKind(m_nKind)) {
    // Index 4 stands for all transaction tables together; 0 to 3 become TRAN1 to TRAN4.
    if (m_nTranTable == 4) m_strQueryName = "ALLTRANS";
    else m_strQueryName = formatText("TRAN%d", m_nTranTable + 1);
    // An invalid or empty date adds no condition, so all days show. Otherwise the day is written
    // month first: 3 April 2026 gives #04/03/2026 00:00:00# to #04/03/2026 23:59:59#.
    if (m_listDate.IsValid() && m_listDate != EmptyDateTime()) {
      const std::string day = m_listDate.Format("%m/%d/%Y");
      if (!filter.empty()) filter += " And ";
      filter += formatText("[TIMEOUT] >= #%s 00:00:00# And [TIMEOUT] <= #%s 23:59:59#", day, day);
    }
  }
  // The recordset works through m_pTableRec: after a move or a find, the current row's values are
  // read from that record.
  m_pRecordset = std::make_unique<CIdRecordset>(*db, *m_pTableRec);
  m_pRecordset->SetFilter(filter);
  m_pRecordset->SetSort(sort);
  const std::string source = m_strQueryName.empty() ? m_pTableRec->GetTableName() : m_strQueryName;
  if (!m_pRecordset->OpenReported(source, source)) {
    // A failed open leaves no recordset behind, so Reselect and FindAsYouType return early on the
    // null pointer.
    m_pRecordset.reset();
    return false;
  }
  if (!sortBySorted.empty()) MarkSortHeader(sortCol, true);
  return true;
}

void CGenMaintWindow::FillPrinters() {
  CPrinterList printers;
  const int n = printers.GetCount();
  // Row 0 is the fixed default entry, so n printers need n + 1 rows and printer i lands in row i.
  // The whole list is held in the cache, since there is no recordset to read rows from later.
  MakeCache(n + 1);
  m_rows[0].key = "[Default Printer]";
  // The unchecked casts rely on the printer page having text cells in its first three columns.
  static_cast<CListCellString*>(m_rows[0].cells[0].get())->value = m_rows[0].key;
  for (int i = 1; i <= n; ++i) {
    const platform::print::PrinterInfo* info = printers.GetPrinterInfo();
    if (!info) break;
    CacheRow& r = m_rows[static_cast<std::size_t>(i)];
    r.key = info->name;
    static_cast<CListCellString*>(r.cells[0].get())->value = info->name;
    static_cast<CListCellString*>(r.cells[1].get())->value = info->driver;
    static_cast<CListCellString*>(r.cells[2].get())->value = info->port;
  }
  m_nFirstCached = 0;
  m_nLastCached = n;
  m_nRowCount = n + 1;
}

void CGenMaintWindow::FillList() {
  win::WaitCursor wait;
  // Zeroed first, so that a failed open or a database error shows an empty list instead of the old
  // count.
  m_nRowCount = 0;
  if (m_nKind == listkind::Printers) {
    FillPrinters();
  } else {
    MakeCache(kListCacheRows);
    if (m_pages[m_nCurPage] && OpenRecordset()) {
      try {
        if (!m_pRecordset->IsEOF()) {
          // A DAO record count covers just the rows visited so far, so the last row is visited
          // before counting. On an empty recordset the move would fail, hence the test for EOF.
          m_pRecordset->MoveLast();
          m_pRecordset->MoveFirst();
          m_nRowCount = static_cast<int>(m_pRecordset->GetRecordCount());
        }
      } catch (const platform::dao::DaoError& e) {
        StationReportDaoError(e, m_pTableRec->GetTableName(), false);
      }
    }
  }
  // The list must know its row count before Reselect can set the state of single rows.
  if (m_pListCtrl) m_pListCtrl->SetItemCount(m_nRowCount);
  Reselect();
  if (m_byAutoOnce) {
    // The mode is cleared before the deletion starts, so a refill during AutoDeleteAll does not
    // start it a second time. Mode 2 deletes silently.
    const std::uint8_t mode = std::exchange(m_byAutoOnce, 0);
    m_nSilentDelete = mode == 2 ? 1 : 0;
    AutoDeleteAll();
  }
}

void CGenMaintWindow::Reselect() {
  if (!m_pListCtrl || m_nRowCount == 0) return;
  // Only the first row found is scrolled into view; later ones are selected where they are.
  bool first = true;
  if (m_nKind == listkind::Printers) {
    // Printers have no recordset, so the remembered names are compared with the cached rows.
    for (const std::string& id : m_selIds)
      for (int r = 0; r < m_nRowCount; ++r)
        if (m_rows[static_cast<std::size_t>(r)].key == id) {
          m_pListCtrl->setItemState(r, win::LVIS_SELECTED, win::LVIS_SELECTED);
          if (std::exchange(first, false)) m_pListCtrl->ensureVisible(r);
        }
    return;
  }
  if (!m_pRecordset) return;
  const auto [keyField, key2Field] = KeyFields();
  if (!keyField || m_nKind == listkind::WeightLog) return;
  const bool textKey = GetTableKeyType(KeyTable()) == catalog::kKeyText;
  try {
    for (const std::string& id : m_selIds) {
      // A key such as "1203~2" is split into 1203 and 2. Without a tilde the whole text is the
      // first part and the second stays empty.
      const std::size_t tilde = id.find('~');
      const std::string key = id.substr(0, tilde);
      const std::string key2 = tilde == std::string::npos ? std::string{} : id.substr(tilde + 1);
      std::string criteria, number;
      if (textKey) criteria = formatText("[%s] = '%s'", keyField, SqlQuote(key));
      else if (NumberText(key, number)) criteria = formatText("[%s] = %s", keyField, number);
      else continue;
      // The second part may carry a further tilde; as a number it is read up to there, so "2~7"
      // compares as 2. InProcess compares it as a number even when the first key is text. If it is
      // no number, the first condition stands alone.
      if (!key2.empty() && key2Field) {
        if (textKey && m_nKind != listkind::InProcess) criteria += formatText(" And [%s] = '%s'", key2Field, SqlQuote(key2));
        else if (NumberText(key2.substr(0, key2.find('~')), number)) criteria += formatText(" And [%s] = %s", key2Field, number);
      }
      // A key whose row is gone, for instance after a deletion, is passed over without a message.
      if (!m_pRecordset->FindFirst(criteria)) continue;
      // DAO counts absolute positions from zero, as the list counts its rows, so no shift is
      // needed.
      const int row = static_cast<int>(m_pRecordset->GetAbsolutePosition());
      m_pListCtrl->setItemState(row, win::LVIS_SELECTED, win::LVIS_SELECTED);
      if (std::exchange(first, false)) m_pListCtrl->ensureVisible(row);
    }
    m_pListCtrl->invalidate();
    m_pRecordset->MoveFirst();
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, m_pTableRec->GetTableName(), false);
  }
}

void CGenMaintWindow::ComputeSelection() {
  m_selIds.clear();
  m_selBookmarks.clear();
  m_strSelText.clear();
  if (!m_pListCtrl) return;
  const std::vector<int> rows = m_pListCtrl->selectedItems();
  for (int row : rows) {
    // A row that cannot be read is left out of both lists, which keeps m_selIds and m_selBookmarks
    // the same length and in the same order.
    if (const CacheRow* r = RowAt(row)) {
      m_selIds.push_back(KeyOfRow(*r));
      m_selBookmarks.push_back(r->bookmark);
    }
  }
  // Several keys are shown in quotes, as in "A" "B". OnOpenRecord recognises a multiple selection
  // by the leading quote; a single key is shown bare.
  if (m_selIds.size() >= 2) {
    for (const std::string& key : m_selIds) m_strSelText += "\"" + key + "\" ";
  } else if (m_selIds.size() == 1) {
    m_strSelText = m_selIds[0];
  }
  SetIdText(m_strSelText);
  if (m_pMediaPane && m_selIds.size() == 1) m_pMediaPane->Capture(m_selIds[0]);
}

void CGenMaintWindow::OnUse() {
  // Type 1 is what makes the cast to CFldString below valid, so it is tested before anything is
  // written.
  if (m_pTargetField && m_pTargetField->GetItem() && m_pTargetField->GetType() == 1) {
    // What the ID field shows: the selected row's key, or the ID completed while typing.
    std::string text = GetIdText();
    if (m_nKind == listkind::InProcess && (SysSettings().byMrec || SysSettings().byAcctVehTable)) {
      // The search starts at the second character, so a leading tilde does not count as a
      // separator. "TRUCK-17~3" puts "3" into the second field, if there is one, and "TRUCK-17"
      // into the first.
      const std::size_t tilde = text.find('~', 1);
      if (tilde != std::string::npos) {
        if (m_pTargetField2 && m_pTargetField2->GetItem() && m_pTargetField2->GetType() == 1) {
          static_cast<CFldString*>(m_pTargetField2->GetItem())->SetNew(text.substr(tilde + 1));
          m_pTargetField2->ShowCurrent();
        }
        text.resize(tilde);
      }
    }
    static_cast<CFldString*>(m_pTargetField->GetItem())->SetNew(text);
    m_pTargetField->ShowCurrent();
    m_nChoiceMade = 1;
  }
  if (win::Window* owner = win::Window::fromHandle(m_hOwner))
    owner->post(win::WM_COMMAND, m_nKind == listkind::InProcess ? listcmd::EndInProcess : ID_END_SELECT_WND);
}

win::LResult CGenMaintWindow::OnFieldChanged(win::Message& m) {
  CDspList* form = GetForm();
  CDspField* field = form ? form->FieldAt(static_cast<int>(m.wParam)) : nullptr;
  if (!field) return 0;
  const std::string name = field->GetName();
  if (name == "ID") FindAsYouType();
  else if (name == "TRAN") TranTableChanged();
  else if (name == "DATE") {
    // The list shows the day of the DATE field.
    field->ReadEditCtl();
    m_listDate = m_pFormRec->GetTimeCur("DATE");
    // Setting the date from its own year, month and day drops the time of day.
    if (m_listDate.IsValid()) m_listDate.SetDate(m_listDate.GetYear(), m_listDate.GetMonth(), m_listDate.GetDay());
    ClearList(0);
    RefillList();
  }
  return 0;
}

void CGenMaintWindow::FindAsYouType() {
  if (m_nIdFieldIndex < 0 || !m_pListCtrl || !m_pRecordset) return;
  // When another column than the first sorts the list, the rows are not in ID order and the first
  // match would mean nothing.
  if (m_pListCtrl->sortColumn > 0) return;
  CDspList* form = GetForm();
  auto* field = form ? dynamic_cast<CDspString*>(form->FieldAt(m_nIdFieldIndex)) : nullptr;
  CTextEdit* edit = field ? field->GetEdit() : nullptr;
  if (!edit) return;
  // The edit counts its selection in characters while the text is UTF-8 bytes, so the cut is made
  // on UTF-32 text.
  const std::u32string all = win::toUtf32(edit->text());
  // Text from the selection onward is an earlier completion, not typing. With "AB12" shown and the
  // selection starting at 1, the prefix is "A".
  const int selStart = std::min(edit->sel().first, static_cast<int>(all.size()));
  const std::string prefix = win::toUtf8(all.substr(0, static_cast<std::size_t>(selStart)));
  // The same typed part needs no second search.
  if (prefix == m_strLastPrefix) return;
  // Takes back just the row that the last completion selected, before the new prefix is looked up.
  if (m_nAutoSelRow >= 0) m_pListCtrl->setItemState(m_nAutoSelRow, 0, win::LVIS_SELECTED);
  m_nAutoSelRow = -1;
  m_strLastPrefix = prefix;
  if (prefix.empty()) return;
  try {
    if (!m_pRecordset->FindFirst(formatText("[ID] >= '%s'", SqlQuote(prefix)))) return;
    const std::string id = m_pTableRec->GetStr("ID");
    // The search finds the next ID in order even if it starts differently: for "B" it may return
    // "V1003". Nothing is completed then.
    if (id.compare(0, prefix.size(), prefix) != 0) return;
    const int row = static_cast<int>(m_pRecordset->GetAbsolutePosition());
    m_strLastPrefix = prefix;
    edit->setText(id);
    // The completed tail is left selected, so the next typed character replaces it.
    edit->setSel(selStart, -1);
    field->GetItem()->ParseNew(id);
    m_pListCtrl->setItemState(row, win::LVIS_SELECTED, win::LVIS_SELECTED);
    m_pListCtrl->ensureVisible(row);
    m_nAutoSelRow = row;
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, m_pTableRec->GetTableName(), true);
  }
}

void CGenMaintWindow::TranTableChanged() {
  CDspList* form = GetForm();
  if (!form) return;
  CDspField* field = form->FindField("TRAN");
  if (!field || field->GetType() != 4) return;
  field->ReadEditCtl();
  const int value = m_pFormRec->GetByteCur("TRAN");
  // Values 0 to 3 name one table and 4 all of them; anything else keeps the current choice and
  // list.
  if (value < 0 || value > 4) return;
  m_nTranTable = value;
  ClearList(0);
  RefillList();
}

// ---- opening a row

void CGenMaintWindow::OnOpenRecord() {
  const std::string key = GetIdText();
  CDspList* form = GetForm();
  if (key.empty()) {
    CLangMsgBox box(1000);
    box.SetHelpLine(1001, m_strTitle);
    box.Show(this, msgbox::IconExclamation);
    if (form) form->SetFocus("ID");
    return;
  }
  if (key[0] == '"') {
    CLangMsgBox box(1002);
    box.SetHelpLine(1003, m_strTitle);
    box.Show(this, msgbox::IconExclamation);
    return;
  }
  // Keys go on raw; the edit window quotes them once where it builds a filter.
  int table = m_nKind;
  std::string key1 = key, key2;
  const std::size_t tilde = key.find('~');
  // Lists opened for an owner pass the owner's key first and the row's key second. Others split
  // the key at its tilde, or pass it whole with an empty second part.
  switch (m_nKind) {
    case 25:
    case 26:
      key1 = m_strInitialText;
      key2 = key;
      break;
    case 0:
      if (SysSettings().byAcctVehTable != 0 && !m_strInitialText.empty()) {
        key1 = m_strInitialText;
        key2 = key;
      }
      break;
    case listkind::WeightLog:
      key1 = m_strInitialText;
      key2 = key;
      break;
    case 65:
      // A device: its number and its workstation.
      if (tilde != std::string::npos) {
        key1 = key.substr(0, tilde);
        key2 = key.substr(tilde + 1);
      }
      break;
    case listkind::TranEdit:
      if (tilde != std::string::npos) {
        key1 = key.substr(0, tilde);
        key2 = key.substr(tilde + 1);
      }
      // The four transaction tables are the kinds 30 to 33, so index 2 opens 32.
      table = 30 + m_nTranTable;
      if (m_nTranTable == 4) {
        table = listkind::TranEdit;
        std::string number;
        if (NumberText(key1, number)) {
          std::string filter = formatText("[TRANNUM] = %s", number);
          std::string multiple;
          if (!key2.empty() && NumberText(key2, multiple)) filter += formatText(" And [MULTIPLE] = %s", multiple);
          // The combined list does not say which table a row came from, so each is searched for
          // the number. The first hit ends the loop through its condition; without a hit the kind
          // stays TranEdit.
          for (int t = 30; t <= 33 && table == listkind::TranEdit; ++t) {
            CTblData rec(StationGlobals().pDatabase, GetTableName(t));
            rec.Init(t);
            CIdRecordset rs(*StationGlobals().pDatabase, rec);
            rs.SetFilter(filter);
            try {
              rs.Open(GetTableName(t));
              if (!rs.IsEOF()) table = t;
            } catch (const platform::dao::DaoError& e) {
              StationReportDaoError(e, "Tran", false);
              break;
            }
          }
        }
      }
      break;
    case listkind::InProcess:
      if (SysSettings().byMrec != 2 && tilde != std::string::npos) {
        key1 = key.substr(0, tilde);
        key2 = key.substr(tilde + 1);
      }
      break;
    default: break;
  }
  std::uint8_t devId = 0, wkstn = 0;
  if (m_nKind == 65) {
    // A part that is empty or does not start with a number becomes 0.
    devId = static_cast<std::uint8_t>(std::atoi(key1.c_str()));
    wkstn = static_cast<std::uint8_t>(std::atoi(key2.c_str()));
  }
  // The form and the splitter are hidden, not destroyed, so OnEditClosed can show them again with
  // their contents.
  if (form) form->ShowForm(false);
  if (m_pSplitter) m_pSplitter->show(false);
  ClearList(2);
  m_pEditWnd = new CMaintEditWindow(clientRect(), m_strTitle, this, this, table, devId, wkstn, key1, key2, key,
                                    m_nAddRight);
  // The window may already be gone when its constructor returns, so it is brought forward only
  // while alive. The pointer is kept either way until OnEditClosed gives it up.
  if (m_pEditWnd->alive()) m_pEditWnd->bringToTop();
}

void CGenMaintWindow::OnEditClosed() {
  if (m_pEditWnd) {
    // Sent from the edit window's own handler: it goes once that has returned.
    std::exchange(m_pEditWnd, nullptr)->deleteLater();
  }
  if (CDspList* form = GetForm()) {
    form->ShowForm(true);
    form->SetFocus("ID");
  }
  if (m_pSplitter) m_pSplitter->show(true);
  // The edit window may have changed or removed rows, and the list was cleared when it opened.
  RefillList();
  if (CMsgStatusBar* bar = StationStatusBar()) bar->SetPaneActive(7, true);
  UpdateWeightPane();
}

// ---- pages, language

void CGenMaintWindow::OnNextPage() {
  ClearList(1);
  // Pages without columns are skipped and the count wraps: from page 3 it tries 4, 0, 1, 2 and at
  // last 3 itself, so a single page stays current.
  for (int step = 1; step <= 5; ++step) {
    const int p = (m_nCurPage + step) % 5;
    if (m_pages[p]) {
      m_nCurPage = p;
      break;
    }
  }
  if (m_pSplitter) {
    // The width is kept in ten-thousandths of the client width: 2500 of 1024 gives 256. Zero means
    // that the list takes the full width.
    const int share = m_splitWidth[m_nCurPage];
    const int width = share > 0 ? clientRect().width() * share / 10000 : clientRect().width();
    m_pSplitter->setColumnWidth(0, std::max(20, width));
    m_pSplitter->recalcLayout();
  }
  RefillList();
  UpdateWeightPane();
  if (m_pEditWnd) m_pEditWnd->send(win::WM_COMMAND, listcmd::NextPage);
}

void CGenMaintWindow::OnLanguage() {
  CDspList* form = GetForm();
  if (!form) return;
  // Typed values are taken from the controls before these are destroyed; RefreshChanged shows them
  // again in the rebuilt form.
  form->ReadChanged();
  form->SetLocked(true);
  ClearList(0);
  for (auto& b : m_buttons) b.reset();
  m_nButtonCount = 0;
  if (m_pSplitter) {
    // The list and the media pane live in the splitter, so the pointers to them are dropped before
    // it is destroyed.
    m_pListCtrl = nullptr;
    m_pMediaPane = nullptr;
    std::exchange(m_pSplitter, nullptr)->destroy();
  }
  SetDspList(nullptr);
  InitDsp();
  if (CDspList* rebuilt = GetForm()) {
    rebuilt->RefreshChanged();
    // While an edit window is open it covers the list side, so the new form stays hidden until
    // OnEditClosed.
    if (m_pEditWnd) rebuilt->ShowForm(false);
  }
}

// ---- the layout saved into LST

void CGenMaintWindow::SaveLayout(bool withDefault) {
  CItemInfo* page = m_pages[m_nCurPage].get();
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (!page || !m_pListCtrl || !db || !db->isOpen() || m_nKind == listkind::Printers) return;
  const int clientWidth = std::max(1, clientRect().width());
  const bool media = StationConfig().bMediaPlayer;
  win::Window* pane = m_pSplitter ? m_pSplitter->pane(0, 0) : nullptr;
  // Multiplied before dividing, in 64 bits, so the fraction is kept without overflow: 256 of 1024
  // gives 2500.
  const int share = pane ? static_cast<int>(static_cast<long long>(pane->rect().width()) * 10000 / clientWidth) : 0;
  const bool sortChanged = m_pListCtrl->sortColumn != page->sortColumn && m_pListCtrl->sortColumn >= 0;
  const bool paneChanged = media && share != m_splitWidth[m_nCurPage];
  std::vector<int> widthChanged;
  // A first column whose stored width is below 40 is left out, so a difference there does not
  // count as a change.
  for (int c = 0; c < page->count && c < m_pListCtrl->columnCount(); ++c)
    if (m_pListCtrl->column(c).width != page->widths[c] && !(c == 0 && page->widths[c] < 40)) widthChanged.push_back(c);
  const bool defaultToSave = withDefault && m_nDefaultPage != m_nCurPage;
  if (!sortChanged && !paneChanged && widthChanged.empty() && !defaultToSave) return;

  CTblData lst(db, "LST");
  lst.Init(71);
  CIdRecordset rs(*db, lst);
  // The recordset is limited to this window's kind, so the searches below need to name just
  // language, page and row.
  rs.SetFilter(formatText("[TBL] = %d", m_nKind));
  if (!rs.OpenReported({}, "LST")) return;
  const int lang = CurrentLanguage();
  // Edits the page's header row, or adds it.
  const auto header = [&](int p, auto&& set) {
    if (rs.FindFirst(formatText("[LANG] = %d And [LST] = %d And [CNT] = 0", lang, p))) {
      // A row 0 that does not carry "X" is not a header, so it is left alone and no second one is
      // added.
      if (lst.GetStr("FLD") != "X") return;
      rs.Edit();
      set();
      rs.Update();
      return;
    }
    rs.AddNew();
    // Empties the record first, so values of the row read last do not slip into the new one.
    lst.ClearStored();
    lst.SetLong("LANG", lang);
    lst.SetLong("TBL", m_nKind);
    lst.SetByte("LST", static_cast<std::uint8_t>(p));
    lst.SetByte("CNT", 0);
    lst.SetStr("FLD", "X");
    // An unsorted page has column -1, which is stored as 0. The caller's set runs after these
    // defaults and can replace them.
    lst.SetLong("STR", m_pages[p] ? std::max(0, m_pages[p]->sortColumn) : 0);
    lst.SetLong("LEN", m_splitWidth[p]);
    set();
    rs.Update();
  };
  try {
    if (sortChanged || paneChanged) {
      // The remembered values are updated before header runs, because both its new-row defaults
      // and the callback read them.
      if (media) m_splitWidth[m_nCurPage] = share;
      page->sortColumn = m_pListCtrl->sortColumn;
      header(m_nCurPage, [&] {
        lst.SetLong("STR", page->sortColumn);
        lst.SetLong("LEN", m_splitWidth[m_nCurPage]);
      });
    }
    for (int c : widthChanged) {
      page->widths[c] = m_pListCtrl->column(c).width;
      // A column without a row of its own in this language is not added; its new width then lasts
      // only in memory.
      if (rs.FindFirst(formatText("[LANG] = %d And [LST] = %d And [FLD] = '%s'", lang, m_nCurPage,
                                  SqlQuote(page->names[c])))) {
        rs.Edit();
        lst.SetLong("LEN", page->widths[c]);
        rs.Update();
      }
    }
    if (defaultToSave) {
      // The flag is written for each page that has columns, not just the new default, so the old
      // default's flag is cleared in the same pass.
      for (int p = 0; p < 5; ++p) {
        if (!m_pages[p]) continue;  // no header rows for pages without columns
        const std::uint8_t flag = p == m_nCurPage ? 1 : 0;
        header(p, [&] { lst.SetByte("FLG", flag); });
      }
      // Set after the headers are written: if one fails, the old default is kept and the next save
      // tries again.
      m_nDefaultPage = m_nCurPage;
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "LST", false);
  }
}
