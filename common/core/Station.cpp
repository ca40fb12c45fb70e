#include "common/core/Station.h"

#include <cstdio>

#include "platform/dao/Error.h"

CStationGlobals& StationGlobals() {
  static CStationGlobals globals;
  return globals;
}

std::string_view BuiltInLangText(int id) {
  switch (id) {
    case langmsg::DatabaseNotOpen: return "Database is not open";
    case langmsg::FailedToOpenTable: return "Failed to open [%s] table";
    case langmsg::IdNotFound: return "%s: [%s] Not Found";
    default: return {};
  }
}

int StationMessage(std::string_view text, std::string_view caption, unsigned style) {
  if (IMessageHost* host = StationGlobals().pMsgHost) return host->ShowMessage(text, caption, style);
  std::fprintf(stderr, "%.*s%s%.*s\n", static_cast<int>(caption.size()), caption.data(), caption.empty() ? "" : ": ",
               static_cast<int>(text.size()), text.data());
  return (style & 0x0F) == msgbox::YesNo ? msgbox::IdNo : msgbox::IdOk;
}

int StationLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) {
  if (IMessageHost* host = StationGlobals().pMsgHost) return host->ShowLangMessage(id, style, args);
  std::string_view text = BuiltInLangText(id);
  if (text.empty()) return StationMessage(platform::sys::formatText("[%d][1] String Not Found", id), "", style);
  return StationMessage(platform::sys::formatText(text, args), "", style);
}

std::string StationReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet) {
  if (IDaoErrorReporter* reporter = StationGlobals().pDaoErrors) return reporter->ReportDaoError(error, context, quiet);
  return DefaultReportDaoError(error, context, quiet);
}

std::string DefaultReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet) {
  // A failing log write reports its own error; that report writes no
  // further row, so a damaged log table cannot make the report repeat.
  static int depth = 0;
  std::string logText = platform::sys::formatText("%d %s {%s} {%s}", error.code(), error.source(), context,
                                                  error.description());
  if (ISysLogWriter* log = StationGlobals().pSysLog; log && depth == 0) {
    ++depth;
    try {
      log->Write(sysevent::DatabaseError, false, logText);
    } catch (...) {
      --depth;
      throw;
    }
    --depth;
  }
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
