#include "platform/win/ImageFile.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/win/Resources.h"

namespace platform::win {

std::optional<Bitmap> loadPngFile(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  Bitmap b = Bitmap::filled(static_cast<int>(image.width), static_cast<int>(image.height), 32, 0xFFFFFF, path);
  for (std::size_t i = 0; i < b.pixels.size(); ++i) {
    const png_byte* p = &rgba[i * 4];
    auto over = [&](int c) { return static_cast<std::uint32_t>((c * p[3] + 255 * (255 - p[3])) / 255); };
    b.pixels[i] = over(p[0]) | (over(p[1]) << 8) | (over(p[2]) << 16);  // 0x00BBGGRR
  }
  return b;
}

std::string pngBytes(const Bitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.bitsPerPixel != 32) return {};
  std::vector<png_byte> rgb(static_cast<std::size_t>(bitmap.width) * bitmap.height * 3);
  for (std::size_t i = 0; i < bitmap.pixels.size() && i * 3 + 2 < rgb.size(); ++i) {
    const std::uint32_t c = bitmap.pixels[i];
    rgb[i * 3] = c & 0xFF;
    rgb[i * 3 + 1] = (c >> 8) & 0xFF;
    rgb[i * 3 + 2] = (c >> 16) & 0xFF;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(bitmap.width);
  image.height = static_cast<png_uint_32>(bitmap.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

int addBitmapResourcesFrom(const std::string& folder) {
  std::error_code ec;
  int taken = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::filesystem::path& p = entry.path();
    if (p.extension() != ".png") continue;
    const std::string stem = p.stem().string();
    char* end = nullptr;
    const long id = std::strtol(stem.c_str(), &end, 10);
    if (stem.empty() || *end != '\0' || id <= 0) continue;
    if (std::optional<Bitmap> b = loadPngFile(p.string())) {
      addBitmapResource(static_cast<int>(id), *b);
      ++taken;
    }
  }
  return taken;
}

}  // namespace platform::win
