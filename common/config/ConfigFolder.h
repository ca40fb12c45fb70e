#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Where HXConfig keeps its files (the record file, and the colour theme files
// beside it), and how it reads and replaces them.

// The folder of the library itself, without a trailing '/'. A folder named
// "debug" (any letter case) stands for its parent. System libraries always
// lie in the program's folder, so that is the folder taken.
std::string ModuleFolder();
// The module folder rule over a given folder: "/x/Debug" -> "/x".
std::string ModuleFolderOf(std::string_view folder);

// The full path of a file of the configuration folder: $HALVIK_CONFIG_DIR
// when set and not empty, else ConfigPathIn(ModuleFolder(), fileName).
std::string ConfigPath(std::string_view fileName);

// The folder rule over a given module folder:
//  1. the module folder, when it holds qetdata.mdb;
//  2. else <common application data>/Dovrenna Scale Mfg/<module folder's
//     name>, when qetdata.mdb lies there;
//  3. else <user application data>/Dovrenna Scale Mfg/<module folder's name>.
// Names are matched without regard to letter case: an existing file of the
// name in any case is the one given; else the name as written.
std::string ConfigPathIn(std::string_view moduleFolder, std::string_view fileName);

// Up to maxBytes of the file from its start; nothing when it is not a
// regular file or cannot be opened.
std::optional<std::string> ReadFileStart(const std::string& path, std::size_t maxBytes);

// Replaces the file at path with bytes, as a whole: the new file is made
// owner-only (0600) and complete under another name, then renamed over the
// old one, so the file holds either the old bytes or the new ones. False
// when the folder is missing or the file cannot be made, written or renamed
// (the old file is then untouched).
bool ReplaceFileOwnerOnly(const std::string& path, std::string_view bytes);
