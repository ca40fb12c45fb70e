/*
 * Shows one record's media files and keeps the list, the player and the camera in step. SetRecord
 * picks the folder and has to come before Capture, which selects the record, lists its files,
 * shows the first and redirects the camera. Most later actions follow one path: stop the player,
 * change the index or the folder, rebuild the list if files changed, then call DisplayCurrentFile.
 * That last step prepares the file, fits the picture area to the size reported and starts
 * playback. The file list and its current index are the state that these handlers share.
 */
#include "common/lists/MediaPlay.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "common/core/MainWindow.h"
#include "common/core/MediaNames.h"
#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/station/ConfigBinding.h"
#include "common/text/LangStrings.h"
#include "common/values/DateTime.h"
#include "platform/sys/Files.h"
#include "platform/sys/Format.h"
#include "platform/win/Dialog.h"
#include "platform/win/Splitter.h"

namespace win = platform::win;
namespace fs = std::filesystem;

namespace {

constexpr int kButtonHeight = 18;
// The highest number InsertFile tries for a record before it gives up with the copy message.
constexpr int kLastSequence = 99999;
// The button pictures, in the order of the buttons.
constexpr int kButtonBitmaps[8] = {677, 674, 673, 671, 676, 675, 678, 672};
// Order matters: MediaKindOf derives the kind from the position, so a new entry also shifts its
// limits 4, 9 and 11.
constexpr const char* kExtensions[] = {"JPG", "GIF", "BMP", "PNG", "MPG", "AVI", "WMV", "ASF", "ASX", "MP3", "WAV"};

IMediaCapture*& Camera() {
  static IMediaCapture* p = nullptr;
  return p;
}

std::string Upper(std::string s) {
  // The unsigned char parameter is needed because toupper is undefined for negative char values,
  // which bytes above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string ExtensionOf(const std::string& path) {
  // Cutting the path down to its file name first keeps a dot in a folder name from counting.
  // "a.b.JPG" gives "JPG"; a name without a dot gives an empty text, which MediaKindOf answers
  // with Unknown.
  const std::string name = fs::path(path).filename().string();
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The text between the name's last '_' and its last '.'; a one-digit tag (a
// bare sequence number) is empty.
std::string TagOf(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  const auto under = name.rfind('_');
  const auto dot = name.rfind('.');
  if (under == std::string::npos) return {};
  // For "X_AB.JPG" the '_' is at 1 and the '.' at 4, so 4 - 1 - 1 = 2 characters, "AB", are taken.
  // With no dot after the '_', the tag runs to the end of the name.
  std::string tag = name.substr(under + 1, dot == std::string::npos || dot < under ? std::string::npos : dot - under - 1);
  return tag.size() == 1 ? std::string() : tag;
}

std::string TimeText(std::chrono::system_clock::time_point t) {
  return CDateTime(std::chrono::system_clock::to_time_t(t)).Format("%m/%d/%Y %H:%M:%S");
}

// Whether `path` resolves (links followed) to a file right inside `folder`.
bool LiesIn(const std::string& path, const std::string& folder) {
  std::error_code ec;
  // Both sides are resolved before they are compared, so "..", links and a trailing separator make
  // no difference. A folder that cannot be resolved counts as not containing the file.
  const fs::path f = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(path, ec);
  return !ec && p.parent_path() == f;
}

}  // namespace

void SetMediaCapture(IMediaCapture* pCapture) { Camera() = pCapture; }
IMediaCapture* MediaCapture() { return Camera(); }

// Takes the extension without its dot, in either case. Positions 0 to 3 are pictures, 4 to 8 video
// and 9 to 10 sound: "mp3" becomes "MP3", is found at 9 and gives Sound.
MediaKind MediaKindOf(const std::string& extension) {
  const std::string e = Upper(extension);
  for (int i = 0; i < 11; ++i)
    if (e == kExtensions[i]) return i < 4 ? MediaKind::Picture : i < 9 ? MediaKind::Video : MediaKind::Sound;
  return MediaKind::Unknown;
}

void RegisterMediaPlayClass() {
  static bool done = false;
  if (done) return;
  done = true;
  win::registerWindowClass(kMediaPlayClass, [] { return new CMediaPlay; });
}

CMediaPlay::CMediaPlay() {
  win::MessageMap<CMediaPlay>(this)
      .on(win::WM_CREATE, &CMediaPlay::OnCreate)
      .on(win::WM_SIZE, &CMediaPlay::OnSize)
      .on(win::WM_DESTROY, &CMediaPlay::OnDestroy)
      .on(win::WM_DRAWITEM, &CMediaPlay::OnDrawItem)
      .on(win::WM_DROPFILES, &CMediaPlay::OnDropFiles)
      .on(WM_MEDIA_EVENT, &CMediaPlay::OnPlayerEvent)
      .on(WM_MEDIA_CAPTURED, &CMediaPlay::OnCaptured)
      .command(IDC_MEDIA_PREV, &CMediaPlay::OnPrev)
      .command(IDC_MEDIA_NEXT, &CMediaPlay::OnNext)
      .command(IDC_MEDIA_ADD, &CMediaPlay::OnAdd)
      .command(IDC_MEDIA_DELETE, &CMediaPlay::OnDelete)
      .command(IDC_MEDIA_RUN, &CMediaPlay::OnRun)
      .command(IDC_MEDIA_PAUSE, &CMediaPlay::OnPause)
      .command(IDC_MEDIA_STOP, &CMediaPlay::OnStop)
      .command(IDC_MEDIA_DETAILS, &CMediaPlay::OnDetails);
}

win::LResult CMediaPlay::OnCreate(win::Message&) {
  m_area.create("Static", "", win::WS_CHILD | win::WS_VISIBLE, {}, this, 1);
  m_info.create("Static", "", win::WS_CHILD | win::WS_VISIBLE, {}, this, 2);
  // Control ids run on from IDC_MEDIA_PREV in button order, and OnDrawItem turns an id back into
  // an index the same way. The buttons start disabled; UpdateFileList and DisplayCurrentFile
  // enable them as the files allow.
  for (int i = 0; i < 8; ++i) {
    m_buttons[i].create("Button", "", win::WS_CHILD | win::WS_VISIBLE | win::WS_DISABLED | win::BS_OWNERDRAW, {},
                        this, IDC_MEDIA_PREV + i);
    m_pictures[i].LoadBitmap(kButtonBitmaps[i]);
  }
  acceptFiles(true);
  // The player needs the handle of the picture area, so it comes after the controls. If its
  // library fails to load, the object stays and IsLoaded keeps play, pause and stop disabled.
  if (StationConfig().bMediaPlayer) {
    m_pPlayer = std::make_unique<CPlayVidDll>();
    m_pPlayer->Init(m_area.handle());
  }
  Layout();
  return 0;
}

win::LResult CMediaPlay::OnSize(win::Message& m) {
  chain(m);
  Layout();
  return 0;
}

win::LResult CMediaPlay::OnDestroy(win::Message& m) {
  // Points the camera away from this record and passes an empty window handle, so that it no
  // longer holds the handle of a window being destroyed.
  if (IMediaCapture* cam = MediaCapture())
    cam->SetPath(StationConfig().strDocumentsFolder + "My Pictures/", 0, "QetImage", "Capture To: My Pictures", {});
  if (m_pPlayer) {
    // The file is stopped and closed while the library is still loaded, since DeInit frees it.
    StopPlayer();
    m_pPlayer->DeInit();
    m_pPlayer.reset();
  }
  m_files.clear();
  return chain(m);
}

int CMediaPlay::LineHeight() {
  auto dc = getDC();
  // Without a device context a height of 16 keeps the layout usable.
  if (!dc) return 16;
  const win::TextMetrics tm = dc->textMetrics();
  return tm.height + tm.externalLeading;
}

void CMediaPlay::Layout() {
  // A size message can only be acted on once OnCreate has made the controls.
  if (!m_area.alive()) return;
  const win::Rect c = clientRect();
  const int cx = c.width(), cy = c.height(), h = LineHeight();
  FitPicture();
  m_info.move({0, cy - h - 2 * kButtonHeight, cx, cy - 2 * kButtonHeight});
  for (int i = 0; i < 8; ++i) {
    // Two rows of four. Multiplying before dividing lets neighbours share an edge and the last
    // column end exactly at cx: a width of 402 gives edges at 0, 100, 201, 301 and 402.
    const int col = i % 4, top = i < 4 ? cy - 2 * kButtonHeight : cy - kButtonHeight;
    m_buttons[i].move({col * cx / 4, top, (col + 1) * cx / 4, top + kButtonHeight});
  }
}

// The media's shape fitted into the space above the information line,
// centred: full height when the space is relatively wider than the media,
// else full width.
void CMediaPlay::FitPicture() {
  const win::Rect c = clientRect();
  // Clamped at 0 for a window too low for the information line and the two button rows; the test
  // of ah below then also avoids a division by zero.
  const int cx = c.width(), ah = std::max(0, c.height() - LineHeight() - 2 * kButtonHeight);
  win::Rect r{0, 0, cx, ah};
  // With a ratio of 2, a 600 by 200 space (3 > 2) gives a width of 400 from x = 100 to 500, and a
  // 200 by 200 space (1 < 2) gives a height of 100 from y = 50 to 150. A ratio of 0, meaning no
  // known size, fills the whole space.
  if (m_dRatio > 0 && ah > 0) {
    if (static_cast<double>(cx) / ah > m_dRatio) {
      const int w = static_cast<int>(ah * m_dRatio);
      r = {(cx - w) / 2, 0, (cx - w) / 2 + w, ah};
    } else {
      const int hh = static_cast<int>(cx / m_dRatio);
      r = {0, (ah - hh) / 2, cx, (ah - hh) / 2 + hh};
    }
  }
  m_area.move(r);
  if (m_pPlayer) m_pPlayer->Move(m_area.clientRect());
}

void CMediaPlay::SetRecord(int table) {
  m_nTable = table;
  // File names and the search pattern are appended directly to this text, so it has to end with a
  // separator.
  m_strFolder = MediaFolder(StationConfig().strDataFolder, table);
  std::error_code ec;
  fs::create_directories(m_strFolder, ec);
}

// Called before the list or the current file changes, so the player has let go of the old file
// before another is prepared or the old one is deleted.
void CMediaPlay::StopPlayer() {
  if (!m_pPlayer) return;
  m_pPlayer->Stop();
  m_pPlayer->Close();
}

void CMediaPlay::Capture(const std::string& id) {
  StopPlayer();
  m_strId = id;
  m_nCurrent = 0;
  UpdateFileList();
  DisplayCurrentFile();
  if (IMediaCapture* cam = MediaCapture()) {
    std::string label;
    // Tables 0 to 10 take their label from the language strings, others from the table catalog; a
    // table without a title leaves the label empty.
    if (m_nTable >= 0 && m_nTable <= 10) {
      label = LangString(m_nTable, 0);
    } else if (const char* title = GetTableTitle(m_nTable)) {
      label = title;
    }
    // Hands over this window's handle so that new pictures can be announced here; OnCaptured
    // handles that notice.
    cam->SetPath(m_strFolder, m_nTable, id, platform::sys::formatText("Capture to: %s %s", label, id), handle());
  }
}

void CMediaPlay::UpdateFileList(const std::string& current) {
  m_files.clear();
  m_nCurrent = 0;
  // With no record or folder chosen the list stays empty, which DisplayCurrentFile shows as no
  // image.
  if (!m_strId.empty() && !m_strFolder.empty()) {
    std::error_code ec;
    for (const platform::sys::FoundFile& f : platform::sys::findFiles(m_strFolder + "*", ec)) {
      if (f.folder || !IsMediaFileOf(f.name, m_nTable, m_strId)) continue;
      m_files.push_back({m_strFolder + f.name, f.lastWrite});
    }
    // Name order within equal times, as the folder listed them.
    std::stable_sort(m_files.begin(), m_files.end(),
                     [](const MediaFile& a, const MediaFile& b) { return a.lastWrite < b.lastWrite; });
    // Paths are compared without regard to case. An empty or unlisted path leaves the index at 0,
    // the oldest file.
    for (std::size_t i = 0; i < m_files.size(); ++i)
      if (!current.empty() && Upper(m_files[i].path) == Upper(current)) m_nCurrent = static_cast<int>(i);
  }
  const std::size_t n = m_files.size();
  // The list is valid even before the window exists; only the button states have to wait for the
  // controls.
  if (!m_area.alive()) return;
  // Stepping needs at least two files, delete and details at least one. Play, pause and stop
  // depend on the kind of file and are set in DisplayCurrentFile.
  m_buttons[0].enable(n >= 2);
  m_buttons[1].enable(n >= 2);
  m_buttons[2].enable(true);
  m_buttons[3].enable(n >= 1);
  m_buttons[7].enable(n >= 1);
}

void CMediaPlay::DisplayCurrentFile() {
  if (!m_area.alive()) return;
  // Cleared first, so that a file whose size is not reported does not inherit the shape of the one
  // before.
  m_nWidth = m_nHeight = 0;
  m_dRatio = 0;
  MediaKind kind = MediaKind::Unknown;
  if (m_files.empty()) {
    m_info.setText("No Image for current item");
    m_area.show(false);
  } else {
    // Relies on the index being inside the list: UpdateFileList resets it and the step handlers
    // wrap it.
    const MediaFile& f = m_files[static_cast<std::size_t>(m_nCurrent)];
    const std::string ext = ExtensionOf(f.path);
    kind = MediaKindOf(ext);
    std::string tag = TagOf(f.path);
    if (kind == MediaKind::Unknown) {
      m_area.show(false);
      tag = platform::sys::formatText("Invalid extension [%s]", ext);
    }
    m_info.setText(platform::sys::formatText("%d-%d %s %s", m_nCurrent + 1, static_cast<int>(m_files.size()), tag,
                                             TimeText(f.lastWrite)));
    if (kind != MediaKind::Unknown && m_pPlayer) {
      int w = 0, h = 0;
      // The order counts: Prepare reports the size, FitPicture shapes the area from it, and only
      // then does Play receive the final rectangle.
      m_pPlayer->Prepare(f.path, w, h, handle());
      if (w > 0 && h > 0) {
        m_nWidth = w;
        m_nHeight = h;
        m_dRatio = static_cast<double>(w) / h;
      }
      FitPicture();
      m_area.show(true);
      m_pPlayer->Play(m_area.handle(), m_area.clientRect());
    }
  }
  const bool clip = kind == MediaKind::Video || kind == MediaKind::Sound;
  for (int i = 4; i < 7; ++i) m_buttons[i].enable(clip && m_pPlayer && m_pPlayer->IsLoaded());
  // The buttons are owner-drawn and look different when disabled, so all are repainted after the
  // state changes.
  for (auto& b : m_buttons) b.invalidate();
}

// Leaves the list untouched; callers pass newPath to UpdateFileList to make the copy current. It
// is empty after a failure.
bool CMediaPlay::InsertFile(const std::string& source, std::string& newPath) {
  newPath.clear();
  const std::string ext = ExtensionOf(source);
  if (MediaKindOf(ext) == MediaKind::Unknown) {
    StationMessage("Invalid Extension", "", msgbox::Ok);
    return false;
  }
  std::error_code ec;
  // Set before the checks so that the error message can name a target even when no copy is tried.
  std::string target = m_strFolder + MediaFileName(m_nTable, m_strId, 1, ext);
  // Only regular files: a folder or a device is refused with the copy message.
  if (fs::is_regular_file(source, ec) && !m_strId.empty() && !m_strFolder.empty()) {
    for (int n = 1; n <= kLastSequence; ++n) {
      target = m_strFolder + MediaFileName(m_nTable, m_strId, n, ext);
      ec = platform::sys::copyFileNoOverwrite(source, target);
      // A taken number just moves on to the next: with 1 and 2 present, the copy lands on 3. Any
      // other error ends the search, as a higher number would not cure it.
      if (ec == std::errc::file_exists) continue;
      if (!ec) {
        newPath = target;
        return true;
      }
      platform::sys::deleteFile(target);  // the partial copy is ours: the target did not exist before
      break;
    }
  }
  StationMessage(platform::sys::formatText("Error copy [%s] to [%s]", source, target), "", msgbox::IconExclamation);
  return false;
}

win::LResult CMediaPlay::OnPrev(win::Message&) {
  if (m_files.empty()) return 0;
  StopPlayer();
  const int n = static_cast<int>(m_files.size());
  // Adding n keeps the left side from going negative: with 3 files at index 0, (0 + 3 - 1) % 3 =
  // 2, so the view wraps to the last file.
  m_nCurrent = (m_nCurrent + n - 1) % n;
  DisplayCurrentFile();
  return 0;
}

win::LResult CMediaPlay::OnNext(win::Message&) {
  if (m_files.empty()) return 0;
  StopPlayer();
  m_nCurrent = (m_nCurrent + 1) % static_cast<int>(m_files.size());
  DisplayCurrentFile();
  return 0;
}

win::LResult CMediaPlay::OnAdd(win::Message&) {
  win::FileDialogOptions o;
  o.defaultExt = "JPG";
  o.flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
  std::string lower, upper;
  for (const char* e : kExtensions) {
    std::string l(e);
    // Builds two lists from the same table: "jpg;gif;..." for the label and "*.JPG;*.GIF;..." for
    // the pattern, joined below by the '|' separators of the dialog filter.
    std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return std::tolower(c); });
    lower += (lower.empty() ? "" : ";") + l;
    upper += (upper.empty() ? "*." : ";*.") + std::string(e);
  }
  o.filter = "Media (" + lower + ")|" + upper + "|All Files (*.*)|*.*||";
  // Cancelling returns before the player is stopped, so a running clip goes on.
  if (!win::openFileDialog(this, o)) return 0;
  StopPlayer();
  std::string added;
  InsertFile(o.fileName, added);
  UpdateFileList(added);
  DisplayCurrentFile();
  return 0;
}

