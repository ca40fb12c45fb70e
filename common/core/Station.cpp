/*
 * Gives library code one way to show messages and report database errors, whether or not a program
 * has installed its own services. Each Station function looks up its service in the shared globals
 * at the moment of the call and passes the work on; with a null pointer it falls back to plain
 * behaviour. The message fallbacks end in StationMessage, which writes to standard error, and take
 * their wording from the built-in texts. The error fallback writes a log row first and then shows
 * the message, so a service installed or cleared between calls takes effect at once.
 */
#include "common/core/Station.h"

#include <cstdio>

#include "platform/dao/Error.h"

// The object is built on the first call, so code that runs during static initialization can use it
// too. Callers share this one instance by reference.
CStationGlobals& StationGlobals() {
  static CStationGlobals globals;
  return globals;
}

// The views point at string literals and stay valid for the whole run. Placeholders such as %s are
// still in the text; the caller fills them. An empty view means the id has no text here.
std::string_view BuiltInLangText(int id) {
  // The texts a program needs before its database (and with it table STR)
  // is open: start-up errors, the exit question, the restore questions.
  // They are written resolved (no escapes, no references: \99\ spelled out),
  // so they read the same with or without the text object.
  switch (id) {
    case 99: return "Press ENTER to continue.";
    case 110: return "Failed to open database";
    case 111: return "Database password is not valid";
    case 112: return "Database file not found";
    case 113: return "Database is in use by another station";
    case 114: return "Database is damaged";
    case 115: return "Database version is not supported";
    case langmsg::DatabaseNotOpen: return "Database is not open";
    case langmsg::FailedToOpenTable: return "Failed to open [%s] table";
    case 180: return "Error creating [%s] window";
    case 183: return "\"About\" box information is displayed. Press ENTER to continue.";
    case 184: return "Cannot open process [%s]";
    case 600: return "Error opening communication port";
    case 601: return "Error setting communication port";
    case 602: return "Error connecting to device";
    case 603: return "Device is not responding";
    case 680: return "Exit %s?";
    case 681: return "Press \"Y\" to exit the program, \"N\" to continue working in the program.";
    case 690: return "Error [%d] opening readme file %s";
    case 696: return "Error loading help file";
    case 697: return "Help file not found";
    case langmsg::IdNotFound: return "%s: [%s] Not Found";
    case langmsg::IdNotFoundHelp: return "The ID entered is not found on file. Press ENTER to continue.";
    case 7300:
      return "Restore database?\r\n\r\n*** THIS OPERATION WILL OVERWRITE EXISTING ***\r\n"
             "*** DATA WITH SPECIFIED BACKUP FILES ***";
    case 7301: return "Press \"Y\" to restore the database from the backup files, \"N\" to keep it as it is.";
    case 7302: return "Import system table [%s]?";
    case 7303: return "Press \"Y\" to import the system table, \"N\" to leave it out.";
    case 7304: return "Replace database with default clean database before restore?";
    case 7305: return "Press \"Y\" to start from the default clean database, \"N\" to restore over this one.";
    default: return {};
  }
}

int StationMessage(std::string_view text, std::string_view caption, unsigned style) {
  if (IMessageHost* host = StationGlobals().pMsgHost) return host->ShowMessage(text, caption, style);
  std::fprintf(stderr, "%.*s%s%.*s\n", static_cast<int>(caption.size()), caption.data(), caption.empty() ? "" : ": ",
               static_cast<int>(text.size()), text.data());
  // The low four bits of the style hold the buttons, the icon sits above them. YesNo |
  // IconQuestion is 0x24, and 0x24 & 0x0F is 4, so the answer is IdNo: a question nobody can see
  // is declined. Other button sets, OkCancel among them, answer IdOk.
  return (style & 0x0F) == msgbox::YesNo ? msgbox::IdNo : msgbox::IdOk;
}

int StationLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) {
  if (IMessageHost* host = StationGlobals().pMsgHost) return host->ShowLangMessage(id, style, args);
  std::string_view text = BuiltInLangText(id);
  // An id without a text still produces a message that names it: id 5 gives "[5][1] String Not
  // Found". The arguments are dropped, as there is no text to put them in.
  if (text.empty()) return StationMessage(platform::sys::formatText("[%d][1] String Not Found", id), "", style);
  return StationMessage(platform::sys::formatText(text, args), "", style);
}

int StationLangMessageOver(platform::win::Window* pOwner, int id, int helpLineId, unsigned style,
                           const std::vector<platform::sys::FormatArg>& args) {
  if (IMessageHost* host = StationGlobals().pMsgHost)
    return host->ShowLangMessageOver(pOwner, id, helpLineId, style, args);
  // Standard error has neither an owner window nor a status bar, so both are dropped here.
  return StationLangMessage(id, style, args);
}

// An installed reporter replaces the default report entirely, its log row included.
std::string StationReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet) {
  if (IDaoErrorReporter* reporter = StationGlobals().pDaoErrors) return reporter->ReportDaoError(error, context, quiet);
  return DefaultReportDaoError(error, context, quiet);
}

std::string DefaultReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet) {
  // A failing log write reports its own error; that report writes no
  // further row, so a damaged log table cannot make the report repeat.
  static int depth = 0;
  // Built before anything can be skipped, because it is the return value even when the report is
  // quiet and no log writer is installed.
  std::string logText = platform::sys::formatText("%d %s {%s} {%s}", error.code(), error.source(), context,
                                                  error.description());
  // A report raised from inside Write finds depth at 1 and skips the log, but still shows its
  // message unless quiet.
  if (ISysLogWriter* log = StationGlobals().pSysLog; log && depth == 0) {
    ++depth;
    try {
      log->Write(sysevent::DatabaseError, false, logText);
    } catch (...) {
      // Without this step one throwing write would leave depth at 1, and no later database error
      // would reach the log.
      --depth;
      throw;
    }
    --depth;
  }
  // Quiet suppresses only the message; the log row has been written by now.
  if (!quiet) {
    std::string text = platform::sys::formatText("QET Database error:\r\nError Code: %d  Source: %s\r\nDescription: %s",
                                                 error.code(), error.source(), error.description());
    if (!context.empty()) {
      text += "\r\n";
      text += context;
    }
    StationMessage(text, "", msgbox::Ok | msgbox::IconExclamation);
  }
  return logText;
}
