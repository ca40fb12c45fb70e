#pragma once
// CVListCtrl: an owner-data list view in report mode whose rows another
// window answers for (its CVListSource). It draws its rows itself: the
// selection, alternating row colours, the sort column in its own colours,
// a grid line after each cell and the row's small picture (its mark) in
// column 0.
#include <cstdint>

#include "common/lists/ListSource.h"
#include "platform/win/ListView.h"

// The class name panes are made by (platform::win::makeWindowOfClass).
inline constexpr const char* kVListCtrlClass = "CVListCtrl";
// Registers the class (once; later calls do nothing).
void RegisterVListCtrlClass();

class CVListCtrl : public platform::win::ListView {
 public:
  CVListCtrl();

  static constexpr std::uint32_t kStyle = platform::win::WS_CHILD | platform::win::WS_VISIBLE |
                                          platform::win::WS_BORDER | platform::win::WS_TABSTOP |
                                          platform::win::LVS_REPORT | platform::win::LVS_OWNERDRAWFIXED |
                                          platform::win::LVS_OWNERDATA | platform::win::LVS_AUTOARRANGE;

  void SetAltRows(int on, platform::win::Color colour) {
    altRows = on;
    altRowColor = colour;
  }
  // Sets the number of rows, keeping what is drawn.
  void SetItemCount(int n) { setItemCount(n); }
  // The background of a cell as a row drawing fills it.
  platform::win::Color CellColour(int row, int column, bool selected) const;

  CVListSource* source = nullptr;
  int ctrlId = -1;
  platform::win::Color textColor = 0x000000;
  platform::win::Color windowColor = 0xFFFFFF;
  platform::win::Color highlightTextColor = 0xFFFFFF;
  platform::win::Color highlightColor = 0xD77800;
  platform::win::Color altRowColor = 0xC0C0C0;
  platform::win::Color sortEvenColor = 0xEBEBEB;
  platform::win::Color sortOddColor = 0xC0E6C0;
  int altRows = 0;
  int sortColumn = -1;

 private:
  int SourceId() const { return ctrlId == -1 ? id() : ctrlId; }
  platform::win::LResult OnCacheHint(platform::win::NotifyHeader& h);
  platform::win::LResult OnFind(platform::win::NotifyHeader& h);
  platform::win::LResult OnDispInfo(platform::win::NotifyHeader& h);
  platform::win::LResult OnColumn(platform::win::NotifyHeader& h);
  platform::win::LResult OnClickN(platform::win::NotifyHeader& h);
  platform::win::LResult OnDblClickN(platform::win::NotifyHeader& h);
  platform::win::LResult OnKey(platform::win::Message& m);
  platform::win::LResult OnContext(platform::win::Message& m);
  platform::win::LResult OnErase(platform::win::Message& m);
  platform::win::LResult OnDrawRow(platform::win::Message& m);
  void DrawRow(const platform::win::DrawItem& item);
};