win::LResult CMediaPlay::OnDropFiles(win::Message& m) {
  const auto* dropped = reinterpret_cast<const win::DroppedFiles*>(m.lParam);
  if (!dropped || !dropped->files) return 0;
  StopPlayer();
  std::string first;
  for (const std::string& f : *dropped->files) {
    std::string added;
    // The first file that was really copied becomes current. A refused one shows its message and
    // the rest still go in.
    if (InsertFile(f, added) && first.empty()) first = added;
  }
  UpdateFileList(first);
  DisplayCurrentFile();
  return 0;
}

win::LResult CMediaPlay::OnDelete(win::Message&) {
  if (m_files.empty()) return 0;
  if (StationLangMessageOver(StationMainWindow(), 1078, 1079, msgbox::YesNo | msgbox::IconQuestion) != win::IDYES)
    return 0;
  StopPlayer();
  const std::string path = m_files[static_cast<std::size_t>(m_nCurrent)].path;
  // A listed name that is a link to a file elsewhere fails this check and is left in place.
  if (LiesIn(path, m_strFolder)) platform::sys::deleteFile(path);
  UpdateFileList();
  DisplayCurrentFile();
  return 0;
}

win::LResult CMediaPlay::OnDetails(win::Message&) {
  if (m_files.empty()) return 0;
  // The size is the one last reported by Prepare, and 0 by 0 when there was none.
  StationLangMessageOver(this, 1080, 1081, msgbox::IconInformation,
                         {m_files[static_cast<std::size_t>(m_nCurrent)].path, m_nWidth, m_nHeight});
  return 0;
}

