/*
 * Holds the program's strings and bitmaps in two maps by id; registering an id again replaces its
 * entry.
 */
#include "platform/win/Resources.h"

#include <map>

namespace platform::win {

namespace {
std::map<int, std::string>& strings() {
  // Built on first use, so registration can run during static initialisation.
  static std::map<int, std::string> s;
  return s;
}
std::map<int, Bitmap>& bitmaps() {
  static std::map<int, Bitmap> b;
  return b;
}
}  // namespace

void addStringResource(int id, const std::string& text) { strings()[id] = text; }

std::optional<std::string> loadStringResource(int id) {
  auto it = strings().find(id);
  if (it == strings().end()) return std::nullopt;
  return it->second;
}

void addBitmapResource(int id, const Bitmap& bitmap) { bitmaps()[id] = bitmap; }

// The pointer stays valid as other ids are added, since map entries do not move.
const Bitmap* loadBitmapResource(int id) {
  auto it = bitmaps().find(id);
  return it == bitmaps().end() ? nullptr : &it->second;
}

}  // namespace platform::win
