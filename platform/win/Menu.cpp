#include "platform/win/Menu.h"

#include "platform/win/Backend.h"
#include "platform/win/Loop.h"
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
  if (position < 0 || position > count()) position = count();
  items_.insert(items_.begin() + position, std::move(item));
}

Menu& Menu::appendPopup(const std::string& text) {
  Item item;
  item.text = text;
  item.popup = std::make_unique<Menu>();
  items_.push_back(std::move(item));
  return *items_.back().popup;
}

Menu::Item* Menu::find(int id) {
  for (Item& i : items_) {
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
    if (owner.updateCommand(st)) {
      i.grayed = !st.enabled;
      i.checked = st.checked;
    }
  }
}

int Menu::trackPopup(Window& owner) {
  owner.send(WM_INITMENUPOPUP, 0, 0);
  updateItems(owner);
  ModalRequest r;
  r.kind = ModalRequest::Kind::PopupMenu;
  r.owner = &owner;
  r.menu = this;
  int id = Loop::current().ask(r);
  Item* item = id ? find(id) : nullptr;
  if (!item || item->grayed) return 0;
  owner.post(WM_COMMAND, makeWParam(static_cast<unsigned>(id), 0), 0);
  return id;
}

int AcceleratorTable::find(int vk, unsigned modifiers) const {
  for (const Accelerator& a : keys)
    if (a.vk == vk && a.modifiers == (modifiers & (ModShift | ModCtrl | ModAlt))) return a.command;
  return 0;
}

}  // namespace platform::win
