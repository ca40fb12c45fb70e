#pragma once
// The resources a program carries: strings and bitmaps by id, registered by
// the program at start (from its own data) and looked up where the code loads
// a resource.
#include <optional>
#include <string>

#include "platform/win/DeviceContext.h"

namespace platform::win {

void addStringResource(int id, const std::string& text);
std::optional<std::string> loadStringResource(int id);
void addBitmapResource(int id, const Bitmap& bitmap);
// nullptr when the program has none of that id.
const Bitmap* loadBitmapResource(int id);

}  // namespace platform::win
