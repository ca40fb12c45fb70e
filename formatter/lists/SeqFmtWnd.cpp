/*
 * Edits the steps of one stored sequence as rows of a text list. Creating the window opens the
 * record, builds the list and loads the steps into m_items; from then on edits change only that
 * vector, through the hooks the base class calls. Save writes the whole vector back in place of
 * the stored rows, and CanClose asks first when there are changes. A step's number is its
 * position, so it is set anew at each refill and each write.
 */
#include "formatter/lists/SeqFmtWnd.h"

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/text/CaptionRefs.h"
#include "formatter/FormFrame.h"
#include "formatter/lists/EditorRows.h"
#include "formatter/lists/SeqItemDlg.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {
constexpr int kSeqTable = 74;
constexpr int kMsgSave = 8600, kMsgSaveHelp = 8601;
constexpr unsigned kYesNoCancel = 0x03;
// The column titles stand over the fields of ItemLine's format, so widths have to change in both:
// Cond starts at column 4, after a three-digit number and a blank.
constexpr const char* kHeading = " ID Cond                      Field      Label                      Tbl Flag";
}  // namespace

CSeqFmtWnd* CSeqFmtWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  return MakeEditor<CSeqFmtWnd>(frame, rect, identity, "SEQFMT", "Seq Fmt");
}

CSeqFmtWnd::CSeqFmtWnd(CFormFrame* pFrame, int identity)
    : CRowListEditor(pFrame, identity, kMsgSave, kMsgSaveHelp),
      m_nId(identity == formcmd::SeqTran ? 0 : 1),
      m_strCaption(identity == formcmd::SeqTran ? "Display Sequence" : "Terminal Sequence") {
  m_bSelectFirst = true;
  win::MessageMap<CSeqFmtWnd>(this)
      .on(win::WM_CREATE, &CSeqFmtWnd::OnCreate)
      .on(win::WM_PAINT, &CSeqFmtWnd::OnPaint)
      .on(win::WM_SIZE, &CSeqFmtWnd::OnSize);
}

// The window goes here, while the members its handlers use still exist; the base destructor runs
// after they are gone.
CSeqFmtWnd::~CSeqFmtWnd() { destroy(); }

win::LResult CSeqFmtWnd::OnCreate(win::Message&) {
  CStationCaptionTexts texts;
  m_strCaption = ExpandCaptionRefs(m_strCaption, true, texts);
  SetFrameTitle(formatText("Formatter  Sequential Process [%d - %s]", m_nId, m_strCaption));
  dao::Database* db = StationGlobals().pDatabase;
  // The record and the list both have to exist before Load, which reads through the one and fills
  // the other.
  m_pRecord = std::make_unique<CTblData>(db, "SEQ");
  if (db && db->isOpen()) m_pRecord->Init(kSeqTable);
  CreateList();
  Load();
  m_list.setFocus();
  return 0;
}

win::LResult CSeqFmtWnd::OnSize(win::Message&) {
  PlaceList();
  return 0;
}

win::LResult CSeqFmtWnd::OnPaint(win::Message&) {
  PaintHeading(kHeading);
  return 0;
}

std::string CSeqFmtWnd::ItemLine(const CSeqItem& item) {
  // The precision cuts as well as the width pads: a condition of 200 characters shows its first
  // 25, and the columns stay in line.
  return formatText("%3d %-25.25s %-10.10s %-25.25s %4d  %3d", item.num, item.cond, item.fld, item.lbl, item.tbl,
                    static_cast<int>(item.flg));
}

std::string CSeqFmtWnd::Line(int i) {
  CSeqItem& item = m_items[static_cast<std::size_t>(i)];
  // Numbering happens while the line is built: steps stored as 2, 5 and 9 appear as 1, 2 and 3
  // once the list is filled.
  item.num = i + 1;
  return ItemLine(item);
}

