#pragma once
// The one place where database errors are shown to the operator and logged.
//
// ReportDaoError(error, context, quiet):
//  - log text "%d %s {%s} {%s}" (code, source, context, description), kept
//    in one process-wide text, written as event 290 through the system log
//    writer when there is one (a report raised while that row is written
//    writes no further row);
//  - unless quiet: the message "QET Database error:\r\nError Code: %d
//    Source: %s\r\nDescription: %s", the context on a line of its own, and
//    "\r\n\nDisplay Help?" with Yes and No; on Yes the error's help topic is
//    shown: through the Windows help engine for a help file ending in "HLP"
//    (any case), else through the help library (CallHelp), followed by a
//    wait of 3000 ms.
//
// CDaoErrorReport is the reporter a program installs in
// StationGlobals().pDaoErrors; its help steps can be replaced (tests, and a
// program whose loop runs during the wait).

#include <functional>
#include <string>
#include <string_view>

#include "common/core/Station.h"

class CDaoErrorReport : public IDaoErrorReporter {
 public:
  // Shows help topic `context` of `helpFile`.
  using HelpCall = std::function<void(const std::string& helpFile, long context)>;
  using Wait = std::function<void(int milliseconds)>;

  CDaoErrorReport();

  std::string ReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet) override;

  // A help file of the Windows help engine: this system has no such engine,
  // so by default nothing is shown.
  void SetWinHelp(HelpCall call) { m_winHelp = std::move(call); }
  // Any other help file: by default CallHelp with the global help object.
  void SetDllHelp(HelpCall call) { m_dllHelp = std::move(call); }
  // The wait after the help library's topic: by default the thread sleeps.
  void SetWait(Wait wait) { m_wait = std::move(wait); }

 private:
  HelpCall m_winHelp;
  HelpCall m_dllHelp;
  Wait m_wait;
};

// The report through the installed reporter (StationReportDaoError); the
// log text stays valid until the next report.
const std::string& ReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet);
