/*
 * Decides when the daily posting and a backup are due, asks the operator, and starts the update
 * program with command items. The ACCUM row carries the state from one check to the next: LASTPOST
 * and LASTBU hold the last runs and BUEXT a count that puts the reminder off. OnCheckBackup reads
 * these fields, and the notices of a finished backup set LASTBU and clear BUEXT, so the reminder
 * period starts again. A restore may first swap the database file for a clean one, undoing its
 * moves when a step fails, and then hands over to the update program.
 */
#include "station/windows/Backup.h"

#include <filesystem>

#include "common/core/Station.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/ui/QetWnd.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Server.h"
#include "platform/sys/Files.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Format.h"
#include "platform/win/Dialog.h"
#include "station/windows/EntryDialogs.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

constexpr int kMsgBackupDone = 7200, kHelpBackupDone = 7201;
constexpr int kMsgBackup2Done = 7202, kHelpBackup2Done = 7203;
constexpr int kMsgCdCopy = 7204, kHelpCdCopy = 7205;
constexpr int kMsgReminder = 7210, kHelpReminder = 7211;
constexpr int kMsgNoBackup = 7212, kHelpNoBackup = 7213;
constexpr int kMsgRestore = 7300, kHelpRestore = 7301;
constexpr int kMsgCleanFirst = 7304, kHelpCleanFirst = 7305;
constexpr int kMsgRestoreRight = 7306, kHelpRestoreRight = 7307;
constexpr int kMsgRestoreFailed = 11050, kHelpRestoreFailed = 11051;
constexpr int kMsgCleanOnServer = 10505, kHelpCleanOnServer = 10506;
constexpr int kEventRestoreFailed = 10050;
constexpr int kUpdateProgram = 4;
// Number of checks without any recorded backup before the operator is asked. BUEXT does the
// counting.
constexpr int kNoBackupQuestionAfter = 80;

// A date field that was never filled can come back as the empty value or as zero, so both count as
// no date.
bool ValidDate(const CDateTime& d) { return d.IsValid() && !(d == EmptyDateTime()) && d.GetValue() != 0.0; }

int Ask(win::Window* owner, int id, int help, std::vector<platform::sys::FormatArg> args = {}) {
  return StationLangMessageOver(owner, id, help, msgbox::YesNo | msgbox::IconQuestion, args);
}

// The accumulator row, read and written by its key.
struct AccumRow {
  explicit AccumRow(platform::dao::Database* db) : row(db, "ACCUM") {
    row.Init(50);
    loaded = row.Load("");
    // The filter is built from the key of the loaded row, so Save writes back to that same row.
    filter = formatText("[KEY] = '%s'", SqlQuote(row.GetStr("KEY")));
  }
  // Does nothing when the row was not loaded, so callers can set fields and save without checking
  // first.
  void Save() {
    if (!loaded) return;
    std::string change;
    row.Update(filter, nullptr, change, false);
  }
  CTblData row;
  bool loaded;
  std::string filter;
};

// A missing settings record or field reads as 0.
std::uint8_t SettingByte(std::string_view key) {
  CTblData* cfg = SysSettings().pRecord.get();
  return cfg && cfg->FindField(key) ? cfg->GetByte(key) : 0;
}

}  // namespace

// Works in one pass over the input, so the percent signs it writes are not encoded again: "A 5%,B"
// becomes "A%205%25%2CB".
std::string EncodeItemParameter(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += "%25";
    else if (c == ' ') out += "%20";
    else if (c == ',') out += "%2C";
    else out += c;
  }
  return out;
}

// Fills in only the hooks the host left empty. Two of the defaults capture this, so a copied or
// moved object would still call into the old one.
CBackupCommands::CBackupCommands(CBackupHost host) : m_host(std::move(host)) {
  if (!m_host.startUpdate)
    m_host.startUpdate = [](const std::vector<std::string>& items) {
      return StationServices().StartProgram(CWindowPlacement{}, kUpdateProgram, items) == 1;
    };
  if (!m_host.chooseFolder)
    m_host.chooseFolder = [this] { return win::browseForFolder(m_host.pMain, "Choose the folder:"); };
  if (!m_host.askDays)
    m_host.askDays = [this]() -> std::optional<std::string> {
      CCodeEntryDlg dlg;
      if (dlg.DoModal(m_host.pMain) != win::IDOK) return std::nullopt;
      return dlg.m_strText;
    };
}

bool CBackupCommands::Start(const std::vector<std::string>& items) { return m_host.startUpdate(items); }

