#pragma once
// CFmtListEditor: an editor whose rows are one list in the fixed-pitch
// font under a heading line: Delete, Insert (Shift+Insert after the current
// row) and Enter or a double click act on the current row, which follows
// the list's selection.
#include "formatter/AscFmtWnd.h"
#include "formatter/FmtEditor.h"

class CFmtListEditor : public CFmtEditor {
 public:
  static constexpr int kListId = 114;
  CAscFmtList& List() { return m_list; }
  int Current() const { return m_nCurrent; }

  virtual void DeleteCurrent() = 0;
  virtual void InsertEntry() = 0;
  virtual void EditCurrent() = 0;

 protected:
  // The heading is drawn `headingRow` line heights down, the list fills the
  // window from `listRow` line heights down.
  CFmtListEditor(CFormFrame* pFrame, int identity, int closeText, int closeHelp, const char* heading, int headingRow,
                 int listRow);
  ~CFmtListEditor() override;
  // Measures the font and makes the list (on the window's creation).
  void CreateList();
  // Places the list and gives it the focus (once it is filled).
  void ShowList();
  virtual int ItemCount() const = 0;
  bool preTranslate(platform::win::Message& m) override;

  int m_nCurrent = -1;
  int m_nCharWidth = 8, m_nLineHeight = 13;
  CAscFmtList m_list;

 private:
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  void OnListSelect();
  void OnListDblClick() { EditCurrent(); }
  const char* m_pszHeading;
  int m_nHeadingRow, m_nListRow;
};
