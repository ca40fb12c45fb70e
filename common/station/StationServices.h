#pragma once
// The station services of every program: the mailslot names and the sending
// and reading of station records, the single-instance guard of the weighing
// program, the launcher that starts the four programs by kind, the
// workstation row, and the notice to the update program.
//
// One process-wide object, StationServices(); tests make their own.
//
// Mailslots: a station's own slot is "\\.\mailslot\NAME" and its targets are
// "\\*\mailslot\NAME" (the station name, else "halvik"). A target reaches
// every program on this host that reads that name, its own reader included,
// so a reader skips the records of its own workstation; with the LAN
// transport on (StationLan.h) it reaches the site's other hosts too. The own slot takes
// 152-byte messages from this user only (the mailslot layer checks both);
// a record with an unknown kind is dropped here; a text ends at byte 146.
// Zero requests and raw device text are written to the system log as they
// arrive, since they act on the devices of this station.
//
// The workstation number, the database, the message host and the system log
// writer are the station's globals (common/core/Station.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/station/StationDesktop.h"
#include "common/station/StationRecord.h"
#include "platform/ipc/Mailslot.h"
#include "platform/ipc/NamedMutex.h"

inline constexpr std::string_view kProductName = "Halvik";
// The update program's main window title: the product name, two blanks and
// "Update Program".
inline constexpr std::string_view kUpdateProgramTitle = "Halvik  Update Program";
static_assert(kUpdateProgramTitle.starts_with(kProductName));
// WM_COMMAND to the update program: new queued data to send.
inline constexpr int kCmdUpdateNewData = 2021;
// Language message: "Cannot open process [%s]".
inline constexpr int kMsgCannotOpenProcess = 184;
// System log event of a received station record that acts on a device; its
// text is "%d %d %d {%s}" (kind, sending workstation, device, record text).
inline constexpr int kEventStationDeviceRecord = 250;

// Program kinds of the launcher.
namespace programkind {
inline constexpr int Weighing = 1;  // Halvik
inline constexpr int Setup = 2;     // StationSetup
inline constexpr int Formatter = 3; // Form
inline constexpr int Update = 4;    // Update
}  // namespace programkind

// Modes of UpdateWkstnRecord and its results.
namespace wkstnmode {
inline constexpr int Start = 0;     // make sure the row exists
inline constexpr int Login = 1;     // operator, login time, watchdog
inline constexpr int Watchdog = 2;
inline constexpr int Exit = 3;      // delete the own row and the stale ones
}  // namespace wkstnmode
namespace wkstnresult {
inline constexpr int OthersActive = 0;  // exit: another station is still active
inline constexpr int Done = 1;          // done; at exit: no other station active
inline constexpr int Failed = 0;        // modes 0-2: the row could not be written
inline constexpr int Unknown = -1;      // exit: the table could not be read
}  // namespace wkstnresult
// A row whose watchdog is this old (minutes) belongs to a station that is gone.
inline constexpr int kWkstnStaleMinutes = 60;

// A window's normal placement, handed to a started program.
struct CWindowPlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int showCmd = 1;

  bool operator==(const CWindowPlacement&) const = default;
};

// The placement travels as the first argument of the started program,
// "--window=LEFT,TOP,WIDTH,HEIGHT,SHOW".
std::string EncodeStartPlacement(const CWindowPlacement& placement);
// Removes a leading placement argument from a program's arguments (without
// the program name) and returns it; nullopt (arguments unchanged) when the
// first argument is not a well-formed one.
std::optional<CWindowPlacement> TakeStartPlacement(std::vector<std::string>& arguments);

class CStationServices {
 public:
  CStationServices();
  ~CStationServices();
  CStationServices(const CStationServices&) = delete;
  CStationServices& operator=(const CStationServices&) = delete;

  // ---- set-up by the program at start
  // The configuration and update programs are wide builds: they start the
  // others under their u names ("Halviku", ...).
  void SetWideProgram(bool bWide) { m_bWide = bWide; }
  // The folder of the programs (default: this program's folder).
  void SetProgramFolder(std::string folder) { m_strProgramFolder = std::move(folder); }
  const std::string& GetProgramFolder() const { return m_strProgramFolder; }
  // This program's own arguments (without the placement, see
  // TakeStartPlacement), passed on by StartProgram.
  void SetOwnCommandLine(std::vector<std::string> arguments) { m_ownArguments = std::move(arguments); }
  // The desktop (default: the window framework's desktop of this program).
  void SetDesktop(IStationDesktop* pDesktop) { m_pDesktop = pDesktop; }