bool CSeqFmtWnd::Load() {
  m_items.clear();
  m_nCurrent = -1;
  if (auto rs = OpenEditorRows(*m_pRecord, formatText("[ID] = %d", m_nId), "[NUM]", "SEQ")) {
    try {
      for (; !rs->IsEOF(); rs->MoveNext())
        m_items.push_back(CSeqItem{m_pRecord->GetByte("NUM"), m_pRecord->GetStr("COND"), m_pRecord->GetStr("FLD"),
                                   m_pRecord->GetStr("LBL"), m_pRecord->GetLong("TBL"), m_pRecord->GetByte("FLG")});
    } catch (const dao::DaoError& e) {
      StationReportDaoError(e, "SEQ", false);
    }
  }
  // The current row is set before the refill, which hands it to the list as the selection.
  if (!m_items.empty()) m_nCurrent = 0;
  RefillList();
  return true;
}

bool CSeqFmtWnd::EditAt(int i) {
  // The dialog writes into this copy, so a cancelled dialog leaves the row as it was. OK counts as
  // a change even when every box kept its text.
  CSeqItem copy = m_items[static_cast<std::size_t>(i)];
  CSeqItemDlg dlg(copy);
  if (dlg.Run(this) != win::IDOK) return false;
  m_items[static_cast<std::size_t>(i)] = std::move(copy);
  return true;
}

bool CSeqFmtWnd::InsertAt(int at) {
  // The new step starts with lookup -1, which the dialog shows as "default", and action code 0. It
  // shows ID 0 until the refill numbers it.
  CSeqItem item{0, "", "\"Insert Field\"", "", -1, 0};
  CSeqItemDlg dlg(item);
  if (dlg.Run(this) != win::IDOK) return false;
  // A position equal to the row count appends the step.
  m_items.insert(m_items.begin() + at, std::move(item));
  return true;
}

bool CSeqFmtWnd::Write() {
  // A sequence without steps is not stored: the stored one stays.
  if (m_items.empty()) {
    StationMessage("The sequence has no step and was not saved", kProductName, msgbox::Ok | msgbox::IconExclamation);
    return false;
  }
  auto rows = OpenEditorRows(*m_pRecord, formatText("[ID] = %d", m_nId), {}, "SEQ");
  if (!rows) return false;
  CIdRecordset& rs = *rows;
  const bool done = SaveTransaction(*StationGlobals().pDatabase, "LST FMT", [&] {
    // The stored rows are all deleted and written again, so removed, moved and inserted steps need
    // no matching with old rows. A deleted row stays the current one until MoveNext leaves it.
    for (; !rs.IsEOF(); rs.MoveNext()) rs.Delete();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
      const CSeqItem& item = m_items[i];
      rs.AddNew();
      m_pRecord->ClearAll(1);
      m_pRecord->SetLong("ID", m_nId);
      // NUM comes from the position and not from item.num: the third step is stored as 3, which is
      // the order Load reads by.
      m_pRecord->SetByte("NUM", static_cast<std::uint8_t>(i + 1));
      m_pRecord->SetStr("COND", item.cond);
      m_pRecord->SetStr("FLD", item.fld);
      m_pRecord->SetStr("LBL", item.lbl);
      m_pRecord->SetLong("TBL", item.tbl);
      m_pRecord->SetByte("FLG", item.flg);
      rs.Update();
    }
    return true;
  });
  rs.Close();
  return done;
}

bool CSeqFmtWnd::Save() {
  // No change counts as success, so a caller can go on without a write.
  if (!IsModified()) return true;
  if (!Write()) return false;  // the steps and the mark stay
  ClearModified();
  return true;
}

int CSeqFmtWnd::CanClose() {
  if (!IsModified()) return 0;
  // No falls through to 0 and drops the changes; Cancel gives 2. With all steps deleted, Yes gives
  // 2 as well, because Write refuses an empty sequence.
  const int answer = StationLangMessageOver(this, kMsgSave, kMsgSaveHelp, kYesNoCancel | msgbox::IconQuestion);
  if (answer == msgbox::IdCancel) return 2;
  // A write that failed or stored nothing keeps the editor and its changes.
  if (answer == msgbox::IdYes && !Save()) return 2;
  return 0;
}
