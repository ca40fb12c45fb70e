/*
 * Tests readFileVersion() on real binaries, on damaged copies of one and on small ELF files built
 * in memory. The fixture's readBytes() writes any byte string to a scratch file and reads its
 * version back, so most cases differ only in the bytes they pass. Throughout, a file in which no
 * version section can be found is expected to give none, while a section with a bad record gives
 * unreadable.
 */
#include "platform/sys/FileVersion.h"
#include "platform/sys/Folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

using namespace platform::sys;
namespace fs = std::filesystem;

// Puts a version record into this test program itself, which the first test reads back through
// programFile().
HALVIK_FILE_VERSION(1, 2, 3, 4);

namespace {

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("halvik-ver-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  FileVersionInfo readBytes(const std::string& bytes) {
    const std::string path = (dir_ / "file").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return readFileVersion(path);
  }

  fs::path dir_;
};

TEST_F(FileVersionTest, ReadsTheRecordOfAProgramAndOfALibrary) {
  const FileVersionInfo self = readFileVersion(programFile());
  ASSERT_EQ(self.status, VersionStatus::found);
  EXPECT_EQ(self.version, (FileVersion{1, 2, 3, 4}));
  // Each half packs two 16-bit numbers, the earlier one on top: 1 << 16 | 2 is 0x00010002.
  EXPECT_EQ(self.version.high(), 0x00010002u);
  EXPECT_EQ(self.version.low(), 0x00030004u);

  const FileVersionInfo lib = readFileVersion(programFolder() + "/libsys_versioned_fixture.so");
  ASSERT_EQ(lib.status, VersionStatus::found);
  EXPECT_EQ(lib.version, (FileVersion{10, 0, 65535, 7}));
  EXPECT_GT(lib.version, self.version);
}

TEST_F(FileVersionTest, FilesWithoutARecordReportNone) {
  EXPECT_EQ(readFileVersion(programFolder() + "/sys_unversioned_fixture").status, VersionStatus::none);
  EXPECT_EQ(readFileVersion((dir_ / "missing").string()).status, VersionStatus::none);
  EXPECT_EQ(readFileVersion(dir_.string()).status, VersionStatus::none);  // a folder
  EXPECT_EQ(readBytes("").status, VersionStatus::none);
  EXPECT_EQ(readBytes("plain text, not a program\n").status, VersionStatus::none);
  // The literal is split because 'E' is a hex digit and would otherwise become part of the \x
  // escape.
  EXPECT_EQ(readBytes("\x7F" "ELF").status, VersionStatus::none);
}

TEST_F(FileVersionTest, ADamagedRecordIsUnreadable) {
  std::string bytes = bytesOf(programFolder() + "/libsys_versioned_fixture.so");
  // Spoiling the first byte of the magic leaves the section findable but its record invalid.
  const auto at = std::search(bytes.begin(), bytes.end(), kVersionMagic, kVersionMagic + 8);
  ASSERT_NE(at, bytes.end());
  *at = 'X';
  EXPECT_EQ(readBytes(bytes).status, VersionStatus::unreadable);
}

TEST_F(FileVersionTest, TruncatedAndCorruptedFilesNeverCrash) {
  const std::string bytes = bytesOf(programFolder() + "/libsys_versioned_fixture.so");
  ASSERT_GT(bytes.size(), 1000u);
  // The section headers lie at the end: every cut loses them.
  for (std::size_t cut : {std::size_t{16}, std::size_t{63}, std::size_t{64}, bytes.size() / 2, bytes.size() - 1}) {
    EXPECT_EQ(readBytes(bytes.substr(0, cut)).status, VersionStatus::none) << cut;
  }
  // Random damage to the header and the section headers: any answer but a crash.
  std::mt19937 random(20240131);
  // Damage is aimed at the first 64 bytes and the last 4096, where the header and section headers
  // are. The fixed seed makes a failing round repeatable.
  const std::size_t tableStart = bytes.size() > 4096 ? bytes.size() - 4096 : 0;
  for (int round = 0; round < 300; ++round) {
    std::string damaged = bytes;
    for (int k = 0; k < 4; ++k) {
      const bool header = random() % 2 == 0;
      const std::size_t pos = header ? random() % 64 : tableStart + random() % (bytes.size() - tableStart);
      damaged[pos] = static_cast<char>(random());
    }
    const FileVersionInfo info = readBytes(damaged);
    // Damage may miss everything that matters, so found is allowed, but only with the true
    // version.
    if (info.status == VersionStatus::found) {
      EXPECT_EQ(info.version, (FileVersion{10, 0, 65535, 7}));
    }
  }
}

