/*
 * Carries out what the station programs share: exchanging records over mailslots, guarding against
 * a second instance, starting sibling programs, and keeping the workstation row. The names come
 * first: the token methods settle the slot and target names that opening and sending then use, and
 * the station name also names the instance mutex. Sending encodes one reusable record that the
 * caller has filled; reading decodes messages one at a time until one concerns this station.
 * Failures come back as result values, some also with a message or an error report.
 */
#include "common/station/StationServices.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "common/records/IdRecordset.h"
#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "common/station/StationLan.h"
#include "platform/ipc/LanTransport.h"
#include "platform/ipc/Process.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Format.h"

namespace {

constexpr std::string_view kOwnSlotPrefix = R"(\\.\mailslot\)";
constexpr std::string_view kTargetPrefix = R"(\\*\mailslot\)";
constexpr std::string_view kDefaultSlot = "halvik";
constexpr std::size_t kMaxTargets = 4;
constexpr std::string_view kPlacementPrefix = "--window=";

std::string Joined(std::string_view a, std::string_view b) {
  std::string s(a);
  s += b;
  return s;
}

constexpr int kWkstnDefinitionTable = 86;

// Whole minutes from `then` to `now`; a watchdog that was never set (null)
// or cannot be read counts as stale.
long long AgeInMinutes(const CDateTime& then, const CDateTime& now) {
  // Returning the limit itself makes such a row stale under the >= test in UpdateWkstnRecord.
  if (!then.IsValid()) return kWkstnStaleMinutes;
  // Rounding to whole seconds before the division absorbs floating-point error: a difference of
  // 59.9999999 minutes becomes 3600 seconds and so 60 minutes, where plain truncation would give
  // 59. A watchdog in the future gives zero or a negative age and counts as active.
  const long long seconds = std::llround((now - then).GetTotalMinutes() * 60.0);
  return seconds / 60;
}

}  // namespace

std::string EncodeStartPlacement(const CWindowPlacement& p) {
  return platform::sys::formatText("--window=%d,%d,%d,%d,%d", p.left, p.top, p.width, p.height, p.showCmd);
}

// Parses exactly five integers with a comma between them. For "--window=10,20,800,600,1" the loop
// takes 10, drops the comma, and so on until the text is used up. Negative positions are accepted,
// while blanks and plus signs are not, because from_chars takes neither.
std::optional<CWindowPlacement> TakeStartPlacement(std::vector<std::string>& arguments) {
  if (arguments.empty() || !arguments.front().starts_with(kPlacementPrefix)) return std::nullopt;
  std::string_view rest = std::string_view(arguments.front()).substr(kPlacementPrefix.size());
  int values[5] = {};
  for (int i = 0; i < 5; ++i) {
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    auto [ptr, ec] = std::from_chars(first, last, values[i]);
    if (ec != std::errc() || ptr == first) return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(ptr - first));
    // Only the first four numbers need a comma after them; what follows the fifth is left for the
    // check after the loop, so "1,2,3,4,5,6" is refused.
    if (i < 4) {
      if (rest.empty() || rest.front() != ',') return std::nullopt;
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty()) return std::nullopt;
  // The argument is removed only once all of it has parsed, which keeps the list unchanged on each
  // earlier return.
  arguments.erase(arguments.begin());
  return CWindowPlacement{values[0], values[1], values[2], values[3], values[4]};
}

CStationServices::CStationServices()
    : m_strProgramFolder(platform::sys::programFolder()),
      m_strOwnSlot(Joined(kOwnSlotPrefix, kDefaultSlot)),
      m_targets{Joined(kTargetPrefix, kDefaultSlot)} {}

CStationServices::~CStationServices() = default;

// ---- names

void CStationServices::SetMailslotName(std::string_view token) {
  // Two characters of prefix and at least one of name are needed: "M?A" gives the name "A".
  if (token.size() < 3) {
    m_strStationName.clear();
    return;
  }
  m_strStationName = token.substr(2);
  // Only the stored name changes. A reader that is already open stays on its old slot, so the name
  // has to be set before CreateOwnMailslot.
  m_strOwnSlot = Joined(kOwnSlotPrefix, m_strStationName);
  // The constructor puts in one target and nothing here removes any, so front() has an element to
  // replace. Targets added earlier stay behind it.
  m_targets.front() = Joined(kTargetPrefix, m_strStationName);
}

void CStationServices::AddMailslotTarget(std::string_view token) {
  if (token.size() < 3 || m_targets.size() >= kMaxTargets) return;
  m_targets.push_back(Joined(kTargetPrefix, token.substr(2)));
}

