/*
 * Keeps one calculation in three texts: the stored one read from the row, the shown one made from
 * it, and the converted body taken from the edit box. Load fills the first two; CheckIfEndIf fills
 * the third, so it has to run before Write, which stores that body. Saving and closing both go
 * through the same steps: compare the box with the shown text, check and convert it, then compare
 * the bodies. Only a body that really differs reaches the database or raises the question on
 * closing.
 */
#include "formatter/lists/CalcWnd.h"

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/text/CaptionRefs.h"
#include "common/values/DateTime.h"
#include "formatter/FormFrame.h"
#include "formatter/lists/CalcText.h"
#include "formatter/lists/EditorRows.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {
constexpr int kCalcTable = 72;
constexpr int kCalcIdentity = 99003;
constexpr int kMsgSave = 9960, kMsgSaveHelp = 9961;
constexpr unsigned kYesNoCancel = 0x03;
}  // namespace

CCalcWnd* CCalcWnd::Make(CFormFrame& frame, const win::Rect& rect, int identity) {
  return MakeEditor<CCalcWnd>(frame, rect, identity, "CalcEdit", "CalcEdit");
}

// The constructor first takes the frame's last choice; the given values must replace it before
// CreateEditor, because OnCreate builds the title and reads the row from them.
CCalcWnd* CCalcWnd::Make(CFormFrame& frame, const win::Rect& rect, const std::string& id,
                         const std::string& description) {
  auto* w = new CCalcWnd(&frame, kCalcIdentity);
  w->m_strId = id;
  w->m_strDesc = description;
  if (w->CreateEditor(rect, "CalcEdit", "CalcEdit")) return w;
  delete w;
  return nullptr;
}

CCalcWnd::CCalcWnd(CFormFrame* pFrame, int identity) : CFmtEditor(pFrame, identity, kMsgSave, kMsgSaveHelp) {
  if (pFrame) {
    m_strId = pFrame->LastChoice().key;
    m_strDesc = pFrame->LastChoice().caption;
  }
  win::MessageMap<CCalcWnd>(this)
      .on(win::WM_CREATE, &CCalcWnd::OnCreate)
      .on(win::WM_SIZE, &CCalcWnd::OnSize)
      .control(win::EN_CHANGE, kEditId, &CCalcWnd::OnEditChange);
}

// The window is destroyed here, while the edit box and the other members its handlers use still
// exist.
CCalcWnd::~CCalcWnd() { destroy(); }

win::LResult CCalcWnd::OnCreate(win::Message&) {
  CStationCaptionTexts texts;
  m_strDesc = ExpandCaptionRefs(m_strDesc, true, texts);
  SetFrameTitle(formatText("Customize Caculation [%s - %s]", m_strId, m_strDesc));
  m_pRecord = std::make_unique<CTblData>(StationGlobals().pDatabase, "CALC");
  if (StationGlobals().pDatabase && StationGlobals().pDatabase->isOpen()) m_pRecord->Init(kCalcTable);
  const win::Rect c = clientRect();
  m_edit.create(this, kEditId, win::Rect{0, 0, c.width(), c.height()},
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_HSCROLL | win::WS_VSCROLL |
                    win::ES_MULTILINE | win::ES_WANTRETURN | win::ES_AUTOVSCROLL | win::ES_AUTOHSCROLL);
  m_edit.setFont(win::Font::fixedPitch());
  Load();
  setFocus();
  return 0;
}

win::LResult CCalcWnd::OnSize(win::Message&) {
  const win::Rect c = clientRect();
  if (m_edit.alive()) m_edit.move(win::Rect{0, 0, c.width(), c.height()});
  return 0;
}

// The flag keeps FormatCalc's own filling of the box from counting as an edit by the user.
void CCalcWnd::OnEditChange() {
  if (!m_bFilling) SetModified();
}

std::unique_ptr<CIdRecordset> CCalcWnd::OpenRow() {
  return OpenEditorRows(*m_pRecord, "ID = '" + SqlQuote(m_strId) + "'", {}, "CALC");
}

// A missing row is no failure: on opening, the stored and shown texts stay empty, and the first
// save adds the row.
bool CCalcWnd::Load() {
  auto rs = OpenRow();
  if (!rs) return false;
  if (!rs->IsEOF()) {
    m_strStored = m_pRecord->GetStr("CALC");
    FormatCalc();
  }
  return true;
}

