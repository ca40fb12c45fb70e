#pragma once
#include <compare>
#include <cstdint>
#include <string>

// File version information: the stand-in for the system's file version
// resource and its reader. A program or shared library of the system carries
// one version record, placed by HALVIK_FILE_VERSION in the ELF section
// ".halvik_version"; readFileVersion reads it from the file's section headers
// without loading the file.
//
// In one source file of the program or library, at namespace scope:
//   HALVIK_FILE_VERSION(10, 0, 2051, 1);
namespace platform::sys {

struct FileVersion {
  std::uint16_t major = 0, minor = 0, build = 0, revision = 0;

  // The two 32-bit halves the version checks compare: major.minor and
  // build.revision.
  std::uint32_t high() const { return (std::uint32_t{major} << 16) | minor; }
  std::uint32_t low() const { return (std::uint32_t{build} << 16) | revision; }
  auto operator<=>(const FileVersion&) const = default;
};

enum class VersionStatus {
  none,        // no version record (not an ELF file, no section, no file)
  found,       // the record was read
  unreadable,  // the section is there but does not hold a valid record
};

struct FileVersionInfo {
  VersionStatus status = VersionStatus::none;
  FileVersion version;
};

FileVersionInfo readFileVersion(const std::string& path);

// The record as it lies in the section, in the file's byte order.
struct VersionRecord {
  char magic[8];
  std::uint16_t major, minor, build, revision;
};
static_assert(sizeof(VersionRecord) == 16);

inline constexpr char kVersionSection[] = ".halvik_version";
inline constexpr char kVersionMagic[8] = {'H', 'A', 'L', 'V', 'I', 'K', 'V', '1'};

}  // namespace platform::sys

// "retain" keeps the record when the linker drops unused sections.
#if defined(__has_attribute)
#if __has_attribute(retain)
#define HALVIK_VERSION_RETAIN __attribute__((retain))
#endif
#endif
#ifndef HALVIK_VERSION_RETAIN
#define HALVIK_VERSION_RETAIN
#endif

#define HALVIK_FILE_VERSION(major, minor, build, revision)                                          \
  [[gnu::used, gnu::section(".halvik_version")]] HALVIK_VERSION_RETAIN static const                 \
      ::platform::sys::VersionRecord halvikFileVersionRecord = {                                     \
          {'H', 'A', 'L', 'V', 'I', 'K', 'V', '1'}, (major), (minor), (build), (revision)}
