#pragma once
// The process-wide objects of a station program that the record library
// reaches: the open database, the workstation number, the host of message
// boxes (the main window), the system log writer, the database error
// reporter, the caption expander and the logged-in operator's profile.
//
// A program fills StationGlobals() at start and clears it at exit; tests
// install recording implementations. Every service has a plain fallback when
// nothing is installed, so library code never tests for a missing host:
//  - messages go to standard error;
//  - a database error is reported by DefaultReportDaoError (message text,
//    log text, event 290 through the system log writer when there is one).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Format.h"

namespace platform::dao {
class Database;
class DaoError;
}  // namespace platform::dao
namespace platform::win {
class Window;
}

class CTblData;

// Message box styles and answers, with the values of the framework's.
namespace msgbox {
inline constexpr unsigned Ok = 0x00;
inline constexpr unsigned OkCancel = 0x01;
inline constexpr unsigned YesNo = 0x04;
inline constexpr unsigned IconStop = 0x10;
inline constexpr unsigned IconQuestion = 0x20;
inline constexpr unsigned IconExclamation = 0x30;
inline constexpr unsigned IconInformation = 0x40;

inline constexpr int IdOk = 1;
inline constexpr int IdCancel = 2;
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;
}  // namespace msgbox

// Language message ids the record library shows.
namespace langmsg {
inline constexpr int DatabaseNotOpen = 130;  // "Database is not open"
inline constexpr int FailedToOpenTable = 131;  // "Failed to open [%s] table"
inline constexpr int IdNotFound = 722;  // "%s: [%s] Not Found"
inline constexpr int IdNotFoundHelp = 723;  // its help line (type 2)
}  // namespace langmsg

// System log events the record library writes.
namespace sysevent {
inline constexpr int RecordEdited = 217;
inline constexpr int RecordAdded = 218;
inline constexpr int DatabaseError = 290;
}  // namespace sysevent

// The owner of message boxes: the main window in the programs.
class IMessageHost {
 public:
  virtual ~IMessageHost() = default;
  // Shows a text as it is; returns the answer (msgbox::IdOk, IdYes, ...).
  virtual int ShowMessage(std::string_view text, std::string_view caption, unsigned style) = 0;
  // Shows language text `id` of the message-box type, filled with `args`
  // by the safe formatter.
  virtual int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) = 0;
  // The same over `pOwner` (null: the main window), with help line text
  // `helpLineId` (type 2; -1: none) in the status bar while it is up. A host
  // without owners or help lines shows it as ShowLangMessage.
  virtual int ShowLangMessageOver(platform::win::Window* pOwner, int id, int helpLineId, unsigned style,
                                  const std::vector<platform::sys::FormatArg>& args) {
    (void)pOwner;
    (void)helpLineId;
    return ShowLangMessage(id, style, args);
  }
};

// The system log writer (SYSLOG and its outbox).
class ISysLogWriter {
 public:
  virtual ~ISysLogWriter() = default;
  // One log row in a save of its own.
  virtual void Write(int event, bool ntep, std::string_view text) = 0;
  // Opens the writer's recordsets for rows written inside the caller's
  // transaction; false when they were open already.
  virtual bool OpenSets() = 0;
  // One log row through the open recordsets, inside the caller's transaction.
  virtual void WriteTran(int event, bool ntep, std::string_view text) = 0;
  virtual void CloseSets() = 0;
};

// Shows and logs a database error; returns the log text.
class IDaoErrorReporter {
 public:
  virtual ~IDaoErrorReporter() = default;
  virtual std::string ReportDaoError(const platform::dao::DaoError& error, std::string_view context,
                                     bool quiet) = 0;
};

// Expands the text references of a caption (the first one only).
class ICaptionExpander {
 public:
  virtual ~ICaptionExpander() = default;
  virtual std::string ExpandFirstRef(std::string_view caption) = 0;
};

struct CStationGlobals {
  platform::dao::Database* pDatabase = nullptr;  // the open station database (not owned)
  std::uint8_t byWorkstation = 1;
  IMessageHost* pMsgHost = nullptr;
  ISysLogWriter* pSysLog = nullptr;
  IDaoErrorReporter* pDaoErrors = nullptr;
  ICaptionExpander* pCaptions = nullptr;
  // The logged-in operator's profile record (OPPROF; not owned): none until a
  // login, and with none no right is granted.
  CTblData* pProfile = nullptr;
  // The memory record MEM (table 81): values of expressions, print stamps
  // and prompt sequences, held in memory only (CreateMemRecord). Not owned.
  CTblData* pMem = nullptr;
};

CStationGlobals& StationGlobals();

// The built-in texts of the language ids a program shows while no database
// is open (start-up errors, the exit and restore questions) and of the
// messages the library shows, used when no message host is installed (and by
// hosts that miss the text), written resolved; empty for any other id.
std::string_view BuiltInLangText(int id);

// The services through the globals, with their fallbacks.
int StationMessage(std::string_view text, std::string_view caption, unsigned style);
int StationLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args = {});
int StationLangMessageOver(platform::win::Window* pOwner, int id, int helpLineId, unsigned style,
                           const std::vector<platform::sys::FormatArg>& args = {});
std::string StationReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet);

// The database error report without a reporter of its own: the message
// "QET Database error: ..." (with the context and the help question unless
// quiet) and the log text "%d %s {%s} {%s}" written as event 290 through the
// system log writer when there is one. No help is offered.
std::string DefaultReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet);
