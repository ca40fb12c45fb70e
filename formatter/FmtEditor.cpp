/*
 * Gives the formatter's editors their window, title mark, close question and transactional write.
 * An edit calls SetModified, CanClose offers to save through the editor's own Write, and the
 * result of Write decides whether the editor may go. The marked title is the frame's, so a new
 * caption set with SetFrameTitle comes without the mark.
 */
#include "formatter/FmtEditor.h"

#include "common/core/Station.h"
#include "common/station/StationServices.h"
#include "formatter/FormFrame.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Workspace.h"
#include "platform/dao/Recordset.h"
#include "common/records/IdRecordset.h"
#include "weighing/output/OutputTran.h"

namespace win = platform::win;
namespace dao = platform::dao;

namespace {
constexpr int kMsgCreateWindow = 180;
constexpr unsigned kYesNoCancel = 0x03;
}  // namespace

CFmtEditor::CFmtEditor(CFormFrame* pFrame, int identity, int closeText, int closeHelp)
    : m_pFrame(pFrame), m_nIdentity(identity), m_nCloseText(closeText), m_nCloseHelp(closeHelp) {
  win::MessageMap<CFmtEditor>(this).on(win::WM_CLOSE, &CFmtEditor::OnClose);
}

CFmtEditor::~CFmtEditor() { destroy(); }

std::string CFmtEditor::TitleStation() {
  const std::string& station = StationServices().GetStationName();
  return station.empty() ? std::string(kProductName) : station;
}

bool CFmtEditor::CreateEditor(const win::Rect& rect, const std::string& name, const std::string& shortName) {
  // The window starts a fifth of the way down: a rect from 0 to 700 gets a top of 140. The frame's
  // LayOut later moves it to its final place.
  const win::Rect at{rect.left, rect.top + rect.height() / 5, rect.right, rect.bottom};
  if (!create(name, name, win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN | win::WS_CLIPSIBLINGS, at,
              m_pFrame, kEditorChildId)) {
    StationLangMessage(kMsgCreateWindow, msgbox::IconExclamation, {shortName});
    return false;
  }
  return true;
}

void CFmtEditor::SetFrameTitle(const std::string& caption) {
  if (m_pFrame) m_pFrame->setText(TitleStation() + "  " + caption);
}

void CFmtEditor::MeasureFixedFont(int& charWidth, int& lineHeight) {
  auto dc = getDC();
  if (!dc) return;
  dc->selectFont(win::Font::fixedPitch());
  const win::TextMetrics tm = dc->textMetrics();
  if (tm.aveCharWidth > 0) charWidth = tm.aveCharWidth;
  if (tm.height > 0) lineHeight = tm.height + tm.externalLeading;
}

bool CFmtEditor::OpenNewestTran(COutputTranUtl& tran, CFormFrame* pFrame) {
  // The first failing step ends it with false, before the print stamp is set. CloseNewestTran
  // closes the sets and clears the stamp in either case.
  if (!tran.OpenSets("", "[TRANNUM], [MULTIPLE]") || !tran.m_pTranSet || tran.m_pTranSet->IsEOF() ||
      !tran.FindTran("", "", false))
    return false;
  tran.ReadRelated(true);
  if (pFrame) COutputTranUtl::SetPrintStamp(pFrame->OperatorId(), pFrame->OperatorName(), true);
  return true;
}

void CFmtEditor::CloseNewestTran(COutputTranUtl& tran) {
  tran.CloseSets();
  COutputTranUtl::SetPrintStamp("", "", false);
}

void CFmtEditor::SetModified() {
  // Only the first change adds the mark, so it stands in the title once.
  if (m_bModified) return;
  m_bModified = true;
  if (m_pFrame) m_pFrame->setText(m_pFrame->text() + std::string(kModifiedMark));
}

void CFmtEditor::ClearModified() {
  m_bModified = false;
  if (!m_pFrame) return;
  const std::string& title = m_pFrame->text();
  // The title may have been set anew since the mark was added, so it is cut only where the mark is
  // really there.
  if (title.ends_with(kModifiedMark)) m_pFrame->setText(title.substr(0, title.size() - kModifiedMark.size()));
}

int CFmtEditor::CanClose() {
  // Taken before the flag is tested, so that a value still in a control can count as a change.
  TakeFormValues();
  if (!m_bModified) return 0;
  const int answer =
      StationLangMessageOver(this, m_nCloseText, m_nCloseHelp, kYesNoCancel | msgbox::IconQuestion);
  if (answer == msgbox::IdCancel) return 2;
  // A write that did not go through keeps the editor and its changes.
  if (answer == msgbox::IdYes && !Write()) return 2;
  return 0;
}

bool CFmtEditor::SaveTransaction(dao::Database& db, std::string_view context, const std::function<bool()>& body) {
  dao::Workspace& ws = db.workspace();
  bool begun = false;
  try {
    ws.beginTrans();
    begun = true;
    if (!body()) {
      ws.rollback();
      return false;
    }
    ws.commitTrans();
    return true;
  } catch (const dao::DaoError& e) {
    // A failed beginTrans leaves nothing to roll back. An error of the rollback itself is
    // swallowed, so that the first error is the one reported.
    if (begun && ws.inTransaction()) {
      try {
        ws.rollback();
      } catch (const dao::DaoError&) {
      }
    }
    StationReportDaoError(e, context, false);
    return false;
  }
}

win::LResult CFmtEditor::OnClose(win::Message&) {
  // A close sent to the editor asks first; Cancel keeps it and its changes.
  if (CanClose() == 2) return 0;
  destroy();
  return 0;
}
