/*
 * Writes audit events as log rows and, for chosen events, as outbox rows meant for other stations.
 * Both paths fill the same two records and differ in how they save: one saves each row by itself,
 * the other adds it through open recordsets within the caller's transaction. The record fields and
 * the current time are shared state, so a row must be filled and saved before the next one begins.
 */
#include "common/station/SysLog.h"

#include <string>

#include "common/records/IdRecordset.h"
#include "platform/dao/Database.h"
#include "common/station/SysSettings.h"
#include "common/records/TblData.h"

namespace {

constexpr int kSysLogTableId = 75;
constexpr int kOutboxTableId = 78;

// Clears a flag when the scope ends, however it ends.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  // The flag is set to false, not to its earlier value, so scopes on one flag must not nest; Write
  // tests the flag before making one.
  ~FlagScope() { m_flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& m_flag;
};

// Starts a row, commits the record's new values into it and writes it.
void AddRow(CIdRecordset& set, CTblData& record) {
  // The new row has to be started before the record's values are committed into it, and Update
  // then stores it. The caller fills the record beforehand.
  set.AddNew();
  std::string none;
  record.CommitChanges(none, true);
  set.Update();
}

}  // namespace

CSysLog::CSysLog(platform::dao::Database* pDatabase, std::uint8_t byWorkstation)
    : m_pDatabase(pDatabase), m_pLog(std::make_unique<CTblData>(pDatabase, "SYSLOG")), m_byWorkstation(byWorkstation) {
  m_pLog->Init(kSysLogTableId);
}

CSysLog::~CSysLog() {
  // Recordsets before the records they are bound to.
  m_pLogSet.reset();
  m_pSlSndSet.reset();
}

void CSysLog::SendLog() {
  // An outbox that exists is kept, so calling this again has no effect.
  if (SysSettings().lSlSnd == 0 || m_pSlSnd) return;
  m_pSlSnd = std::make_unique<CTblData>(m_pDatabase, "SLSND");
  m_pSlSnd->Init(kOutboxTableId);
}

bool CSysLog::Queued(int event) const {
  return m_pSlSnd && m_bOutboxOn &&
         (event == sysevent::RecordsDeleted || event == sysevent::RecordEdited || event == sysevent::RecordAdded);
}

void CSysLog::FillLog(int event, bool ntep, std::string_view text) {
  // The time is taken once and reused by FillOutbox, which gives a log row and its outbox row the
  // same TIME. FillLog must therefore run first.
  m_now = CDateTime::GetCurrentTime();
  m_pLog->SetStrNew("DESC", text);
  m_pLog->SetByteNew("WKSTN", m_byWorkstation);
  m_pLog->SetLongNew("EVENT", event);
  m_pLog->SetBoolNew("NTEP", ntep);
  m_pLog->SetStrNew("CHKCODE", "CHKCODE");
  m_pLog->SetTimeNew("TIME", m_now);
}

void CSysLog::FillOutbox(int event, std::string_view text) {
  m_pSlSnd->SetTimeNew("TIME", m_now);
  m_pSlSnd->SetLongNew("EVENT", event);
  m_pSlSnd->SetStrNew("DESC", text);
  m_pSlSnd->SetLongNew("SNDTO", SysSettings().lSlSnd);
}

void CSysLog::Notify() {
  const CSysSettings& s = SysSettings();
  if (s.pRecord && s.pRecord->GetBool("MM")) return;
  if (m_notify) m_notify();
}

void CSysLog::Write(int event, bool ntep, std::string_view text) {
  // A failing row is reported through the error report, which logs the
  // error as a row of its own: that row is not written.
  if (!m_pLog || m_bWriting) return;
  FlagScope writing(m_bWriting);
  FillLog(event, ntep, text);
  std::string none;
  m_pLog->AddNew(nullptr, none, false);
  // The result of the log save is not consulted: a queued event still gets its outbox row when the
  // log row could not be saved.
  if (!Queued(event)) return;
  FillOutbox(event, text);
  none.clear();
  // The notice is sent only for a saved row, so the update program is not called for nothing.
  if (m_pSlSnd->AddNew(nullptr, none, false)) Notify();
}

bool CSysLog::OpenSets() {
  if (m_pLogSet) return false;
  if (!m_pDatabase || !m_pLog) return false;
  // Both sets are opened as locals and moved into the members only when all have succeeded. If the
  // second Open throws, the members stay empty and a later call can start again.
  auto logSet = std::make_unique<CIdRecordset>(*m_pDatabase, *m_pLog);
  logSet->Open({}, true);
  std::unique_ptr<CIdRecordset> outSet;
  if (m_pSlSnd) {
    outSet = std::make_unique<CIdRecordset>(*m_pDatabase, *m_pSlSnd);
    outSet->Open({}, true);
  }
  m_pLogSet = std::move(logSet);
  m_pSlSndSet = std::move(outSet);
  m_bNoticePending = false;
  return true;
}

void CSysLog::WriteTran(int event, bool ntep, std::string_view text) {
  if (!m_pLog) return;
  // True only when this call opened the sets. Sets opened by the caller are left open for its
  // further rows, and closing them stays the caller's task.
  const bool openedHere = OpenSets();
  try {
    FillLog(event, ntep, text);
    AddRow(*m_pLogSet, *m_pLog);
    if (Queued(event) && m_pSlSndSet) {
      FillOutbox(event, text);
      AddRow(*m_pSlSndSet, *m_pSlSnd);
      // Set after the row is added, so a failed add does not itself ask for a notice.
      m_bNoticePending = true;
    }
  } catch (...) {
    if (openedHere) CloseSets();
    throw;
  }
  if (openedHere) CloseSets();
}

void CSysLog::CloseSets() {
  if (m_pLogSet) m_pLogSet->Close();
  if (m_pSlSndSet) m_pSlSndSet->Close();
  m_pLogSet.reset();
  m_pSlSndSet.reset();
  if (m_bNoticePending) {
    // Cleared before the notice goes out, so a second CloseSets does not repeat it.
    m_bNoticePending = false;
    Notify();
  }
}
