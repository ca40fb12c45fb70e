#pragma once
#include <string>

// Well-known folders: the stand-in for the system's shell-folder and
// module-path queries. Every folder is given without a trailing '/' and is
// not created here; callers create what they write into.
//
// Environment variables (tests set them to folders of their own):
//   HALVIK_COMMON_APPDATA_DIR  common application data (else /var/lib)
//   HALVIK_APPDATA_DIR         the user's application data (else
//                              $XDG_DATA_HOME, else $HOME/.local/share)
//   HALVIK_DOCUMENTS_DIR       documents (else the XDG documents folder of
//                              user-dirs.dirs, else $HOME/Documents)
//   HALVIK_PICTURES_DIR        pictures (else the XDG pictures folder, else
//                              $HOME/Pictures)
//   TMPDIR                     the temporary folder (else /tmp)
//   HALVIK_CDBURN_DIR          the disc-burning area: files put there are
//                              written to a disc by the site's own tool (else
//                              none)
// The program folder has no override: shared libraries are loaded from it.
namespace platform::sys {

// The running program file (from /proc/self/exe) and its folder.
std::string programFile();
std::string programFolder();

std::string commonAppDataFolder();
std::string userAppDataFolder();
std::string documentsFolder();
std::string picturesFolder();
std::string tempFolder();
// The disc-burning area, or "" when the site has none.
std::string cdBurnFolder();

// The user's home folder: $HOME, else the password database's entry.
std::string homeFolder();

}  // namespace platform::sys
