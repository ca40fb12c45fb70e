#include "common/lists/MediaPlay.h"

#include <filesystem>
#include <system_error>

#include "common/core/MediaNames.h"
#include "common/station/ConfigBinding.h"
#include "platform/sys/Files.h"
#include "platform/win/Splitter.h"

namespace win = platform::win;

void RegisterMediaPlayClass() {
  static bool done = false;
  if (done) return;
  done = true;
  win::registerWindowClass(kMediaPlayClass, [] { return new CMediaPlay; });
}

CMediaPlay::CMediaPlay() {
  win::MessageMap<CMediaPlay>(this).on(win::WM_CREATE, &CMediaPlay::OnCreate).on(win::WM_SIZE, &CMediaPlay::OnSize);
}

win::LResult CMediaPlay::OnCreate(win::Message&) {
  m_list.create("ListBox", "", win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER, clientRect(), this, 1);
  return 0;
}

win::LResult CMediaPlay::OnSize(win::Message& m) {
  chain(m);
  if (m_list.alive()) m_list.move(clientRect());
  return 0;
}

void CMediaPlay::SetRecord(int table) {
  m_nTable = table;
  m_strFolder = MediaFolder(StationConfig().strDataFolder, table);
  std::error_code ec;
  std::filesystem::create_directories(m_strFolder, ec);
}

void CMediaPlay::Capture(const std::string& id) {
  m_strId = id;
  m_files.clear();
  if (m_list.alive()) m_list.resetContent();
  if (id.empty() || m_strFolder.empty()) return;
  std::error_code ec;
  for (const platform::sys::FoundFile& f : platform::sys::findFiles(m_strFolder + "*", ec)) {
    if (f.folder || !IsMediaFileOf(f.name, m_nTable, id)) continue;
    m_files.push_back(f.name);
    if (m_list.alive()) m_list.addString(f.name);
  }
}