void CCalcWnd::FormatCalc() {
  m_strShown = calctext::FormatCalc(m_strStored);
  m_bFilling = true;
  m_edit.setText(m_strShown);
  m_bFilling = false;
}

// The body without its name head: ">TAX?A#1" has a head of 5 characters and gives "A#1"; a text
// without a head is returned whole.
std::string CCalcWnd::StoredBody() const { return m_strStored.substr(calctext::HeadLength(m_strStored)); }

// Compares texts instead of asking for the modified mark, so an edit that was typed and taken back
// needs no save.
bool CCalcWnd::CanSave() const { return m_edit.text() != m_strShown; }

// m_strBody is replaced even when the check fails, so callers may use it only after a true result.
bool CCalcWnd::CheckIfEndIf() {
  calctext::Conversion r = calctext::ConvertCalc(m_edit.text());
  m_strBody = std::move(r.body);
  for (const std::string& error : r.errors) StationMessage(error, kProductName, msgbox::Ok | msgbox::IconExclamation);
  return r.ok;
}

bool CCalcWnd::Save() {
  if (!CanSave()) return true;
  if (!CheckIfEndIf()) return false;
  if (StoredBody() == m_strBody) {
    // Only case, blanks or layout changed: nothing to store.
    FormatCalc();
    ClearModified();
    return true;
  }
  if (!Write()) return false;  // the text and the mark stay as they are
  // Reading the row again brings the stored and shown texts in line with the box, so CanSave is
  // false until the next edit.
  Load();
  ClearModified();
  return true;
}

bool CCalcWnd::Write() {
  auto rows = OpenRow();
  if (!rows) return false;
  CIdRecordset& rs = *rows;
  ISysLogWriter* log = StationGlobals().pSysLog;
  if (log) log->OpenSets();
  // Decides between edit and add. The head of an existing row is taken over unchanged, since the
  // user never sees it; a new calculation TAX with the body "A#1" is stored as ">TAX?A#1".
  const bool found = !rs.IsEOF();
  // A calculation without a row gets one, headed by its name so that the
  // engine finds it.
  const std::string head = found ? m_strStored.substr(0, calctext::HeadLength(m_strStored)) : ">" + m_strId + "?";
  const bool done = SaveTransaction(*StationGlobals().pDatabase, "DSP FMT", [&] {
    if (found) {
      rs.Edit();
    } else {
      rs.AddNew();
      m_pRecord->ClearAll(1);
      m_pRecord->SetStr("ID", m_strId);
    }
    m_pRecord->SetStr("CALC", head + m_strBody);
    m_pRecord->SetTime("LASTMOD", CDateTime::GetCurrentTime());
    rs.Update();
    if (log) log->WriteTran(formevent::Modified, false, m_strId);
    return true;
  });
  rs.Close();
  if (log) log->CloseSets();
  return done;
}

// Returns 0 to let the window close and 2 to keep it open. A structure fault gives 2 before the
// question is put, as there is no body to save yet.
int CCalcWnd::CanClose() {
  if (!CanSave()) return 0;
  if (!CheckIfEndIf()) return 2;
  if (StoredBody() == m_strBody) return 0;
  const int answer = StationLangMessageOver(this, kMsgSave, kMsgSaveHelp, kYesNoCancel | msgbox::IconQuestion);
  if (answer == msgbox::IdCancel) return 2;
  // A save that fails keeps the editor and its text.
  if (answer == msgbox::IdYes && !Save()) return 2;
  return 0;
}

bool CCalcWnd::preTranslate(win::Message& m) {
  const int vk = static_cast<int>(m.wParam);
  if (m.id == win::WM_SYSKEYDOWN || m.id == win::WM_SYSKEYUP) return false;  // F10, Alt: the frame's
  if (m.id == win::WM_KEYDOWN || m.id == win::WM_KEYUP) {
    // The command is posted on the key going down only; the key going up is swallowed as well, so
    // that Escape never reaches the edit box.
    if (vk == win::VK_ESCAPE) {
      if (m.id == win::WM_KEYDOWN) post(win::WM_COMMAND, kEscCommand, 0);
      return true;
    }
    // F2-F12 go to the frame's accelerators; every other key to the text.
    return false;
  }
  return false;
}
