#pragma once
// Two one-line entry dialogs of the main window: a badge number typed for
// the current scale, and the days after which a declined backup reminder
// comes back.
#include <string>

#include "platform/win/Dialog.h"

// What both dialogs share: a caption, a prompt, one edit with its limit and
// first text, OK and CANCEL, laid out in dialog units.
class CLineEntryDlg : public platform::win::Dialog {
 public:
  struct Layout {
    int resource;
    const char* caption;
    const char* prompt;
    platform::win::Rect promptRect, editRect;
    const char* suffix;  // a static after the edit, or null
    platform::win::Rect suffixRect;
    bool rightAligned;
    int editId;
    int limit;
    const char* initial;
    platform::win::Size size;
  };
  explicit CLineEntryDlg(const Layout& layout) : m_layout(layout) {}

  // Runs the dialog over `owner`; IDOK or IDCANCEL.
  int DoModal(platform::win::Window* owner);
  // The text taken on OK (empty after Cancel).
  std::string m_strText;

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  const Layout& m_layout;
};

class CBadgeEntryDlg : public CLineEntryDlg {
 public:
  static constexpr int kResourceId = 548, kEditId = 566, kLimit = 18;
  CBadgeEntryDlg();
};

class CCodeEntryDlg : public CLineEntryDlg {
 public:
  static constexpr int kResourceId = 554, kEditId = 538, kLimit = 4;
  CCodeEntryDlg();
};
