#include "platform/sys/FileVersion.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace platform::sys {
namespace {

constexpr std::uint64_t kMaxNames = 1u << 20;  // a larger section-name table is not one of ours

// Reads an ELF file through bounds-checked reads in the file's own byte
// order and word size. Every offset and size comes from the file and is
// checked against its length before it is used.
class ElfReader {
 public:
  explicit ElfReader(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      const std::streamoff end = in_.tellg();
      size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
  }

  bool fits(std::uint64_t offset, std::uint64_t size) const {
    return offset <= size_ && size <= size_ - offset;
  }

  bool read(std::uint64_t offset, void* out, std::uint64_t size) {
    if (!fits(offset, size)) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in_.read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
  }

  // An unsigned field of width bytes at offset, in the file's byte order.
  bool field(std::uint64_t offset, unsigned width, std::uint64_t& value) {
    unsigned char b[8];
    if (!read(offset, b, width)) return false;
    value = 0;
    for (unsigned i = 0; i < width; ++i) {
      const unsigned char byte = bigEndian_ ? b[i] : b[width - 1 - i];
      value = (value << 8) | byte;
    }
    return true;
  }

  std::uint16_t decode16(const unsigned char* p) const {
    return static_cast<std::uint16_t>(bigEndian_ ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
  }

  FileVersionInfo version();

 private:
  struct Section {
    std::uint64_t name = 0, type = 0, offset = 0, size = 0, link = 0;
  };
  bool section(std::uint64_t index, Section& s);

  std::ifstream in_;
  std::uint64_t size_ = 0;
  bool is64_ = false;
  bool bigEndian_ = false;
  std::uint64_t shoff_ = 0, shentsize_ = 0, shnum_ = 0;
};

bool ElfReader::section(std::uint64_t index, Section& s) {
  if (index >= shnum_) return false;
  const std::uint64_t at = shoff_ + index * shentsize_;
  const unsigned w = is64_ ? 8 : 4;
  // sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link
  return field(at, 4, s.name) && field(at + 4, 4, s.type) && field(at + 8 + 2 * w, w, s.offset) &&
         field(at + 8 + 3 * w, w, s.size) && field(at + 8 + 4 * w, 4, s.link);
}

FileVersionInfo ElfReader::version() {
  const FileVersionInfo none{};
  unsigned char ident[16];
  if (!read(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return none;
  if (ident[4] != 1 && ident[4] != 2) return none;  // ELFCLASS32 / ELFCLASS64
  if (ident[5] != 1 && ident[5] != 2) return none;  // little / big endian
  is64_ = ident[4] == 2;
  bigEndian_ = ident[5] == 2;

  const unsigned w = is64_ ? 8 : 4;
  const std::uint64_t tail = 24 + 3 * w + 4;  // e_shoff follows e_entry and e_phoff; then e_flags...
  std::uint64_t shstrndx = 0;
  if (!field(24 + 2 * w, w, shoff_) || !field(tail + 6, 2, shentsize_) || !field(tail + 8, 2, shnum_) ||
      !field(tail + 10, 2, shstrndx)) {
    return none;
  }
  if (shoff_ == 0 || shentsize_ < (is64_ ? 64u : 40u)) return none;

  Section first;
  if (shnum_ == 0) {  // more than 0xFF00 sections: the count is in section 0
    shnum_ = 1;
    if (!section(0, first)) return none;
    shnum_ = first.size;
  }
  if (shnum_ == 0 || shnum_ > size_ / shentsize_ || !fits(shoff_, shnum_ * shentsize_)) return none;
  if (shstrndx == 0xFFFF) {  // the index is in section 0 too
    if (!section(0, first)) return none;
    shstrndx = first.link;
  }

  Section names;
  if (!section(shstrndx, names) || names.type == 8 /* SHT_NOBITS */ || names.size > kMaxNames) return none;
  std::vector<char> table(names.size);
  if (!read(names.offset, table.data(), names.size)) return none;

  const std::size_t wanted = sizeof kVersionSection;  // with its terminating zero
  for (std::uint64_t i = 0; i < shnum_; ++i) {
    Section s;
    if (!section(i, s)) return none;
    if (s.name >= table.size() || table.size() - s.name < wanted ||
        std::memcmp(table.data() + s.name, kVersionSection, wanted) != 0) {
      continue;
    }
    FileVersionInfo info{VersionStatus::unreadable, {}};
    unsigned char rec[sizeof(VersionRecord)];
    if (s.type == 8 || s.size < sizeof rec || !read(s.offset, rec, sizeof rec) ||
        std::memcmp(rec, kVersionMagic, sizeof kVersionMagic) != 0) {
      return info;
    }
    info.status = VersionStatus::found;
    info.version = {decode16(rec + 8), decode16(rec + 10), decode16(rec + 12), decode16(rec + 14)};
    return info;
  }
  return none;
}

}  // namespace

FileVersionInfo readFileVersion(const std::string& path) {
  ElfReader reader(path);
  return reader.version();
}

}  // namespace platform::sys
