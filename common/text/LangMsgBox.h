#pragma once
// Message boxes from language texts: the text is a message-box text (type 1)
// and the help line a help-line text (type 2), each filled with its own
// arguments by the safe formatter. While the box is up the status bar shows
// the help line in its single-text mode.
//
// Also the window that owns the boxes and dialogs of the library when no
// owner is given (the program's main window), the caption of the boxes (the
// application title), and CLangMessageHost, the station's message host over
// these boxes.

#include <string>
#include <string_view>
#include <vector>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "platform/sys/Format.h"

namespace platform::win {
class Window;
}


// The caption of message boxes ("Halvik" until set).
const std::string& AppTitle();
void SetAppTitle(std::string title);

class CLangMsgBox {
 public:
  using Args = std::vector<platform::sys::FormatArg>;

  explicit CLangMsgBox(int messageId, const Args& args = {});
  template <class... A>
    requires(sizeof...(A) > 0 && (std::constructible_from<platform::sys::FormatArg, const A&> && ...))
  CLangMsgBox(int messageId, const A&... args) : CLangMsgBox(messageId, Args{platform::sys::FormatArg(args)...}) {}
  virtual ~CLangMsgBox() = default;

  void SetText(int messageId, const Args& args = {});
  template <class... A>
    requires(sizeof...(A) > 0)
  void SetText(int messageId, const A&... args) {
    SetText(messageId, Args{platform::sys::FormatArg(args)...});
  }
  void SetHelpLine(int textId, const Args& args = {});
  template <class... A>
    requires(sizeof...(A) > 0)
  void SetHelpLine(int textId, const A&... args) {
    SetHelpLine(textId, Args{platform::sys::FormatArg(args)...});
  }

  const std::string& GetText() const { return m_strText; }
  const std::string& GetHelpLine() const { return m_strHelpLine; }

  // Shows the box over `pOwner` (null: the main window) with the style
  // flags; returns the button chosen (IDOK, IDYES, ...).
  int Show(platform::win::Window* pOwner = nullptr, unsigned flags = 0);

 private:
  std::string m_strText;
  std::string m_strHelpLine;
};

// A message box with a text as it is: the help line in the status bar while
// it is up, the caption (empty: the application title) and the flags. With
// no window loop on the thread the text goes to standard error and the
// box's default button is the answer.
int ShowStationBox(platform::win::Window* pOwner, std::string_view text, std::string_view helpLine,
                   std::string_view caption, unsigned flags);

// The station's message host: plain texts and language messages as boxes
// over the main window.
class CLangMessageHost : public IMessageHost {
 public:
  int ShowMessage(std::string_view text, std::string_view caption, unsigned style) override;
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override;
  int ShowLangMessageOver(platform::win::Window* pOwner, int id, int helpLineId, unsigned style,
                          const std::vector<platform::sys::FormatArg>& args) override;
};
