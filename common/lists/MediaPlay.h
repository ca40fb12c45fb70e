#pragma once
// CMediaPlay: the media view of a record in the maintenance window's second
// pane: the record's pictures, clips and sounds in its table's media folder
// <data folder>/Media/<table>/, named by the media-name rules. It steps
// through them in time order, shows them through the player library, adds
// files by dialog or drop, deletes and describes the current one, and points
// the program's camera at the record.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/lists/MediaCapture.h"
#include "common/lists/PlayVidDll.h"
#include "common/lists/TransBitmap.h"
#include "platform/win/Controls.h"
#include "platform/win/Window.h"

inline constexpr const char* kMediaPlayClass = "CMediaPlay";
void RegisterMediaPlayClass();

// The buttons: previous, next, add, delete, play, pause, stop, details.
inline constexpr int IDC_MEDIA_PREV = 2080, IDC_MEDIA_NEXT = 2081, IDC_MEDIA_ADD = 2082, IDC_MEDIA_DELETE = 2083,
                     IDC_MEDIA_RUN = 2084, IDC_MEDIA_PAUSE = 2085, IDC_MEDIA_STOP = 2086, IDC_MEDIA_DETAILS = 2087;
// The notices of the player library and of the camera library.
inline constexpr unsigned WM_MEDIA_EVENT = platform::win::WM_USER + 13;
inline constexpr unsigned WM_MEDIA_CAPTURED = platform::win::WM_USER + 380;

// Media kinds by extension.
enum class MediaKind { Picture = 0, Video = 1, Sound = 2, Unknown = 3 };
MediaKind MediaKindOf(const std::string& extension);

class CMediaPlay : public platform::win::Window {
 public:
  struct MediaFile {
    std::string path;
    std::chrono::system_clock::time_point lastWrite;
  };

  CMediaPlay();
  // The table whose media the view shows; makes its folder when missing.
  void SetRecord(int table);
  // Makes record `id` current: stops the player, reads its files, shows the
  // first and points the camera at the record.
  void Capture(const std::string& id);
  // Copies `source` into the record's files under the first free number;
  // false (after its message) when it is refused or the copy fails.
  bool InsertFile(const std::string& source, std::string& newPath);
  void DisplayCurrentFile();
  // Re-reads the record's files, oldest first; `current` (a path) becomes
  // the current file when listed, else the first.
  void UpdateFileList(const std::string& current = {});

  const std::string& GetFolder() const { return m_strFolder; }
  const std::vector<MediaFile>& GetFiles() const { return m_files; }
  int GetCurrent() const { return m_nCurrent; }
  std::string GetInfoText() const { return m_info.text(); }
  platform::win::Window& GetPictureArea() { return m_area; }
  // The picture area's rectangle fitted to the media's shape.
  platform::win::Rect GetPictureRect() const { return m_area.rect(); }
  int GetMediaWidth() const { return m_nWidth; }
  int GetMediaHeight() const { return m_nHeight; }
  CPlayVidDll* GetPlayer() { return m_pPlayer.get(); }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnDestroy(platform::win::Message& m);
  platform::win::LResult OnDrawItem(platform::win::Message& m);
  platform::win::LResult OnDropFiles(platform::win::Message& m);
  platform::win::LResult OnPlayerEvent(platform::win::Message& m);
  platform::win::LResult OnCaptured(platform::win::Message& m);
  platform::win::LResult OnPrev(platform::win::Message& m);
  platform::win::LResult OnNext(platform::win::Message& m);
  platform::win::LResult OnAdd(platform::win::Message& m);
  platform::win::LResult OnDelete(platform::win::Message& m);
  platform::win::LResult OnRun(platform::win::Message& m);
  platform::win::LResult OnPause(platform::win::Message& m);
  platform::win::LResult OnStop(platform::win::Message& m);
  platform::win::LResult OnDetails(platform::win::Message& m);
  void StopPlayer();
  void Layout();
  void FitPicture();
  int LineHeight();

  int m_nTable = -1;
  std::string m_strFolder;
  std::string m_strId;
  std::vector<MediaFile> m_files;
  int m_nCurrent = 0;
  int m_nWidth = 0, m_nHeight = 0;
  double m_dRatio = 0;
  platform::win::Static m_area;
  platform::win::Static m_info;
  platform::win::Button m_buttons[8];
  CTransBitmap m_pictures[8];
  std::unique_ptr<CPlayVidDll> m_pPlayer;
};
