/*
 * Keeps the tray icons of the current thread in a list keyed by owner handle and id. Lookups first
 * drop the icons whose owner window is gone, and adding, changing or removing an icon tells the
 * backend of the current loop, if there is one.
 */
#include "platform/win/Tray.h"

#include <algorithm>

#include "platform/win/Loop.h"
#include "platform/win/Text.h"

namespace platform::win {

namespace {
thread_local std::vector<TrayIconState> icons;

void dropDead() {
  icons.erase(std::remove_if(icons.begin(), icons.end(), [](const TrayIconState& s) { return !isWindow(s.owner); }),
              icons.end());
}

// The pointer leads into the list and holds only until an icon is added or erased.
TrayIconState* find(Handle owner, unsigned id) {
  dropDead();
  for (auto& s : icons)
    if (s.owner == owner && s.id == id) return &s;
  return nullptr;
}

void tell() {
  if (Loop* l = Loop::currentOrNull()) l->backend().trayChanged();
}

std::string cutTip(const std::string& tip) {
  std::u32string t = toUtf32(tip);
  // Cut as characters, not bytes, so a multi-byte character is not split.
  if (t.size() > 127) t.resize(127);
  return toUtf8(t);
}
}  // namespace

bool addTrayIcon(Window& owner, unsigned id, unsigned callbackMessage, const std::string& tip, const std::string& icon) {
  if (!owner.alive()) return false;
  TrayIconState s{owner.handle(), id, callbackMessage, cutTip(tip), icon};
  if (TrayIconState* old = find(owner.handle(), id)) *old = s;
  else icons.push_back(s);
  tell();
  return true;
}

bool modifyTrayIcon(Window& owner, unsigned id, const std::string& tip) {
  TrayIconState* s = find(owner.handle(), id);
  if (!s) return false;
  s->tip = cutTip(tip);
  tell();
  return true;
}

bool removeTrayIcon(Window& owner, unsigned id) {
  dropDead();
  auto it = std::find_if(icons.begin(), icons.end(),
                         [&](const TrayIconState& s) { return s.owner == owner.handle() && s.id == id; });
  if (it == icons.end()) return false;
  icons.erase(it);
  tell();
  return true;
}

std::vector<TrayIconState> trayIcons() {
  dropDead();
  return icons;
}

bool clickTrayIcon(Handle owner, unsigned id, unsigned mouseMessage) {
  TrayIconState* s = find(owner, id);
  // Posted, so the owner's handler runs later from the message queue and not inside this call.
  return s && Loop::current().post(owner, s->callbackMessage, id, static_cast<LParam>(mouseMessage));
}

}  // namespace platform::win
