#pragma once
// Menus (bars and popups) built at run time, and accelerator tables.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Message.h"

namespace platform::win {

class Window;

// Item flags, as the menu functions take them.
constexpr unsigned MF_STRING = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_CHECKED = 0x0008,
                   MF_POPUP = 0x0010, MF_END = 0x0080, MF_SEPARATOR = 0x0800, MF_BYCOMMAND = 0x0000,
                   MF_BYPOSITION = 0x0400;

class Menu {
 public:
  struct Item {
    int id = 0;  // command; 0 for a separator or a popup
    std::string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    std::unique_ptr<Menu> popup;
  };
  Menu() = default;
  // A menu from the standard in-memory menu template: a header of two 16-bit
  // zeros, then items: 16-bit options (MF_POPUP, MF_END, MF_GRAYED,
  // MF_CHECKED, ...), a 16-bit command id unless a popup, and a UTF-16 text
  // ending with a 0; a popup's items follow it up to the one with MF_END, and
  // MF_END on a top item ends the menu. nullptr when it is malformed.
  static std::unique_ptr<Menu> fromTemplate(const std::vector<std::uint8_t>& bytes);
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Appends a command (flags: MF_GRAYED, MF_CHECKED, MF_SEPARATOR).
  void append(int id, const std::string& text, unsigned flags = MF_STRING);
  void appendSeparator() { append(0, "", MF_SEPARATOR); }
  // Appends a popup and returns it to fill.
  Menu& appendPopup(const std::string& text);
  void insert(int position, int id, const std::string& text, unsigned flags = MF_STRING);
  bool remove(int id);  // by command, any depth
  void clear() { items_.clear(); }

  int count() const { return static_cast<int>(items_.size()); }
  const Item& at(int position) const { return items_.at(static_cast<std::size_t>(position)); }
  Item& at(int position) { return items_.at(static_cast<std::size_t>(position)); }
  Menu* popup(int position) { return items_.at(static_cast<std::size_t>(position)).popup.get(); }
  Item* find(int id);  // any depth
  bool check(int id, bool on);
  bool enable(int id, bool on);
  bool setText(int id, const std::string& text);
  bool checked(int id);
  bool grayed(int id);

  // Runs the owner's command enabling pass over the items of this menu and
  // its popups (what happens before a popup opens).
  void updateItems(Window& owner);
  // Shows the menu as a popup owned by `owner`; the chosen command (0 for
  // none) is posted to the owner as WM_COMMAND and returned.
  int trackPopup(Window& owner);

 private:
  std::vector<Item> items_;
};

struct Accelerator {
  int vk = 0;
  unsigned modifiers = 0;  // Modifier bits
  int command = 0;
};

struct AcceleratorTable {
  std::vector<Accelerator> keys;
  // The command of a key, 0 when none.
  int find(int vk, unsigned modifiers) const;
};

}  // namespace platform::win
