#pragma once
// File helpers: the stand-in for the system's file find, copy, create, move
// and delete calls. Paths are normalised ('\' read as '/'). Each operation
// returns a status: an empty error_code when it worked, else the system's
// reason (errno values: ENOENT, EEXIST, EACCES, EISDIR, ...); a failure never
// leaves a half-made target behind.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::sys {

struct FoundFile {
  std::string name;  // as on disk
  std::string path;  // the folder of the pattern joined with the name
  bool folder = false;
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point lastWrite;
};

// The entries of a folder whose names match the last part of pattern
// ("/data/QET*.MDB", "Media/40/*.*"; see wildcardMatchNoCase), in name
// order, without "." and "..". A folder that cannot be read gives no entries
// and its reason in ec; a folder without a match gives none and no error.
std::vector<FoundFile> findFiles(std::string_view pattern, std::error_code& ec);

// Copies a file's bytes, permission bits and last-write time to a new file
// `to`; EEXIST when `to` exists (it is left as it was).
std::error_code copyFileNoOverwrite(std::string_view from, std::string_view to);

// Creates the file `path` with `bytes` in it, only when no file of that name
// exists (EEXIST otherwise, the existing file untouched). mode is reduced by
// the process's umask.
std::error_code createExclusive(std::string_view path, std::string_view bytes = {}, unsigned mode = 0666);

// Moves (renames) a file or folder to `to`, also to another file system
// (files only there: EXDEV for a folder); EEXIST when `to` exists.
std::error_code moveFile(std::string_view from, std::string_view to);

// Deletes a file (not a folder: EISDIR).
std::error_code deleteFile(std::string_view path);

}  // namespace platform::sys