// Cuts the last four characters without looking at them, so DATA.MDB gives DATAR.MDB. A shorter
// path is kept whole.
std::string CBackupCommands::AsidePath() const {
  const std::string& p = m_host.strDbPath;
  return (p.size() >= 4 ? p.substr(0, p.size() - 4) : p) + "R.MDB";
}
std::string CBackupCommands::CleanPath() const {
  const std::string& p = m_host.strDbPath;
  return (p.size() >= 4 ? p.substr(0, p.size() - 4) : p) + "_std.MDB";
}

// The posting comes first and ends the check, so the reminder waits for a later call.
void CBackupCommands::OnCheckBackup() {
  if (!m_host.pDatabase || !m_host.pDatabase->isOpen()) return;
  AccumRow accum(m_host.pDatabase);
  CTblData& a = accum.row;
  const CDateTime now = CDateTime::GetCurrentTime();
  const CSysSettings& s = SysSettings();
  const std::uint8_t postStation = SettingByte("POSTSTN");
  // POSTSTN 0 lets any workstation post; another value restricts it to the station with that
  // number.
  if (accum.loaded && s.bSimple && (postStation == 0 || postStation == StationGlobals().byWorkstation) &&
      a.GetTime("LASTPOST").Format("%y%m%d") != now.Format("%y%m%d")) {
    // Today's date is saved before the program starts, so a second check on the same day passes
    // this branch.
    a.SetTimeNew("LASTPOST", now);
    accum.Save();
    Start({"/P:4", "/U", "/Q"});
    return;
  }
  if (!accum.loaded || s.lRemind <= 0) return;
  const std::int32_t put = a.GetLong("BUEXT");
  const CDateTime last = a.GetTime("LASTBU");
  // Without a valid LASTBU there are no days to count, so BUEXT counts checks instead. Starting
  // from 0, the first 80 calls raise it to 80 and the next one asks. A No sets it back to 0.
  if (!ValidDate(last)) {
    if (put >= kNoBackupQuestionAfter) {
      if (Ask(m_host.pMain, kMsgNoBackup, kHelpNoBackup) == msgbox::IdYes) {
        a.SetTimeNew("LASTBU", now);
        accum.Save();
        if (m_host.pMain) m_host.pMain->send(win::WM_COMMAND, backupcmd::Backup);
      } else {
        a.SetLongNew("BUEXT", 0);
        accum.Save();
      }
    } else {
      a.SetLongNew("BUEXT", put + 1);
      accum.Save();
    }
    return;
  }
  const long days = (now - last).GetDays();
  // With lRemind 7 and BUEXT 0 the question comes from the seventh day on. A BUEXT of 5 moves that
  // to the twelfth.
  if (days < s.lRemind + put) return;
  if (Ask(m_host.pMain, kMsgReminder, kHelpReminder, {days}) == msgbox::IdYes) {
    a.SetLongNew("EXTBU", static_cast<std::int32_t>(days - s.lRemind + 1));
    accum.Save();
    if (m_host.pMain) m_host.pMain->send(win::WM_COMMAND, backupcmd::Backup);
    return;
  }
  // Two days is the delay when the dialog is cancelled or the answer is not a whole number from 1
  // to 99.
  long extra = 2;
  if (const std::optional<std::string> answer = m_host.askDays()) {
    char* end = nullptr;
    const long n = std::strtol(answer->c_str(), &end, 10);
    // The end pointer must reach the terminator, so "5x" is refused rather than read as 5.
    if (!answer->empty() && *end == '\0' && n >= 1 && n <= 99) extra = n;
  }
  // Counts from today, not from the day the reminder fell due: 9 days gone, lRemind 7 and an
  // answer of 3 give 5, so the next question comes at day 12, three days on.
  a.SetLongNew("BUEXT", static_cast<std::int32_t>(days - s.lRemind + extra));
  accum.Save();
}

void CBackupCommands::OnBackupDatabase() { Start({"/B", "/Q"}); }

void CBackupCommands::BackupRecorded() {
  if (!m_host.pDatabase || !m_host.pDatabase->isOpen()) return;
  AccumRow accum(m_host.pDatabase);
  accum.row.SetTimeNew("LASTBU", CDateTime::GetCurrentTime());
  accum.row.SetLongNew("BUEXT", 0);
  accum.Save();
}

