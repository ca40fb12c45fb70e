#pragma once
// CDspFmtWnd: the display form editor. It shows one form of table DSP in
// the current language, page by page (tabs "0"-"9"), each row as a grey
// prompt box and a grey input box on the character grid the form engine
// lays fields out on; rows are picked with the mouse or Up/Down, removed
// with Delete, added with Insert (Shift: after the selection) and edited
// with Enter or a double click in dialog 516. The whole form is written back
// at the close question, pages in order, CNT renumbered page x 1000 + place.
// Rows stored outside pages 0-9 are kept aside and written back unchanged.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/forms/DspList.h"
#include "formatter/FmtEditor.h"

class CTblData;
namespace platform::win {
class TabControl;
}

class CDspFmtWnd : public CFmtEditor {
 public:
  static constexpr int kIdentity = 99002;
  static constexpr int kTabsId = 138;
  static constexpr int kPages = 10;
  static constexpr int kGridWidth = 635, kGridHeight = 370;  // pixels the grid stands for
  static constexpr int kHelpTopic = 661;

  CDspFmtWnd(CFormFrame* pFrame, int identity, int form, std::string description, int table);
  ~CDspFmtWnd() override;
  // Made for the frame's last display choice (form number, caption, table).
  static CDspFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);

  int CanClose() override;
  bool HasSave() const override { return false; }
  bool Save() override { return Write(); }
  // After a language switch: the rows of the new language, nothing selected
  // first, the mark cleared.
  void Reload() override;
  // Runs dialog 516 on `item`; IDOK marks the editor modified.
  int EditItem(DspRow& item);

  // ---- what it holds, for the frame and its tests
  struct Selection {
    int page = -1, index = -1;
    bool operator==(const Selection&) const = default;
  };
  int Form() const { return m_nForm; }
  int Table() const { return m_nTable; }
  const std::vector<DspRow>& Page(int page) const { return m_pages[static_cast<std::size_t>(page)]; }
  const std::vector<DspRow>& HiddenRows() const { return m_hidden; }
  Selection Selected() const { return m_sel; }
  const DspRow* SelectedItem() const;
  int ShownPage() const { return m_nShownPage; }
  void ShowPage(int page);
  int CellWidth() const { return m_nCellWidth; }
  int CellHeight() const { return m_nCellHeight; }
  int GridColumns() const { return m_nGridCols; }
  int GridRows() const { return m_nGridRows; }
  platform::win::TabControl* Tabs() const { return m_pTabs.get(); }
  // The boxes of a row of the shown page as painted (prompt, input); none
  // for a row that is not drawn (rules, line rows, rows above the window).
  struct Boxes {
    platform::win::Rect prompt, input;
  };
  std::optional<Boxes> BoxesOf(int index) const;

 protected:
  bool Write() override;

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnScroll(platform::win::Message& m);
  platform::win::LResult OnLButtonDown(platform::win::Message& m);
  platform::win::LResult OnLButtonUp(platform::win::Message& m);
  platform::win::LResult OnLButtonDblClk(platform::win::Message& m);
  platform::win::LResult OnKeyDown(platform::win::Message& m);
  platform::win::LResult OnTabChange(platform::win::NotifyHeader& h);

  bool Load();
  void Clear();
  void ShowTitle();
  void SelectFirst();
  void Select(Selection s);
  void DeleteSelected();
  void InsertItem(bool after);
  void ShowPanes();
  void SetScrollRanges();
  // Walks the shown page's rows as they are laid out: `drawn` gets each row
  // that shows boxes, with its index and boxes.
  template <class F>
  void Walk(F&& drawn) const;
  std::string PromptText(const DspRow& row) const;

  int m_nForm;
  int m_nLanguage = 0;  // of the rows held
  std::string m_strDescription;
  int m_nTable;
  std::unique_ptr<CTblData> m_pRecord;
  std::array<std::vector<DspRow>, kPages> m_pages;
  std::vector<DspRow> m_hidden;  // rows of pages beyond 0-9, as read
  Selection m_sel;
  int m_nShownPage = 0;
  std::unique_ptr<platform::win::TabControl> m_pTabs;
  int m_nCellWidth = 8, m_nCellHeight = 19;
  int m_nGridCols = 0, m_nGridRows = 0;
  int m_nVisibleCols = 0, m_nVisibleRows = 0;
  int m_nHScroll = 0, m_nVScroll = 0;
};

// Registers the display editor's maker with the frame (EditorKind::Display).
void InstallDisplayEditor();
