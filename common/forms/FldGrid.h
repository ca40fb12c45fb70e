#pragma once
// The line grid of a multi-line String field: one numbered row per line of
// the text (column 0 the numbers, column 1 the lines), and an edit placed
// over the current cell while a line is typed.
//
// Keys of the grid: a character or Enter starts editing the current line
// (Enter with its text, a character with that character), as does a double
// click; Up and Down move; Delete removes the current line (the lines below
// move up); Insert opens an empty line at the current row. Keys of the cell
// edit: Enter keeps the line and goes back to the grid, Esc drops the typing,
// Up and Down keep it and move. The grid starts with kRows rows and grows as
// a text needs, so no line is ever lost.
#include <string>
#include <string_view>

#include "platform/win/Controls.h"
#include "platform/win/Grid.h"

inline constexpr int ID_GRID_UP = 155;    // commit and move one row up
inline constexpr int ID_GRID_DOWN = 156;  // commit and move one row down
inline constexpr int ID_GRID_COMMIT = 157;

// The in-place edit of the grid's current cell.
class CGridEdit : public platform::win::Edit {
 public:
  CGridEdit();

 private:
  platform::win::LResult OnKeyDown(platform::win::Message& m);
  platform::win::LResult OnChar(platform::win::Message& m);
  platform::win::LResult OnKillFocus(platform::win::Message& m);
  platform::win::LResult OnGetDlgCode(platform::win::Message&) {
    return platform::win::DLGC_WANTALLKEYS | platform::win::DLGC_WANTCHARS | platform::win::DLGC_WANTARROWS;
  }
};

class CFldGrid : public platform::win::Grid {
 public:
  static constexpr int kRows = 50;
  static constexpr int kNumberTwips = 250;
  static constexpr int kTextTwips = 1600;

  CFldGrid();
  ~CFldGrid() override;

  // Creates the grid and sets it up (rows, numbers, widths, the cell edit).
  bool Create(platform::win::Window* pParent, int id, const platform::win::Rect& rect, std::uint32_t style);

  // The lines of a text (split at CR LF; the piece after the last one, even
  // empty, included) into the rows from the first, every other row emptied.
  void SetLines(std::string_view text);
  // The lines up to the last one that holds more than blanks, tabs, CR and
  // LF, joined with CR LF (each as it is); empty for an empty grid. A line
  // being typed in the cell edit counts with its typed text.
  std::string GetLines() const;

  // Editing a cell: the cell edit over the current cell with `key` (Enter:
  // the cell's text, all selected; another character: that character).
  void StartEdit(int key);
  // The cell edit's text into the current cell, when it is shown.
  void Commit();
  void CancelEdit();
  CGridEdit& GetCellEdit() { return m_edit; }
  // The last row holding text; -1 when none does.
  int LastTextRow() const;
  void DeleteLine();
  void InsertLine();

 private:
  void SetRowCount(int rows);
  void MoveRow(int row);
  platform::win::LResult OnKeyPress(platform::win::NotifyHeader& h);
  platform::win::LResult OnDblClick(platform::win::NotifyHeader& h);
  platform::win::LResult OnLeaveCell(platform::win::NotifyHeader& h);
  platform::win::LResult OnKeyDown(platform::win::Message& m);
  platform::win::LResult OnSetFocus(platform::win::Message& m);
  platform::win::LResult OnGetDlgCode(platform::win::Message&) {
    return platform::win::DLGC_WANTARROWS | platform::win::DLGC_WANTCHARS;
  }
  void OnUp();
  void OnDown();

  CGridEdit m_edit;
  int m_nFirstLeft = 0, m_nFirstTop = 0;  // twips of cell (0, 0) at set-up
  int m_nPpiY = 96, m_nPpiX = 96;
};
