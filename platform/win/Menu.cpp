/*
 * Edits a tree of menu items, shows it as a popup and builds it from template bytes, and looks up
 * accelerator keys. Each popup item owns its submenu, so the lookups by command id walk the tree
 * depth first and act on the first match. The check, enable, text and query methods all go through
 * find() and report false when no item has the id. trackPopup() lets the owner refresh the items,
 * runs the popup as a modal request of the loop and posts the choice back to the owner.
 */
#include "platform/win/Menu.h"

#include "platform/win/Backend.h"
#include "platform/win/Loop.h"
#include "platform/win/Text.h"
#include "platform/win/Window.h"

namespace platform::win {

void Menu::append(int id, const std::string& text, unsigned flags) { insert(count(), id, text, flags); }

void Menu::insert(int position, int id, const std::string& text, unsigned flags) {
  Item item;
  item.id = id;
  item.text = text;
  item.separator = (flags & MF_SEPARATOR) != 0;
  item.grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
  item.checked = (flags & MF_CHECKED) != 0;
  // A position outside 0 to count() appends, so the iterator arithmetic below stays within the
  // vector.
  if (position < 0 || position > count()) position = count();
  items_.insert(items_.begin() + position, std::move(item));
}

Menu& Menu::appendPopup(const std::string& text) {
  Item item;
  item.text = text;
  item.popup = std::make_unique<Menu>();
  items_.push_back(std::move(item));
  // The submenu is held by pointer, so this reference stays valid when items_ later grows and
  // moves its items.
  return *items_.back().popup;
}

Menu::Item* Menu::find(int id) {
  for (Item& i : items_) {
    // Separators and popups are skipped because their id is 0 by default and is not a command.
    if (!i.separator && !i.popup && i.id == id) return &i;
    if (i.popup)
      if (Item* f = i.popup->find(id)) return f;
  }
  return nullptr;
}

bool Menu::remove(int id) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (!it->popup && !it->separator && it->id == id) {
      items_.erase(it);
      return true;
    }
    if (it->popup && it->popup->remove(id)) return true;
  }
  return false;
}

bool Menu::check(int id, bool on) {
  Item* i = find(id);
  if (i) i->checked = on;
  return i != nullptr;
}

bool Menu::enable(int id, bool on) {
  Item* i = find(id);
  if (i) i->grayed = !on;
  return i != nullptr;
}

bool Menu::setText(int id, const std::string& text) {
  Item* i = find(id);
  if (i) i->text = text;
  return i != nullptr;
}

bool Menu::checked(int id) {
  Item* i = find(id);
  return i && i->checked;
}

bool Menu::grayed(int id) {
  Item* i = find(id);
  return i && i->grayed;
}

void Menu::updateItems(Window& owner) {
  for (Item& i : items_) {
    if (i.popup) {
      i.popup->updateItems(owner);
      continue;
    }
    if (i.separator) continue;
    Window::CommandState st;
    st.id = i.id;
    st.enabled = !i.grayed;
    st.checked = i.checked;
    // The state is copied back only when the owner answers true; otherwise the item keeps its
    // check and gray marks.
    if (owner.updateCommand(st)) {
      i.grayed = !st.enabled;
      i.checked = st.checked;
    }
  }
}

int Menu::trackPopup(Window& owner) {
  // The owner hears of the popup first, so that items it changes in response are covered by the
  // enabling pass that follows.
  owner.send(WM_INITMENUPOPUP, 0, 0);
  updateItems(owner);
  ModalRequest r;
  r.kind = ModalRequest::Kind::PopupMenu;
  r.owner = &owner;
  r.menu = this;
  int id = Loop::current().ask(r);
  // The item is looked up again after the modal request, and a choice that is gone or grayed
  // counts as none.
  Item* item = id ? find(id) : nullptr;
  if (!item || item->grayed) return 0;
  owner.post(WM_COMMAND, makeWParam(static_cast<unsigned>(id), 0), 0);
  return id;
}

namespace {

// Reads the items of one level; false when malformed.
bool readLevel(const std::vector<std::uint8_t>& b, std::size_t& pos, Menu& into, int depth) {
  auto word = [&](std::uint16_t& out) {
    if (pos + 2 > b.size()) return false;
    out = static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8));
    pos += 2;
    return true;
  };
  // The nesting limit bounds the recursion whatever the bytes say.
  if (depth > 8) return false;
  for (;;) {
    std::uint16_t options = 0, id = 0;
    if (!word(options)) return false;
    bool popup = (options & MF_POPUP) != 0;
    if (!popup && !word(id)) return false;
    std::u16string text;
    for (;;) {
      std::uint16_t c = 0;
      if (!word(c)) return false;
      if (c == 0) break;
      text.push_back(static_cast<char16_t>(c));
    }
    std::u32string wide;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      wide.push_back(c);
    }
    std::string utf8 = toUtf8(wide);
    unsigned flags = options & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (popup) {
      Menu& sub = into.appendPopup(utf8);
      if (!readLevel(b, pos, sub, depth + 1)) return false;
    } else if (id == 0 && utf8.empty()) {
      into.appendSeparator();
    } else {
      into.append(id, utf8, flags);
    }
    // For a popup this tests its own options after its items were read, so an end mark on the
    // popup closes the level that holds it.
    if (options & MF_END) return true;
  }
}

}  // namespace

std::unique_ptr<Menu> Menu::fromTemplate(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4 || bytes[0] || bytes[1]) return nullptr;  // version 0
  // Bytes 2 and 3 give the count of extra header bytes to skip, low byte first: with 2 and 0 the
  // items start at offset 6.
  std::size_t pos = 4 + static_cast<std::size_t>(bytes[2] | (bytes[3] << 8));
  auto menu = std::make_unique<Menu>();
  if (pos >= bytes.size() || !readLevel(bytes, pos, *menu, 0)) return nullptr;
  return menu;
}

int AcceleratorTable::find(int vk, unsigned modifiers) const {
  // The modifiers must match exactly: Ctrl+Shift (3) does not find an entry for Ctrl alone (2).
  // The first matching entry wins.
  for (const Accelerator& a : keys)
    if (a.vk == vk && a.modifiers == (modifiers & (ModShift | ModCtrl | ModAlt))) return a.command;
  return 0;
}

}  // namespace platform::win
