/*
 * Turns a database error into a log text and, unless quiet is asked for, a question to the
 * operator that can lead to a help topic. The logging comes before the message, so it does not
 * depend on the answer. The help calls and the wait are replaceable function objects.
 */
#include "common/station/DaoErrorReport.h"

#include <chrono>
#include <thread>

#include "common/station/ConfigDll.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/sys/Path.h"

using platform::sys::formatText;

namespace {

constexpr long kHelpShowTopic = 1;
constexpr int kHelpWaitMs = 3000;

// The dot is not part of the test: "A.HLP" and "a.hlp" pass, "HALVIK.CHM" does not.
bool EndsWithHlp(const std::string& file) {
  return file.size() >= 3 && platform::sys::namesEqualNoCase(std::string_view(file).substr(file.size() - 3), "HLP");
}

}  // namespace

CDaoErrorReport::CDaoErrorReport()
    : m_winHelp([](const std::string&, long) {}),
      m_dllHelp([](const std::string& file, long context) {
        // The help object is looked up at each call, so a reporter may be made before
        // InitHelpFile. An empty file name becomes null, which makes CallHelp use the object's
        // file.
        CallHelp(HelpObject(), context, kHelpShowTopic, nullptr, file.empty() ? nullptr : file.c_str());
      }),
      m_wait([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

std::string CDaoErrorReport::ReportDaoError(const platform::dao::DaoError& error, std::string_view context,
                                            bool quiet) {
  // The log text and its row (the shared part of every report).
  std::string logText = DefaultReportDaoError(error, context, true);
  if (quiet) return logText;

  std::string text = formatText("QET Database error:\r\nError Code: %d  Source: %s\r\nDescription: %s", error.code(),
                                error.source(), error.description());
  if (!context.empty()) {
    text += "\r\n";
    text += context;
  }
  text += "\r\n\nDisplay Help?";
  if (StationMessage(text, "", msgbox::YesNo | msgbox::IconExclamation) == msgbox::IdYes) {
    if (EndsWithHlp(error.helpFile())) {
      // An empty function is skipped, so a step can be switched off by setting one.
      if (m_winHelp) m_winHelp(error.helpFile(), error.helpContext());
    } else {
      if (m_dllHelp) m_dllHelp(error.helpFile(), error.helpContext());
      if (m_wait) m_wait(kHelpWaitMs);
    }
  }
  return logText;
}

const std::string& ReportDaoError(const platform::dao::DaoError& error, std::string_view context, bool quiet) {
  static std::string lastLogText;
  lastLogText = StationReportDaoError(error, context, quiet);
  return lastLogText;
}