// A minimal ELF file of either word size and byte order: the null section,
// the section names and a version section holding record.
std::string syntheticElf(bool is64, bool bigEndian, const std::string& record) {
  // The explicit length keeps the embedded zeros. The two names start at offsets 1 and 11, the
  // values given to section() below.
  const std::string names = std::string("\0.shstrtab\0.halvik_version\0", 27);
  const std::size_t ehsize = is64 ? 64 : 52, shentsize = is64 ? 64 : 40;
  // The parts follow one another without gaps. For 64 bits and a 16-byte record, the names are at
  // 64, the record at 91 and the section headers at 107, giving 299 bytes in all.
  const std::size_t namesAt = ehsize, recordAt = namesAt + names.size(), shoff = recordAt + record.size();
  std::string out(shoff + 3 * shentsize, '\0');
  auto put = [&](std::size_t at, std::uint64_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
      // Takes the low byte of v first and places it last for big-endian: 0x0102 in two bytes is
      // written 01 02, otherwise 02 01.
      out[at + (bigEndian ? width - 1 - i : i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  };
  const unsigned w = is64 ? 8 : 4;
  std::memcpy(out.data(), "\x7F" "ELF", 4);
  out[4] = is64 ? 2 : 1;
  out[5] = bigEndian ? 2 : 1;
  out[6] = 1;
  // The section header offset follows two word-sized fields, so it sits at 40 in a 64-bit header
  // and at 32 in a 32-bit one.
  put(24 + 2 * w, shoff, w);
  const std::size_t tail = 24 + 3 * w + 4;
  put(tail, ehsize, 2);
  put(tail + 6, shentsize, 2);
  // Three section headers, with the names held by section 1. Section 0 stays all zeros as the null
  // section.
  put(tail + 8, 3, 2);
  put(tail + 10, 1, 2);
  out.replace(namesAt, names.size(), names);
  out.replace(recordAt, record.size(), record);
  auto section = [&](std::size_t index, std::uint32_t name, std::uint32_t type, std::size_t offset, std::size_t size) {
    const std::size_t at = shoff + index * shentsize;
    put(at, name, 4);
    put(at + 4, type, 4);
    put(at + 8 + 2 * w, offset, w);
    put(at + 8 + 3 * w, size, w);
  };
  section(1, 1, 3 /* SHT_STRTAB */, namesAt, names.size());
  section(2, 11, 1 /* SHT_PROGBITS */, recordAt, record.size());
  return out;
}

TEST_F(FileVersionTest, ReadsEveryWordSizeAndByteOrder) {
  for (bool is64 : {false, true}) {
    for (bool big : {false, true}) {
      std::string record(kVersionMagic, 8);
      for (std::uint16_t v : {std::uint16_t{5}, std::uint16_t{0x0102}, std::uint16_t{300}, std::uint16_t{0xFFFE}}) {
        // The numbers are stored in the byte order of the file being built, so a reader that
        // assumed its own order would get 0x0201 for 0x0102.
        record += big ? static_cast<char>(v >> 8) : static_cast<char>(v & 0xFF);
        record += big ? static_cast<char>(v & 0xFF) : static_cast<char>(v >> 8);
      }
      const FileVersionInfo info = readBytes(syntheticElf(is64, big, record));
      EXPECT_EQ(info.status, VersionStatus::found) << is64 << big;
      EXPECT_EQ(info.version, (FileVersion{5, 0x0102, 300, 0xFFFE})) << is64 << big;
      // Twelve bytes hold the magic and only two of the four numbers.
      EXPECT_EQ(readBytes(syntheticElf(is64, big, record.substr(0, 12))).status, VersionStatus::unreadable);
    }
  }
}

}  // namespace
