#pragma once
// Pictures kept as PNG files: read into a bitmap of the window framework.
#include <optional>
#include <string>

#include "platform/win/DeviceContext.h"

namespace platform::win {

// A 32-bit bitmap of the file's pixels (transparent pixels over white);
// nothing when the file is missing or is no PNG.
std::optional<Bitmap> loadPngFile(const std::string& path);

// The bytes of a PNG file of a 32-bit bitmap (empty when it cannot be made).
std::string pngBytes(const Bitmap& bitmap);

// Registers every "<id>.png" of `folder` as bitmap resource id; returns how
// many were taken.
int addBitmapResourcesFrom(const std::string& folder);

}  // namespace platform::win