void CBackupCommands::OnBackupDone(long tables, long records) {
  // Recorded before any question, so the backup counts even if the operator declines a second
  // copy.
  BackupRecorded();
  if (Ask(m_host.pMain, kMsgBackupDone, kHelpBackupDone, {records, tables}) != msgbox::IdYes) return;
  // The disc question appears only where a burn folder exists. A No to it leads on to the folder
  // choice.
  if (!platform::sys::cdBurnFolder().empty() &&
      Ask(m_host.pMain, kMsgCdCopy, kHelpCdCopy, {records, tables}) == msgbox::IdYes) {
    Start({"/B:[CDWRITE]\\[DATE]", "/Q"});
    return;
  }
  if (const std::optional<std::string> folder = m_host.chooseFolder())
    Start({"/B:" + EncodeItemParameter(*folder), "/Q"});
}

void CBackupCommands::OnBackup2Done(long tables, long records) {
  BackupRecorded();
  StationLangMessageOver(m_host.pMain, kMsgBackup2Done, kHelpBackup2Done, msgbox::IconInformation,
                         {records, tables});
}

// Needs a profile with LVL 100 or more. A No to the clean database skips the file moves and
// restores into the present one.
bool CBackupCommands::OnRestoreDatabase() {
  const CTblData* profile = StationGlobals().pProfile;
  if (!profile || profile->GetByte("LVL") < 100) {
    StationLangMessageOver(m_host.pMain, kMsgRestoreRight, kHelpRestoreRight, msgbox::IconExclamation);
    return false;
  }
  if (Ask(m_host.pMain, kMsgRestore, kHelpRestore) != msgbox::IdYes) return false;
  if (Ask(m_host.pMain, kMsgCleanFirst, kHelpCleanFirst) == msgbox::IdYes) {
    // A server database is no file to move aside: a clean one is copied in
    // with the copy tool, on the server, by its administrator.
    if (platform::dao::isServerLocator(m_host.strDbPath)) {
      StationLangMessageOver(m_host.pMain, kMsgCleanOnServer, kHelpCleanOnServer, msgbox::IconExclamation);
      return false;
    }
    namespace sys = platform::sys;
    platform::dao::OpenOptions options;
    options.password = m_host.strDbPassword;
    // An aside file from an earlier restore is parked under ".kept" until the swap has succeeded,
    // so a failed attempt can put it back.
    const std::string db = m_host.strDbPath, aside = AsidePath(), clean = CleanPath(), kept = aside + ".kept";
    // Reports the reason to the operator and the system log, and returns false so that callers can
    // return its result directly.
    auto failed = [&](const std::string& why) {
      StationLangMessageOver(m_host.pMain, kMsgRestoreFailed, kHelpRestoreFailed, msgbox::IconExclamation,
                             {why});
      if (ISysLogWriter* log = StationGlobals().pSysLog) log->Write(kEventRestoreFailed, false, why);
      return false;
    };
    // The clean database must be there and open before anything moves.
    try {
      platform::dao::Database probe;
      platform::dao::OpenOptions ro = options;
      ro.readOnly = true;
      probe.open(clean, ro);
      probe.close();
    } catch (const platform::dao::DaoError&) {
      return failed("no clean database " + clean);
    }
    std::error_code ec;
    const bool hadAside = std::filesystem::exists(aside, ec);
    if (hadAside && sys::moveFile(aside, kept)) return failed("cannot set aside " + aside);
    // Brings the program back onto its database after an undone swap. An error here is dropped;
    // the caller still reports the step that failed.
    auto reopen = [&] {
      if (!m_host.pDatabase) return;
      try {
        if (!m_host.pDatabase->isOpen()) m_host.pDatabase->open(db, options);
      } catch (const platform::dao::DaoError&) {
      }
    };
    // The program's own connection must be closed before the file under it can be renamed.
    if (m_host.pDatabase && m_host.pDatabase->isOpen()) {
      m_host.pDatabase->close();
      WaitPumping(m_host.closeWaitMs);
    }
    // The move and copy helpers return a true value on failure. Nothing has changed place yet
    // except the old aside file, so that alone is moved back.
    if (sys::moveFile(db, aside)) {
      if (hadAside) sys::moveFile(kept, aside);
      reopen();
      return failed("cannot move " + db);
    }
    if (sys::copyFileNoOverwrite(clean, db)) {
      // The undo runs in reverse order: the aside name has to be free again before the kept file
      // can return to it.
      sys::moveFile(aside, db);
      if (hadAside) sys::moveFile(kept, aside);
      reopen();
      return failed("cannot copy " + clean);
    }
    if (hadAside) sys::deleteFile(kept);
  }
  // The database stays closed after a successful swap, because the program is about to leave and
  // the update program takes over with "/T".
  if (m_host.exitTo) m_host.exitTo(kUpdateProgram, {"/T"});
  return true;
}

void CBackupCommands::OnToggleColor() {
  SetColourScheme(!ColourSchemeOn());
  if (m_host.pMain) m_host.pMain->invalidate();
}
