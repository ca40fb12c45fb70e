#pragma once
// Helpers of the update program's ASCII table files.
#include <string>
#include <vector>

#include "platform/sys/Files.h"

// The tables of a whole-database export, in order: TRAN1-TRAN4, the data
// tables 0-15, then the other tables.
const std::vector<int>& TableFileOrder();
// The tables of the station's customisation (exported, imported only after a question).
bool IsSystemTable(int id);
// "<folder>/<TABLE>.ASC" ("\" and ":" ends take no '/').
std::string TableFilePath(const std::string& folder, int id);
// The files (not folders) matching a pattern, by path without regard to case.
std::vector<platform::sys::FoundFile> ListFiles(const std::string& pattern);
// Whether `path` is the pattern's '*' filled with eight digits (a dated file
// this program made).
bool IsDatedName(const std::string& pattern, const std::string& path);
// Keeps the 7 last dated files of the pattern; the number deleted.
int DeleteOldDatedFiles(const std::string& pattern);
// Keeps the 7 last files of the pattern among those already imported (at or
// before `last`, the control file's name); the number deleted.
int DeleteOldImports(const std::string& pattern, const std::string& last);
