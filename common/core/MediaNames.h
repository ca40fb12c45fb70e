#pragma once
// The names of the media files of an item (pictures, sound, video): the
// files of item `id` of table `table` live in
//   <data folder>/Media/<table>/
// and are named
//   <table>_<encoded id>_<n>.<ext>
// where the encoded id keeps A-Z, a-z, 0-9 and '-' and writes every other
// byte as %HH (upper-case hex). So no id can reach another folder or another
// item's files: an item's files are exactly those whose name starts with the
// literal prefix <table>_<encoded id>_ (the encoding has no '_').

#include <string>
#include <string_view>

// "<dataFolder>/Media/<table>/" (a missing '/' after the data folder is added).
std::string MediaFolder(std::string_view dataFolder, int table);
// The id with every byte outside A-Z, a-z, 0-9 and '-' written %HH.
std::string EncodeMediaId(std::string_view id);
// "<table>_<encoded id>_": the literal prefix of the item's file names.
std::string MediaPrefix(int table, std::string_view id);
// "<table>_<encoded id>_<n>.<ext>" (no '.' when `ext` is empty).
std::string MediaFileName(int table, std::string_view id, int n, std::string_view ext);
// Whether `fileName` (a name, no folder) is one of the item's files.
bool IsMediaFileOf(std::string_view fileName, int table, std::string_view id);
