#pragma once
// CVListSource: what an owner-data list asks of the window that answers for
// its rows. Every operation has a do-nothing default.
#include <cstdint>
#include <string>

#include "platform/win/Message.h"

class CVListSource {
 public:
  virtual ~CVListSource() = default;
  // Rows `from` to `to` are about to be shown.
  virtual void OnCacheHint(int id, int from, int to) { (void)id, (void)from, (void)to; }
  // The row to go to for a typed text.
  virtual int OnFindItem(int id, const std::string& text) { return (void)id, (void)text, 0; }
  // The text of one cell (asked with LVIF_TEXT in `mask`), cut to `size`.
  virtual void GetCellText(int id, int row, int column, unsigned mask, int& image, unsigned& state,
                           std::string& text, int size) {
    (void)id, (void)row, (void)column, (void)mask, (void)image, (void)state, (void)text, (void)size;
  }
  // The row's mark (the index of its small picture).
  virtual std::uintptr_t GetItemData(int row) { return (void)row, 0; }
  virtual void OnColumnClick(int id, int newColumn, int oldColumn) { (void)id, (void)newColumn, (void)oldColumn; }
  virtual void OnClick() {}
  virtual void OnDblClick() {}
  virtual void OnKeyDown(int vk) { (void)vk; }
  virtual void OnContextMenu(platform::win::Point screen) { (void)screen; }
};
