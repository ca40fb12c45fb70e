/*
 * Builds the folder and file names of media files from a table number, an id and a running number.
 * EncodeMediaId also escapes '_', so the separators stay unambiguous: in table 3, id "A_1" gives
 * "3_A%5F1_", which the prefix "3_A_" of id "A" does not match.
 */
#include "common/core/MediaNames.h"

std::string MediaFolder(std::string_view dataFolder, int table) {
  std::string folder(dataFolder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Media/" + std::to_string(table) + "/";
}

std::string EncodeMediaId(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(id.size());
  for (char ch : id) {
    // Unsigned, so that a byte such as 0xE9 gives "%E9" and not a negative index.
    auto c = static_cast<unsigned char>(ch);
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string MediaPrefix(int table, std::string_view id) {
  return std::to_string(table) + "_" + EncodeMediaId(id) + "_";
}

std::string MediaFileName(int table, std::string_view id, int n, std::string_view ext) {
  std::string name = MediaPrefix(table, id) + std::to_string(n);
  if (!ext.empty()) {
    name += '.';
    name += ext;
  }
  return name;
}

bool IsMediaFileOf(std::string_view fileName, int table, std::string_view id) {
  return fileName.starts_with(MediaPrefix(table, id));
}