  // ---- names
  // A token "M?NAME" (the caller checked the M): NAME becomes the station
  // name, the own mailslot and the first target. A token shorter than 3
  // characters empties the station name and changes nothing else.
  void SetMailslotName(std::string_view token);
  // A token "W?NAME" adds the target NAME; ignored when shorter than 3
  // characters or when four targets exist.
  void AddMailslotTarget(std::string_view token);
  // The station name alone (the program sets the product name before it
  // reads its command line); the mailslots keep their names.
  void SetStationName(std::string name) { m_strStationName = std::move(name); }
  const std::string& GetStationName() const { return m_strStationName; }
  const std::string& GetOwnMailslotName() const { return m_strOwnSlot; }
  const std::vector<std::string>& GetTargetMailslotNames() const { return m_targets; }

  // ---- own mailslot
  // Opens the reader of the own mailslot; false when it cannot be made.
  bool CreateOwnMailslot();
  void CloseOwnMailslot();
  bool IsOwnMailslotOpen() const { return m_ownSlot.isOpen(); }
  // The next record from another workstation, or nullopt at once when none
  // waits (records dropped on the way are counted).
  std::optional<CStationRecord> ReadStationRecord();
  // Records dropped by this reader (wrong size, other user, unknown kind)
  // and by the LAN transport (a sender not of the site, a bad header).
  std::size_t GetDroppedRecords() const;

  // ---- sending
  // The send buffer, filled by the caller before SendStationRecord.
  CStationRecord& Record() { return m_record; }
  // Stamps the send counter into the record, counts on, and writes the record
  // to the first target, or to every target for kind 1. 1 when every write
  // reached every live reader of its target, else 0.
  int SendStationRecord();
  std::uint32_t GetSendCounter() const { return m_nSendCounter; }

  // ---- single instance
  // 1 to go on starting, 0 when another instance has this station name (its
  // windows, titled "NAME ...", are raised first). No check without a name.
  int CheckSingleInstance();
  void CloseInstanceMutex();

  // ---- launcher
  static std::string ProgramFileName(int kind, bool bWide);
  // Starts the program of `kind` from the program folder with the placement
  // as its first argument, then `arguments`, or this program's own arguments
  // when `arguments` is empty. No shell is involved. 1 when the process was
  // created; else message 184 and 0.
  int StartProgram(const CWindowPlacement& ownerPlacement, int kind, const std::vector<std::string>& arguments);

  // ---- workstation row (table WKSTN)
  // Mode 0 makes sure the own row exists; 1 (login) sets OPER to
  // `strOperator` and LOGIN and WATCHDOG to now; 2 sets WATCHDOG to now;
  // these give Done (also with the database closed: there is no row to
  // keep), or Failed when the row could not be written. Mode 3 (exit) deletes the own row and every row whose
  // watchdog is kWkstnStaleMinutes old or more: Done when no other station
  // is active, OthersActive when one is, Unknown when the table could not be
  // read (closed database included), so that nobody compacts on a guess.
  int UpdateWkstnRecord(int mode, std::string_view strOperator = {});

  // ---- update program
  // Posts command 2021 to the update program's window (found by its title,
  // kUpdateProgramTitle, and remembered); false when there is none.
  bool NotifyUpdateProgram();

  // The desktop the services use (the one set, else the framework's).
  IStationDesktop& Desktop() { return m_pDesktop != nullptr ? *m_pDesktop : m_frameworkDesktop; }

 private:

  bool m_bWide = false;
  std::string m_strProgramFolder;
  std::vector<std::string> m_ownArguments;
  IStationDesktop* m_pDesktop = nullptr;
  CStationDesktop m_frameworkDesktop;

  std::string m_strStationName;
  std::string m_strOwnSlot;
  std::vector<std::string> m_targets;
  platform::ipc::MailslotReader m_ownSlot;
  std::size_t m_nBadRecords = 0;

  CStationRecord m_record;
  std::uint32_t m_nSendCounter = 1;

  platform::ipc::NamedMutex m_instanceMutex;
  IStationDesktop::WindowId m_updateWindow = 0;
};

CStationServices& StationServices();