win::LResult CMediaPlay::OnRun(win::Message&) {
  if (m_pPlayer) m_pPlayer->Run();
  return 0;
}
win::LResult CMediaPlay::OnPause(win::Message&) {
  if (m_pPlayer) m_pPlayer->Pause();
  return 0;
}
win::LResult CMediaPlay::OnStop(win::Message&) {
  // Stop alone, without the Close that StopPlayer adds, so the current file is not closed.
  if (m_pPlayer) m_pPlayer->Stop();
  return 0;
}

win::LResult CMediaPlay::OnPlayerEvent(win::Message&) {
  // Prepare was given this window for its notices; each one is passed back to the library for
  // handling.
  if (m_pPlayer) m_pPlayer->Event();
  return 0;
}

// A new picture of the camera: the newest file becomes current.
win::LResult CMediaPlay::OnCaptured(win::Message&) {
  StopPlayer();
  UpdateFileList();
  // The list runs from oldest to newest, so the last entry is the new picture, not the first one
  // that UpdateFileList selects.
  if (!m_files.empty()) m_nCurrent = static_cast<int>(m_files.size()) - 1;
  DisplayCurrentFile();
  return 0;
}

win::LResult CMediaPlay::OnDrawItem(win::Message& m) {
  auto& di = *reinterpret_cast<win::DrawItem*>(m.lParam);
  const int i = di.controlId - IDC_MEDIA_PREV;
  // Drawing requests for anything but the eight buttons go on to the base handling.
  if (di.controlType != win::ODT_BUTTON || i < 0 || i >= 8 || !di.dc) return chain(m);
  win::DeviceContext& dc = *di.dc;
  dc.fillRect(di.rect, win::Brush{0xFFFFFF});
  dc.setBkColor(0xFFFFFF);
  // A disabled button stays blank white. The picture starts 10 left of and 7 above the centre: a
  // 40 by 18 button at the origin draws it at (10, 2).
  if (!(di.state & win::ODS_DISABLED))
    m_pictures[i].DrawTransparent(dc, di.rect.left + di.rect.width() / 2 - 10, di.rect.top + di.rect.height() / 2 - 7);
  if (di.state & win::ODS_SELECTED) {
    // Held down: the button inverted (white XOR the drawing).
    auto white = dc.memoryContext(win::Bitmap::filled(di.rect.width(), di.rect.height(), 32, 0xFFFFFF, "pushed"));
    dc.bitBlt(di.rect, *white, {0, 0}, win::SRCINVERT);
  }
  if (di.state & win::ODS_FOCUS) {
    win::Pen dotted{win::PS_DOT, 1, 0};
    dc.selectPen(dotted);
    dc.selectBrush(win::Brush{0, true});
    dc.rectangle({di.rect.left + 2, di.rect.top + 2, di.rect.right - 2, di.rect.bottom - 2});
  }
  return 1;
}