// ---- own mailslot

bool CStationServices::CreateOwnMailslot() {
  // A repeated call keeps the open reader, together with the messages waiting in it.
  if (m_ownSlot.isOpen()) return true;
  platform::ipc::ReaderOptions options;
  options.maxMessageSize = kStationRecordSize;
  options.exactSize = kStationRecordSize;
  std::error_code ec;
  m_ownSlot = platform::ipc::MailslotReader::create(m_strOwnSlot, options, ec);
  return !ec && m_ownSlot.isOpen();
}

void CStationServices::CloseOwnMailslot() {
  if (m_ownSlot.isOpen()) m_ownSlot.close();
}

std::optional<CStationRecord> CStationServices::ReadStationRecord() {
  if (!m_ownSlot.isOpen()) return std::nullopt;
  // Unusable records and this workstation's own are passed over within the same call, so nullopt
  // means that the slot had nothing more to give, not that one message was skipped.
  while (auto bytes = m_ownSlot.read()) {
    auto record = DecodeStationRecord(bytes->data(), bytes->size());
    if (!record) {
      ++m_nBadRecords;
      continue;
    }
    // Sends reach the sender's own slot too; these echoes are normal and are not counted as bad.
    if (record->byWorkstation == StationGlobals().byWorkstation) continue;
    if (record->byKind == stationkind::ZeroRequest || record->byKind == stationkind::DeviceText) {
      const std::string text = platform::sys::formatText("%d %d %d {%s}", record->byKind, record->byWorkstation,
                                                         record->byToDevice, record->strText);
      // Without a log writer the notice goes to stderr, so the arrival still leaves a trace.
      if (ISysLogWriter* log = StationGlobals().pSysLog) {
        log->Write(kEventStationDeviceRecord, false, text);
      } else {
        std::fprintf(stderr, "station record: %s\n", text.c_str());
      }
    }
    return record;
  }
  LogUnlistedLanSenders();  // the reads took in what the LAN brought
  return std::nullopt;
}

std::size_t CStationServices::GetDroppedRecords() const {
  const platform::ipc::DropCounts d = m_ownSlot.dropped();
  // This host's own broadcasts coming back over the LAN are no fault.
  const platform::ipc::DropCounts lan = platform::ipc::lanDropped();
  return m_nBadRecords + d.otherUser + d.tooLong + d.wrongSize + lan.unlistedHost + lan.badHeader + lan.unterminated;
}

// ---- sending

int CStationServices::SendStationRecord() {
  // The counter moves on even when a write fails later, so a number is not used again until the
  // 32-bit counter wraps to 0. The first record carries 1.
  m_record.nSequence = m_nSendCounter++;
  const StationRecordBytes bytes = EncodeStationRecord(m_record);
  int result = 1;
  // A target that fails sets the result to 0 but does not end the loop: a shared weight still goes
  // to the remaining targets. Other kinds leave after the first target, whether or not it was
  // reached.
  for (const std::string& target : m_targets) {
    std::error_code ec;
    platform::ipc::MailslotWriter writer = platform::ipc::MailslotWriter::open(target, ec);
    if (ec || !writer.write(bytes.data(), bytes.size()).ok()) result = 0;
    if (m_record.byKind != stationkind::SharedWeight) break;
  }
  return result;
}

// ---- single instance

int CStationServices::CheckSingleInstance() {
  if (m_strStationName.empty()) return 1;
  std::error_code ec;
  // The mutex is kept in a member because it must exist as long as this program runs; a local one
  // would be gone on return and a second instance would not find it.
  m_instanceMutex = platform::ipc::NamedMutex::create(m_strStationName, ec);
  if (!m_instanceMutex.alreadyExisted()) return 1;
  // The blank after the name keeps station "AB" apart from windows titled "ABC ...".
  Desktop().RaiseWindowsTitled(m_strStationName + " ");
  return 0;
}

void CStationServices::CloseInstanceMutex() {
  if (!m_strStationName.empty()) m_instanceMutex.release();
}

// ---- launcher

std::string CStationServices::ProgramFileName(int kind, bool bWide) {
  const char* name = nullptr;
  switch (kind) {
    case programkind::Weighing: name = "Halvik"; break;
    case programkind::Setup: name = "StationSetup"; break;
    case programkind::Formatter: name = "Form"; break;
    case programkind::Update: name = "Update"; break;
    // The empty name tells StartProgram to skip the launch and go straight to its message.
    default: return {};
  }
  std::string file = name;
  if (bWide) file += 'u';
  return file;
}

