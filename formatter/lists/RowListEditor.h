#pragma once
// CRowListEditor: what the list and sequence editors share: a fixed-font
// list of rows under a heading line, one row current, Enter or a double
// click editing it, Delete removing it and Insert adding one before it
// (after it with Shift); the rows are renumbered 1, 2, ... at every refill.
#include <string>

#include "formatter/AscFmtWnd.h"
#include "formatter/FmtEditor.h"

class CRowListEditor : public CFmtEditor {
 public:
  static constexpr int kListId = 114;
  CRowListEditor(CFormFrame* pFrame, int identity, int closeText, int closeHelp);

  void RefillList();
  void EditItem();
  void DeleteItem();
  void InsertItem();
  int Current() const { return m_nCurrent; }
  CAscFmtList& List() { return m_list; }

 protected:
  virtual int Count() const = 0;
  // Numbers row `i` (i + 1) and gives its line.
  virtual std::string Line(int i) = 0;
  // The item dialog on row `i`; true when it changed the row.
  virtual bool EditAt(int i) = 0;
  // A new row through the item dialog, put at `at` on OK; true when added.
  virtual bool InsertAt(int at) = 0;
  virtual void EraseAt(int i) = 0;

  void CreateList();
  void PlaceList();
  void PaintHeading(const std::string& heading);
  bool preTranslate(platform::win::Message& m) override;

  int m_nCurrent = -1;
  bool m_bSelectFirst = false;  // with no current row the first line is shown selected
  int m_nCharWidth = 8, m_nLineHeight = 13;
  CAscFmtList m_list;

 private:
  void OnListSelect();
};
