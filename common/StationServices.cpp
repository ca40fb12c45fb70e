/*
 * Links a station program with its neighbours: it exchanges records over mailslots, keeps a second
 * instance from starting, launches the sibling programs and signals the update program. The names
 * set from the command line feed the mailslots, the instance mutex and the window titles looked
 * for, so they have to be in place before those are used. Messages and log entries go to installed
 * sinks, or to stderr when there are none. One shared object, reached through StationServices(),
 * holds all this state.
 */
#include "common/StationServices.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "platform/ipc/Process.h"
#include "platform/sys/Folders.h"

namespace {

// The first form names a slot on this host, the only place a slot can be read from; the second
// addresses slots of that name across the domain.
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

// Built-in text of the start failure, for a program without a message sink.
constexpr std::string_view kCannotOpenProcessText = "Cannot open process [%s]";

}  // namespace

std::string EncodeStartPlacement(const CWindowPlacement& p) {
  return platform::sys::formatText("--window=%d,%d,%d,%d,%d", p.left, p.top, p.width, p.height, p.showCmd);
}

std::optional<CWindowPlacement> TakeStartPlacement(std::vector<std::string>& arguments) {
  // Only the first argument is looked at, and it is removed only when all five numbers parse and
  // nothing follows them; otherwise the list stays as it was.
  if (arguments.empty() || !arguments.front().starts_with(kPlacementPrefix)) return std::nullopt;
  std::string_view rest = std::string_view(arguments.front()).substr(kPlacementPrefix.size());
  int values[5] = {};
  for (int i = 0; i < 5; ++i) {
    const char* first = rest.data();
    const char* last = rest.data() + rest.size();
    auto [ptr, ec] = std::from_chars(first, last, values[i]);
    if (ec != std::errc() || ptr == first) return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(ptr - first));
    if (i < 4) {
      if (rest.empty() || rest.front() != ',') return std::nullopt;
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty()) return std::nullopt;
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
  // The name starts at the third character: "M:ONE" gives ONE. A shorter token clears the station
  // name, which also turns the single-instance check off, but leaves the slot and target names
  // alone.
  if (token.size() < 3) {
    m_strStationName.clear();
    return;
  }
  m_strStationName = token.substr(2);
  // A slot already open keeps its old name, because CreateOwnMailslot then returns early; the name
  // has to be set first.
  m_strOwnSlot = Joined(kOwnSlotPrefix, m_strStationName);
  m_targets.front() = Joined(kTargetPrefix, m_strStationName);
}

void CStationServices::AddMailslotTarget(std::string_view token) {
  if (token.size() < 3 || m_targets.size() >= kMaxTargets) return;
  m_targets.push_back(Joined(kTargetPrefix, token.substr(2)));
}

// ---- own mailslot

bool CStationServices::CreateOwnMailslot() {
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
  // The loop passes over undecodable records and those of this workstation, so an empty result
  // from an open slot means there was nothing more to read, not that one record was unusable.
  while (auto bytes = m_ownSlot.read()) {
    auto record = DecodeStationRecord(bytes->data(), bytes->size());
    if (!record) {
      ++m_nBadRecords;
      continue;
    }
    if (record->byWorkstation == m_byWorkstation) continue;
    if (record->byKind == stationkind::ZeroRequest || record->byKind == stationkind::DeviceText) {
      WriteSysLog(kEventStationDeviceRecord,
                  platform::sys::formatText("%d %d %d {%s}", record->byKind, record->byWorkstation,
                                            record->byToDevice, record->strText));
    }
    return record;
  }
  return std::nullopt;
}

std::size_t CStationServices::GetDroppedRecords() const {
  const platform::ipc::DropCounts& d = m_ownSlot.dropped();
  return m_nBadRecords + d.otherUser + d.tooLong + d.wrongSize;
}

// ---- sending

int CStationServices::SendStationRecord() {
  // The caller fills the shared record before this call. All targets get the same sequence number.
  m_record.nSequence = m_nSendCounter++;
  const StationRecordBytes bytes = EncodeStationRecord(m_record);
  int result = 1;
  for (const std::string& target : m_targets) {
    std::error_code ec;
    platform::ipc::MailslotWriter writer = platform::ipc::MailslotWriter::open(target, ec);
    if (ec || !writer.write(bytes.data(), bytes.size()).ok()) result = 0;
    // Only a shared weight goes on to the added targets; other kinds stop after the first. One
    // failed target makes the result 0, but the remaining ones are still tried.
    if (m_record.byKind != stationkind::SharedWeight) break;
  }
  return result;
}

// ---- single instance

int CStationServices::CheckSingleInstance() {
  // Without a station name any number of instances may run. The mutex is kept in a member, since
  // it must last for as long as a second start is to notice this one.
  if (m_strStationName.empty()) return 1;
  std::error_code ec;
  m_instanceMutex = platform::ipc::NamedMutex::create(m_strStationName, ec);
  if (!m_instanceMutex.alreadyExisted()) return 1;
  // The blank ends the name, so station ONE does not raise the windows of ONE2.
  if (m_pDesktop != nullptr) m_pDesktop->RaiseWindowsTitled(m_strStationName + " ");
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
  // The placement has to come first, as TakeStartPlacement looks nowhere else. An empty argument
  // list passes on this program's own arguments.
  std::vector<std::string> argv{EncodeStartPlacement(ownerPlacement)};
  const std::vector<std::string>& rest = arguments.empty() ? m_ownArguments : arguments;
  argv.insert(argv.end(), rest.begin(), rest.end());

  std::error_code ec;
  platform::ipc::ChildProcess child;
  // An unknown kind has an empty file name; child then stays unstarted and the call ends in the
  // failure message.
  if (!file.empty()) child = platform::ipc::ChildProcess::start(program, argv, {}, ec);
  if (!child.started()) {
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& a : rest) commandLine += " " + a;
    ShowMessage(kMsgCannotOpenProcess, kStyleExclamation, {commandLine});
    return 0;
  }
  child.detach();
  return 1;
}

// ---- update program

bool CStationServices::NotifyUpdateProgram() {
  if (m_pDesktop == nullptr) return false;
  // The window found is kept for later calls and searched for again once it is gone. The test is
  // repeated below because the search may find none.
  if (m_updateWindow == 0 || !m_pDesktop->IsWindow(m_updateWindow)) {
    m_updateWindow = m_pDesktop->FindWindowTitled(kUpdateProgramTitle);
  }
  return m_updateWindow != 0 && m_pDesktop->IsWindow(m_updateWindow) &&
         m_pDesktop->PostCommand(m_updateWindow, kCmdUpdateNewData);
}

// ---- sinks

void CStationServices::ShowMessage(int msgId, unsigned style, const std::vector<platform::sys::FormatArg>& args) {
  if (m_showMessage) {
    m_showMessage(msgId, style, args);
    return;
  }
  const std::string text = msgId == kMsgCannotOpenProcess ? platform::sys::formatText(kCannotOpenProcessText, args)
                                                          : platform::sys::formatText("[%d]", msgId);
  std::fprintf(stderr, "%s\n", text.c_str());
}

void CStationServices::WriteSysLog(int event, std::string_view text) {
  if (m_writeSysLog) {
    m_writeSysLog(event, text);
    return;
  }
  // A string_view need not end in a zero, so its length goes along.
  std::fprintf(stderr, "system log %d: %.*s\n", event, static_cast<int>(text.size()), text.data());
}

CStationServices& StationServices() {
  static CStationServices services;
  return services;
}
