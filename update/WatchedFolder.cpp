// The watched folder's import: what other sites drop there. A file still
// being written (empty, or not yet readable) is tried again 200 ms later;
// during a posting or another import the whole run waits 4000 ms. Only
// regular files named '_' and T, S or J are looked at (update/SiteFiles.cpp
// imports the data files); any other name is left untouched.
#include <fstream>
#include <system_error>

#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "update/LogCtrl.h"
#include "update/TableFiles.h"
#include "update/UpdMainWindow.h"
#include "weighing/post/PostCore.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {
constexpr unsigned kBusyRetryMs = 4000;
constexpr unsigned kWritingRetryMs = 200;
}  // namespace

void CUpdMainWindow::ImportWatchedFolder() {
  if (m_strWatchFolder.empty()) return;
  if (PostBusyFlag()) {
    StopTimer(updtimer::FolderImport);
    StartTimer(updtimer::FolderImport, kBusyRetryMs);
    return;
  }
  // The waits below pump: a change told meanwhile is looked at afterwards.
  if (m_bScanningFolder) {
    StopTimer(updtimer::FolderImport);
    StartTimer(updtimer::FolderImport, kWritingRetryMs);
    return;
  }
  m_bScanningFolder = true;
  std::string folder = m_strWatchFolder;
  if (folder.back() != '/') folder += '/';
  for (const auto& found : ListFiles(folder + "*.ASC")) {
    const char kind = found.name.size() > 1 && found.name[0] == '_' ? found.name[1] : '\0';
    if (kind != 'T' && kind != 'S' && kind != 'J') continue;  // not ours: left untouched
    if (!IsRegularFileEntry(found.path)) {
      AddLine(formatText("File [%s] left: not a regular file", found.name));
      continue;
    }
    {
      std::ifstream probe(found.path, std::ios::binary);
      if (found.size == 0 || !probe.is_open()) {
        StopTimer(updtimer::FolderImport);
        StartTimer(updtimer::FolderImport, kWritingRetryMs);
        continue;
      }
    }
    win::Loop::current().waitPumping(100);
    if (kind == 'J') {
      AddLine("Send data signal file found");
      post(win::WM_COMMAND, updcmd::UpdateSend);
      if (const std::error_code ec = platform::sys::deleteFile(found.path)) {
        AddLine(ec.message());
        AddLine(formatText("Error deleting [%s]", found.path));
      }
    } else {
      ImportReceivedFile(folder, found, kind);
    }
  }
  m_bScanningFolder = false;
}
