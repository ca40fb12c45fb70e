#pragma once
// CTktFmtWnd: the ticket layout editor. The layout's fields are drawn on a
// character grid in the stock fixed-pitch font, each as long as its output
// length; the mouse selects (click, Ctrl+click, rubber band), drags and
// double-clicks them into the field dialog, the keyboard and the Edit menu
// delete, copy, cut and paste them. Its commands also set the page
// (dialog 515), the layout's condition, back the layout up to a file and
// restore it, and test-print it with the newest transaction.
#include <memory>
#include <string>
#include <vector>

#include "formatter/FmtEditor.h"
#include "formatter/TktLayout.h"

class CTblData;
class CTestPrintTran;

class CTktFmtWnd : public CFmtEditor {
 public:
  // The editor for command 331-334, made in `rect` of the frame; null when
  // its window could not be made.
  static CTktFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  CTktFmtWnd(CFormFrame* pFrame, int identity);
  ~CTktFmtWnd() override;

  bool Save() override;
  void DeleteSelected();
  void CopySelected();
  void Paste();
  bool HasSelection() const { return !m_selection.empty(); }

  // What the window shows and holds, for the frame and tests.
  const std::string& TableName() const { return m_strTable; }
  const std::string& Caption() const { return m_strCaption; }
  CTktLayout& Layout() { return m_layout; }
  std::vector<CTktField*> Selection() const;
  int CharWidth() const { return m_nCharWidth; }
  int LineHeight() const { return m_nLineHeight; }
  int Repaints() const { return m_nRepaints; }
  bool RewriteAll() const { return m_bRewriteAll; }
  // The rectangle of a field in client pixels.
  platform::win::Rect FieldRect(const CTktField& f) const;
  bool LoadLayout();
  bool WriteLayout();
  // The text a field shows on the grid.
  static std::string FieldText(const CTktField& f);

  // The commands of the ticket menu, also sent by the frame.
  void OnSettings();
  void OnCondition();
  void OnBackup();
  void OnRestore();
  void OnTestPrint();

 protected:
  bool Write() override { return WriteLayout(); }
  bool preTranslate(platform::win::Message& m) override;

 private:
  struct SelNode {
    int x0 = 0, y0 = 0;  // where the field was when the drag began
    CTktField* item = nullptr;
  };
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnScroll(platform::win::Message& m);
  platform::win::LResult OnLButtonDown(platform::win::Message& m);
  platform::win::LResult OnMouseMove(platform::win::Message& m);
  platform::win::LResult OnLButtonUp(platform::win::Message& m);
  platform::win::LResult OnLButtonDblClk(platform::win::Message& m);
  platform::win::LResult OnKeyDown(platform::win::Message& m);
  platform::win::LResult OnCommand(platform::win::Message& m);

  void Repaint();
  void SetScrollRanges();
  CTktField* HitTest(platform::win::Point p) const;
  bool IsSelected(const CTktField* f) const;
  void Select(CTktField* f);
  void ShowPanes(const CTktField& f);
  // Keeps a field inside the ticket, marking it and the editor changed.
  bool ClampItem(CTktField& f);

  std::string m_strTable, m_strCaption;
  std::unique_ptr<CTblData> m_pRecord;
  CTktLayout m_layout;
  bool m_bRewriteAll = false;
  std::vector<SelNode> m_selection;  // the last node is the anchor
  bool m_bDragging = false;
  int m_nGrab = 0;
  bool m_bBand = false;
  platform::win::Point m_band1, m_band2;
  int m_nCharWidth = 8, m_nLineHeight = 13;
  int m_nClientWidth = 0, m_nClientHeight = 0, m_nVisibleCols = 0, m_nVisibleLines = 0;
  int m_nFirstCol = 0, m_nFirstLine = 0;
  int m_nRepaints = 0;
  std::unique_ptr<CTestPrintTran> m_pTran;
};
