// The watched folder's import: what other sites drop there. A file still
// being written (empty, or not yet readable) is tried again 200 ms later;
// during a posting or another import the whole run waits 4000 ms.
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
  std::string folder = m_strWatchFolder;
  if (folder.back() != '/') folder += '/';
  for (const auto& found : ListFiles(folder + "*.ASC")) {
    {
      std::ifstream probe(found.path, std::ios::binary);
      if (found.size == 0 || !probe.is_open()) {
        StopTimer(updtimer::FolderImport);
        StartTimer(updtimer::FolderImport, kWritingRetryMs);
        continue;
      }
    }
    win::Loop::current().waitPumping(100);
    const char kind = found.name.size() > 1 ? found.name[1] : '\0';
    if (kind == 'J') {
      AddLine("Send data signal file found");
      post(win::WM_COMMAND, updcmd::UpdateSend);
      if (platform::sys::deleteFile(found.path)) AddLine(formatText("Error deleting [%s]", found.path));
    } else if (kind == 'T' || kind == 'S') {
      // Transactions and changes of other sites come with the site exchange.
      AddLine(formatText("Received file [%s] waits for the site exchange", found.name));
    }
  }
}
