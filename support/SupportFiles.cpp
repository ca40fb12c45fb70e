/*
 * Decides whether the files in a fixed table are in place and new enough. checkFile() takes one
 * row and the two folders from supportFolders(), picks a path, reads the version record there and
 * gives back a result code and, if asked, a tab-separated line. The folders come from two override
 * strings that setSupportFolders() fills; an empty one stands for the real folder. They are read
 * at each supportFolders() call, so a later change does not reach a SupportFolders already taken.
 */
#include "support/SupportFiles.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/sys/FileVersion.h"
#include "platform/sys/Folders.h"

namespace support {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kV1_5 = (1u << 16) | 5u, kB90 = 90u << 16;

#ifdef HXABOUT_WIDE
// Relies on adjacent literals being joined, so the argument must be a literal: "lib"
// HX_W("HXHelp") ".so" becomes "libHXHelpu.so" here and "libHXHelp.so" in the 8-bit build.
#define HX_W(name) name "u"
#else
#define HX_W(name) name
#endif

// A row with a zero minimum passes if the file exists; any other minimum needs a version record to
// compare with. The vector is filled during static initialisation, so other static initialisers
// must not read it.
const std::vector<SupportFile> kTable = {
    // The station's own files: programs and libraries of the program folder.
    {"FileAudit", kV1_5, kB90, 30, 0, nullptr},
    {"libHXSplash.so", kV1_5, kB90, 10, 0, nullptr},  // 8-bit only
    {"lib" HX_W("HXConfig") ".so", kV1_5, kB90, 80, 0, nullptr},
    {"lib" HX_W("HXAbout") ".so", kV1_5, kB90, 80, 0, nullptr},
    {"lib" HX_W("HXHelp") ".so", kV1_5, kB90, 50, 0, nullptr},
    {"lib" HX_W("HXSMTP") ".so", kV1_5, kB90, 40, 0, nullptr},
    // The window framework and the common rooms every program runs on.
    {"libplatform_sys.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_module.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_win.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_win_qt.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_dao.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_dao_jet.so", kV1_5, kB90, 80, 0, nullptr},
    {"libHalvikSql.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_ipc.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_comm.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_net.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_print.so", kV1_5, kB90, 80, 0, nullptr},
    {"libplatform_print_qt.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_config.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_core.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_values.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_records.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_station.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_text.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_ascii.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_expr.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_ui.so", kV1_5, kB90, 80, 0, nullptr},
    {"libcommon_forms.so", kV1_5, kB90, 80, 0, nullptr},
    {"libweighing_devices.so", kV1_5, kB90, 80, 0, nullptr},
    // Listed only: the outside libraries' stand-ins of the program folder.
    {"libZARAR.so", kV1_5, kB90, 60, 0, nullptr},
    {"lib" HX_W("ZUVedEvo") ".so", kV1_5, kB90, 60, 0, nullptr},
    {"libREDev.so", kV1_5, kB90, 60, 0, nullptr},
    // Listed only: the system's libraries the station links.
    {"libsqlite3.so.0", 0, 0, 60, 1, nullptr},
    {"libQt6Core.so.6", 0, 0, 60, 1, nullptr},
    {"libQt6Gui.so.6", 0, 0, 60, 1, nullptr},
    {"libQt6Widgets.so.6", 0, 0, 60, 1, nullptr},
    {"libcups.so.2", 0, 0, 60, 1, nullptr},
    {"libqxcb.so", 0, 0, 60, 1, "*qt6/plugins/platforms"},
};

// A local static is built at the first call, so it can be used whatever the order of
// initialisation.
std::string& programOverride() {
  static std::string s;
  return s;
}
std::string& systemOverride() {
  static std::string s;
  return s;
}

std::string systemLibraryFolder() {
  // The first folder that exists wins, so the order matters. The error_code form turns a failed
  // lookup into "no" instead of an exception.
  for (const char* f : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib64"}) {
    std::error_code ec;
    if (fs::is_directory(f, ec)) return f;
  }
  return "/usr/lib";
}

std::string version(std::uint32_t high, std::uint32_t low) {
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16) + "." +
         std::to_string(low & 0xFFFF);
}

// Pads with zeros to three digits, so 80 becomes "080" and the column keeps its width.
std::string rank3(int rank) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", rank);
  return buf;
}

// Kinds other than 1 fall back to the program folder.
std::string kindFolder(const SupportFile& row, const SupportFolders& folders) {
  return row.folderKind == 1 ? folders.system : folders.program;
}

}  // namespace

const std::vector<SupportFile>& supportTable() { return kTable; }

SupportFolders supportFolders() {
  // The two folders are decided separately, so one can be overridden while the other stays real.
  return {programOverride().empty() ? platform::sys::programFolder() : programOverride(),
          systemOverride().empty() ? systemLibraryFolder() : systemOverride()};
}

void setSupportFolders(const std::string& program, const std::string& system) {
  programOverride() = program;
  systemOverride() = system;
}

int checkFile(const SupportFile& row, const SupportFolders& folders, std::string* line) {
  // The pointer is tested before its first character is read. In a row of kind 0 a '*' has no
  // effect.
  const bool starred = row.folderKind > 0 && row.subFolder && row.subFolder[0] == '*';
  // The first place: the full path of a '*' row, else the program folder.
  // The second, for the other rows of a folder kind: that folder.
  const std::string first = starred ? kindFolder(row, folders) + "/" + (row.subFolder + 1) + "/" + row.name
                                    : folders.program + "/" + row.name;
  // Stays empty for kind 0 and for '*' rows, which therefore have one place only.
  std::string second;
  if (row.folderKind > 0 && !starred)
    second = kindFolder(row, folders) + (row.subFolder ? std::string("/") + row.subFolder : std::string()) + "/" +
             row.name;
  bool secondUsed = false;
  std::error_code ec;
  std::string path = first;
  // If neither place has the file, path stays at the first one and the missing file is reported
  // from there.
  if (!fs::is_regular_file(first, ec) && !second.empty() && fs::is_regular_file(second, ec)) {
    path = second;
    secondUsed = true;
  }
  // The version record is read from the file; it is never loaded.
  const platform::sys::FileVersionInfo info = platform::sys::readFileVersion(path);
  if (info.status == platform::sys::VersionStatus::found) {
    const std::uint32_t high = info.version.high(), low = info.version.low();
    const int result = high > row.minHigh || (high == row.minHigh && low >= row.minLow) ? 0 : -1;
    if (line)
      *line = std::string(row.name) + "\t" + version(high, low) + "\t" + version(row.minHigh, row.minLow) + "\t" +
              rank3(row.rank) + " " + (secondUsed ? "*" : "");
    return result;
  }
  if (info.status == platform::sys::VersionStatus::unreadable) {
    if (line) *line = std::string(row.name) + "\tGetFileVersionInfo Failed";
    return -2;
  }
  const bool exists = fs::is_regular_file(path, ec);
  // Without a version record a file can satisfy only a zero minimum. A file that exists but has a
  // real minimum is listed as found and still gives -2.
  const int result = exists && row.minHigh == 0 && row.minLow == 0 ? 0 : -2;
  if (line)
    *line = std::string(row.name) + "\t" + (exists ? "DLL Found" : "File Not Found") + " " +
            std::to_string(exists ? 0 : ENOENT) + "\t" + version(row.minHigh, row.minLow) + "\t" + rank3(row.rank);
  return result;
}

}  // namespace support
