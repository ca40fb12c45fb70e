#pragma once
// CMediaPlay: the media view of a record in the maintenance window's second
// pane: the record's media files (pictures, sound, video) in its table's
// media folder <data folder>/Media/<table>/, named by the media-name rules.
#include <string>
#include <vector>

#include "platform/win/Controls.h"
#include "platform/win/Window.h"

inline constexpr const char* kMediaPlayClass = "CMediaPlay";
void RegisterMediaPlayClass();

class CMediaPlay : public platform::win::Window {
 public:
  CMediaPlay();
  // The table whose media the view shows; makes its folder when missing.
  void SetRecord(int table);
  // Shows the files of record `id` (empty: none).
  void Capture(const std::string& id);
  const std::string& GetFolder() const { return m_strFolder; }
  const std::vector<std::string>& GetFiles() const { return m_files; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  int m_nTable = -1;
  std::string m_strFolder;
  std::string m_strId;
  std::vector<std::string> m_files;
  platform::win::ListBox m_list;
};
