/*
 * Turns language texts into message boxes: CLangMsgBox looks up and fills its texts, and
 * ShowStationBox puts them on screen with a help line in the status bar. CLangMessageHost leads
 * the station's message calls down the same path, so they share the owner, title and no-loop
 * handling there.
 */
#include "common/text/LangMsgBox.h"

#include <cstdio>

#include "common/text/LangStrings.h"
#include "common/core/StatusLine.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

std::string g_strAppTitle = "Halvik";

}  // namespace

const std::string& AppTitle() { return g_strAppTitle; }

void SetAppTitle(std::string title) { g_strAppTitle = std::move(title); }

CLangMsgBox::CLangMsgBox(int messageId, const Args& args) { SetText(messageId, args); }

// The text is looked up and filled at once, so a later change of language does not alter a box
// already prepared.
void CLangMsgBox::SetText(int messageId, const Args& args) {
  m_strText = formatText(LangString(messageId, langtype::MsgBox), args);
}

void CLangMsgBox::SetHelpLine(int textId, const Args& args) {
  m_strHelpLine = formatText(LangString(textId, langtype::HelpLine), args);
}

int CLangMsgBox::Show(win::Window* pOwner, unsigned flags) {
  // Without a help line of its own the status bar shows the program's
  // text for message boxes, which the station programs leave empty.
  return ShowStationBox(pOwner, m_strText, m_strHelpLine, {}, flags);
}

int ShowStationBox(win::Window* pOwner, std::string_view text, std::string_view helpLine, std::string_view caption,
                   unsigned flags) {
  std::string title(caption.empty() ? std::string_view(AppTitle()) : caption);
  // Without a loop on this thread nobody could answer a box, so the call returns the default
  // answer for these flags instead of waiting.
  if (!win::Loop::currentOrNull()) {
    // The length is passed because a string_view need not end in a null character.
    std::fprintf(stderr, "%s: %.*s\n", title.c_str(), static_cast<int>(text.size()), text.data());
    win::ModalRequest request;
    request.flags = flags;
    return win::HeadlessBackend::defaultAnswer(request);
  }
  if (!pOwner) pOwner = StationMainWindow();
  if (IStatusLine* pLine = StationStatusLine()) pLine->ShowStatusText(helpLine);
  int answer = win::messageBox(pOwner, std::string(text), title, flags);
  // Asked again: the bar may have gone while the box was up.
  if (IStatusLine* pAfter = StationStatusLine()) pAfter->ShowStatusText({});
  return answer;
}

int CLangMessageHost::ShowMessage(std::string_view text, std::string_view caption, unsigned style) {
  return ShowStationBox(nullptr, text, {}, caption, style);
}

int CLangMessageHost::ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) {
  return CLangMsgBox(id, args).Show(nullptr, style);
}

int CLangMessageHost::ShowLangMessageOver(win::Window* pOwner, int id, int helpLineId, unsigned style,
                                          const std::vector<platform::sys::FormatArg>& args) {
  CLangMsgBox box(id, args);
  // An id of -1 means no help line; the box then shows an empty one.
  if (helpLineId != -1) box.SetHelpLine(helpLineId);
  return box.Show(pOwner, style);
}
