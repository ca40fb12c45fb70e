#pragma once
// CFmtEditor: what every editor of the formatter shares. An editor is a
// child window of the frame with an identity; it marks the frame's title
// " [Modified]" at its first change, answers the frame's close question
// (CanClose: 2 keeps it open), saves on File/Save, and writes its rows in
// one workspace transaction.
#include <functional>
#include <string>
#include <string_view>

#include "platform/win/DeviceContext.h"
#include "platform/win/Window.h"

class CFormFrame;
class COutputTranUtl;
namespace platform::dao {
class Database;
}

inline constexpr std::string_view kModifiedMark = " [Modified]";
inline constexpr int kEditorChildId = 53;

class CFmtEditor : public platform::win::Window {
 public:
  CFmtEditor(CFormFrame* pFrame, int identity, int closeText, int closeHelp);
  ~CFmtEditor() override;

  // Makes the window as a visible child of the frame inside `rect`; false
  // (after message 180 with `shortName`) when it could not be made.
  bool CreateEditor(const platform::win::Rect& rect, const std::string& name, const std::string& shortName);

  int Identity() const { return m_nIdentity; }
  bool IsModified() const { return m_bModified; }
  // 2: cancel, the editor stays (also when Yes could not write); 0: it may
  // go (saved or discarded).
  virtual int CanClose();
  virtual bool HasSave() const { return true; }
  // File/Save: writes the unsaved changes. False when nothing was written
  // though there was something to write.
  virtual bool Save() = 0;

  // After a language change: the language's rows again, unsaved changes
  // dropped (the frame asked before the change). Editors of rows of one
  // language override it.
  virtual void Reload() {}

  void SetModified();
  void ClearModified();
  CFormFrame* Frame() const { return m_pFrame; }

  // The station name, else the product name: the first part of titles.
  static std::string TitleStation();

  // The live values of the field dialog: the newest transaction with its
  // related records, and the operator stamped for printing. False when
  // there is none (the object's records stay empty).
  static bool OpenNewestTran(COutputTranUtl& tran, CFormFrame* pFrame);
  static void CloseNewestTran(COutputTranUtl& tran);

  // Makes an editor of class T and its window; null (after message 180)
  // when the window could not be made.
  template <class T>
  static T* MakeEditor(CFormFrame& frame, const platform::win::Rect& rect, int identity, const std::string& name,
                       const std::string& shortName) {
    auto* w = new T(&frame, identity);
    if (w->CreateEditor(rect, name, shortName)) return w;
    delete w;
    return nullptr;
  }

 protected:
  // The write of Save without what Save adds (a reload); true when written.
  virtual bool Write() = 0;
  // An editor with a form takes the values its controls still hold.
  virtual void TakeFormValues() {}
  void SetFrameTitle(const std::string& caption);
  // The stock fixed-pitch font's cell on this window: its average width and
  // its height plus external leading (left as they are when unmeasured).
  void MeasureFixedFont(int& charWidth, int& lineHeight);

  // Runs `body` inside a workspace transaction on the database; a DAO error
  // is reported with `context` and rolls everything back. `keep` false
  // (set by the body) rolls back without a message. True when committed.
  static bool SaveTransaction(platform::dao::Database& db, std::string_view context,
                              const std::function<bool()>& body);

  platform::win::Brush m_white{platform::win::rgb(255, 255, 255)};

 private:
  platform::win::LResult OnClose(platform::win::Message& m);

  CFormFrame* m_pFrame;
  int m_nIdentity;
  int m_nCloseText, m_nCloseHelp;
  bool m_bModified = false;
};
