#pragma once
// The system menu: the supervisor's entry to everything but weighing. A view
// of large owner-drawn rows (a 32 x 32 picture and a text each) between two
// copies of a logo, offering only the entries the logged-in operator's
// profile allows; running an entry sends its command to the main window.
// The list class serves the utilities menu too, with its own entry table.
#include <cstdint>
#include <string>
#include <vector>

#include "common/ui/QetWnd.h"
#include "platform/win/Controls.h"

class CTblData;

namespace sysmenu {
// Menu tables fixed in the program: {text id (also the picture's bitmap id), command}.
struct Entry {
  int textId;
  int command;
};
inline constexpr int kSystemMenu = 0, kUtilitiesMenu = 1, kConfigMenu = 2;
const std::vector<Entry>& Table(int menuTable);

inline constexpr int kListId = 10;
inline constexpr int kViewId = 6;
inline constexpr int kRowHeight = 36;
inline constexpr int kCompositionWidth = 400, kCompositionHeight = 32;
inline constexpr int kCaptionText = 9180;
inline constexpr int kHelpId = 532;
inline constexpr int kLogoBitmap = 202;
inline constexpr int kMenuColourItem = 23;  // "Menu Windows"
inline constexpr int kCheckBackupCommand = 10241;

// The entries of the system menu (numbers into its table, in order) that
// `profile` allows with the process-wide settings (tables in use,
// ACCTVEH). None without a profile.
std::vector<int> EntriesFor(const CTblData* profile);
}  // namespace sysmenu

class CMenuListBox : public platform::win::ListBox {
 public:
  // `owner` receives the commands (null: the station's main window).
  CMenuListBox(CTblData* settings, CTblData* profile, int menuTable, platform::win::Window* owner = nullptr);
  ~CMenuListBox() override;

  // Adds entry k of the menu table; returns its row.
  int AddItem(int k);
  // Sends the command of the row's entry to the owner; nothing for no row.
  void ExecSel(int row);
  // Empties the list and its entries.
  void ResetItems();
  int GetRowCount() const { return m_nRows; }
  int GetMenuTable() const { return m_nMenuTable; }
  const std::string& EntryText(int row) const;

  // What the list's parent forwards: the row drawing and its height.
  void DrawItem(const platform::win::DrawItem& item);
  static int MeasureItem() { return sysmenu::kRowHeight; }

  // Creates the list as a child of `parent` (owner-drawn rows of fixed height).
  bool CreateList(platform::win::Window* parent, const platform::win::Rect& rect, std::uint32_t extraStyle);

 private:
  struct Item {
    const platform::win::Bitmap* bitmap = nullptr;
    std::string text;
  };
  std::vector<Item> m_items;
  platform::win::Bitmap m_composition;
  CTblData* m_pSettings;
  CTblData* m_pProfile;
  int m_nRows = 0;
  platform::win::Handle m_owner;
  int m_nMenuTable;
};

class CSysMenuWindow : public CQetWnd {
 public:
  // `rect`: the main window's work area; the view starts at 20% of its height.
  explicit CSysMenuWindow(const platform::win::Rect& rect, platform::win::Window* parent = nullptr);
  ~CSysMenuWindow() override;

  bool Create(platform::win::Window* parent);
  CMenuListBox* List() { return m_pList; }
  // Runs the selected row (Enter and a double click).
  void RunSelected();

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnSetFocus(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnDrawItem(platform::win::Message& m);
  platform::win::LResult OnMeasureItem(platform::win::Message& m);
  platform::win::LResult OnCharToItem(platform::win::Message& m);
  void OnOK();
  void OnListDblClk();
  void OnRefreshLayout();
  void Fill();
  void PlaceList();

  platform::win::Rect m_rect;
  CMenuListBox* m_pList = nullptr;  // a child: deleted with its window
  platform::win::Brush m_brush;
  platform::win::Bitmap m_logo;
};