int CStationServices::StartProgram(const CWindowPlacement& ownerPlacement, int kind,
                                   const std::vector<std::string>& arguments) {
  const std::string file = ProgramFileName(kind, m_bWide);
  const std::string program = m_strProgramFolder + "/" + file;
  std::vector<std::string> argv{EncodeStartPlacement(ownerPlacement)};
  // An empty list stands for this program's own arguments, so a caller cannot use it to start a
  // program without any when own arguments are set.
  const std::vector<std::string>& rest = arguments.empty() ? m_ownArguments : arguments;
  argv.insert(argv.end(), rest.begin(), rest.end());

  std::error_code ec;
  platform::ipc::ChildProcess child;
  if (!file.empty()) child = platform::ipc::ChildProcess::start(program, argv, {}, ec);
  if (!child.started()) {
    // This string is only for the message and leaves out the placement; the launch itself passes
    // the arguments as a list.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& a : rest) commandLine += " " + a;
    StationLangMessage(kMsgCannotOpenProcess, msgbox::IconExclamation, {commandLine});
    return 0;
  }
  child.detach();
  return 1;
}

// ---- workstation row

int CStationServices::UpdateWkstnRecord(int mode, std::string_view strOperator) {
  const bool exiting = mode == wkstnmode::Exit;
  // Failed and OthersActive are both 0, so a caller has to read the result together with the mode
  // it passed. At exit an error gives -1 instead, which keeps it distinct from an active
  // neighbour.
  const int failed = exiting ? wkstnresult::Unknown : wkstnresult::Failed;
  platform::dao::Database* db = StationGlobals().pDatabase;
  // Without a database there is no row to keep: modes 0-2 have nothing to
  // do; at exit whether others are active cannot be told.
  if (db == nullptr || !db->isOpen()) return exiting ? wkstnresult::Unknown : wkstnresult::Done;
  const std::uint8_t own = StationGlobals().byWorkstation;

  CTblData record(db, "WKSTN");
  record.Init(kWkstnDefinitionTable);
  if (record.FindField("WKSTN") == nullptr) return failed;  // reported by Init
  CIdRecordset rs(*db, record);
  int result = wkstnresult::Done;
  try {
    if (!exiting) {
      // The filter must be set before Open. The exit branch opens without one because it has to
      // see every station's row.
      rs.SetFilter(platform::sys::formatText("[WKSTN] = %d", own));
      rs.Open();
      if (rs.IsEOF()) {
        rs.AddNew();
        record.SetByte("WKSTN", own);
      } else {
        rs.Edit();
      }
      const CDateTime now = CDateTime::GetCurrentTime();
      if (mode == wkstnmode::Login) {
        record.SetStr("OPER", strOperator);
        record.SetTime("LOGIN", now);
      }
      // Mode 0 leaves the watchdog alone, and a row without one counts as stale when another
      // station exits.
      if (mode == wkstnmode::Login || mode == wkstnmode::Watchdog) record.SetTime("WATCHDOG", now);
      rs.Update();
    } else {
      rs.Open();
      const CDateTime now = CDateTime::GetCurrentTime();
      for (; !rs.IsEOF(); rs.MoveNext()) {
        // The own row goes whatever its age. Of the others, one aged 59 minutes stays and makes
        // the result OthersActive; one aged 60 is deleted.
        if (record.GetByte("WKSTN") == own || AgeInMinutes(record.GetTime("WATCHDOG"), now) >= kWkstnStaleMinutes) {
          rs.Delete();
        } else {
          // The loop runs on after an active station is found, so that stale rows further down are
          // still deleted.
          result = wkstnresult::OthersActive;
        }
      }
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "WKSTN", false);
    // This replaces an OthersActive found before the error, since the rows after it were not seen.
    result = failed;
  }
  rs.Close();
  return result;
}

// ---- update program

bool CStationServices::NotifyUpdateProgram() {
  IStationDesktop& desktop = Desktop();
  // The remembered window may have closed since the last notice, so it is tested before use and
  // looked up again by title when gone.
  if (m_updateWindow == 0 || !desktop.IsWindow(m_updateWindow)) {
    m_updateWindow = desktop.FindWindowTitled(kUpdateProgramTitle);
  }
  return m_updateWindow != 0 && desktop.IsWindow(m_updateWindow) &&
         desktop.PostCommand(m_updateWindow, kCmdUpdateNewData);
}

CStationServices& StationServices() {
  // The object is made at the first call and shared by later ones; the language makes that first
  // construction thread-safe.
  static CStationServices services;
  return services;
}
