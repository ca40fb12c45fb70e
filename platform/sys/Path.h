#pragma once
#include <optional>
#include <string>
#include <string_view>

// Path helpers: the stand-in for the path functions of the system and the
// one place where Windows-style path text becomes a POSIX path. '\' written
// in a path is read as '/', and "a full path" is one that starts with '/'.
namespace platform::sys {

// The path with every '\' turned into '/'.
std::string normalizePath(std::string_view path);

// True when the (normalised) path starts with '/'.
bool isFullPath(std::string_view path);

// folder + '/' + name with exactly one '/' between them (both normalised).
// An empty folder gives the name, an empty name the folder.
std::string joinPath(std::string_view folder, std::string_view name);

// The part of the (normalised) path before its last '/': "/a/b.txt" -> "/a",
// "/b.txt" -> "/", "b.txt" -> "".
std::string folderPart(std::string_view path);

// The part after the last '/' (the whole path when it has none).
std::string namePart(std::string_view path);

// True when two names are the same but for letter case (ASCII and the
// letters of Windows-1252).
bool namesEqualNoCase(std::string_view a, std::string_view b);

// True when a name matches a wildcard pattern as the Windows file functions
// match one: '*' any run of characters, '?' one character, letter case
// ignored (as namesEqualNoCase); a pattern ending in ".*" also matches a name
// without that extension, so "*.*" matches every name.
bool wildcardMatchNoCase(std::string_view pattern, std::string_view name);

// Looks a file (or folder) up in a folder, ignoring letter case as the
// Windows file system does. name may hold sub-folders ("Reports\\X.RPT");
// each part is matched on its own, an exact match first. Gives the full path
// as it is on disk, or nothing when there is no such entry.
std::optional<std::string> findNoCase(std::string_view folder, std::string_view name);

}  // namespace platform::sys
