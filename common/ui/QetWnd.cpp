/*
 * Gives views their painting, keys and lookups, working on a form known only through IViewForm. A
 * form's lookup button sends WM_NEWSELWND; the view asks the form for the kind and either runs a
 * folder or file dialog at once or hides the form and opens a table chooser from the installed
 * factory. That chooser's end arrives as ID_END_SELECT_WND, which closes it, shows the form and
 * returns the focus to the field. Colours come from the station configuration through shared
 * brushes that are refreshed on use.
 */
#include "common/ui/QetWnd.h"

#include <array>
#include <algorithm>

#include "common/station/ConfigBinding.h"
#include "common/station/ConfigDll.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"

using namespace platform::win;

namespace {

bool g_bColourScheme = true;
SelWndFactory g_selWndFactory;

constexpr int kMsgCreateError = 180;
constexpr int kFieldOf = kSelButtonBase;

// POSIX form of a path typed or stored with backslashes.
std::string Slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Expects forward slashes, so Slashes must run first. "/data/a", "C:/a" and "//host/a" are full
// paths; "sub/a" is not.
bool IsFullPath(const std::string& path) {
  return (!path.empty() && path.front() == '/') || path.find(':') != std::string::npos ||
         path.find("//") != std::string::npos;
}

}  // namespace

bool ColourSchemeOn() { return g_bColourScheme; }
void SetColourScheme(bool on) { g_bColourScheme = on; }

const Brush& WhiteBrush() {
  static const Brush white{rgb(255, 255, 255)};
  return white;
}

Color ColourItem(int item) {
  const auto& colours = StationConfig().colours;
  if (item < 0 || item >= static_cast<int>(colours.size())) return rgb(255, 255, 255);
  return colours[static_cast<std::size_t>(item)];
}

const Brush& ColourItemBrush(int item) {
  static std::array<Brush, kColourItems> brushes;
  if (item < 0 || item >= kColourItems) return WhiteBrush();
  Brush& b = brushes[static_cast<std::size_t>(item)];
  // The colour is refreshed on every call while the Brush object stays put, so pointers kept by
  // views, such as m_pBrush, follow a colour change.
  b.color = ColourItem(item);
  return b;
}

void SetSelWndFactory(SelWndFactory factory) { g_selWndFactory = std::move(factory); }

// Qualified, because the plain name would also match this function itself.
void PumpMessages() { platform::win::PumpMessages(); }
void WaitPumping(std::uint32_t ms) { platform::win::WaitPumping(ms); }

CQetWnd::CQetWnd() : m_pBrush(&ColourItemBrush(0)) {
  MessageMap<CQetWnd>(this)
      .on(WM_PAINT, &CQetWnd::OnPaintMsg)
      .on(WM_SETFOCUS, &CQetWnd::OnSetFocusMsg)
      .on(WM_COMMANDHELP, &CQetWnd::OnCommandHelp)
      .command(ID_END_SELECT_WND, &CQetWnd::OnEndSelectWnd)
      .command(ID_UNIT_CHANGE, &CQetWnd::OnUnitChange)
      .on(WM_NEWSELWND, &CQetWnd::OnNewSelWnd)
      .on(WM_SETSELWND, &CQetWnd::OnSetSelWnd);
}

CQetWnd::~CQetWnd() {
  m_pDspList.reset();
  CloseSelWnd();
}

bool CQetWnd::CreateView(Window* parent, const Rect& rect, int id) {
  if (create("QetWnd", m_strCaption, WS_CHILD | WS_VISIBLE, rect, parent, id)) return true;
  CLangMsgBox(kMsgCreateError, m_strCaption).Show(nullptr, MB_ICONEXCLAMATION);
  return false;
}

void CQetWnd::SetDspList(std::unique_ptr<IViewForm> form) { m_pDspList = std::move(form); }

Window* CQetWnd::GetSelWnd() const { return Window::fromHandle(m_hSelWnd); }

// ---- keyboard

bool CQetWnd::preTranslate(Message& m) {
  const int vk = static_cast<int>(m.wParam);
  // F10 arrives as a system key, so it is let through here, apart from the other function keys
  // below.
  if ((m.id == WM_SYSKEYDOWN || m.id == WM_SYSKEYUP) && vk == VK_F10) return false;
  if (m.id == WM_KEYDOWN || m.id == WM_KEYUP) {
    if (vk == VK_RETURN || vk == VK_ESCAPE) {
      // Only the key press posts the command, but the release is swallowed too, so neither reaches
      // the dialog handling.
      if (m.id == WM_KEYDOWN) post(WM_COMMAND, vk == VK_RETURN ? ID_VIEW_OK : ID_VIEW_CANCEL);
      return true;
    }
    if (vk >= VK_F2 && vk <= VK_F12) return false;
  }
  return dialogMessage(m);
}

// ---- painting

void CQetWnd::FillBackground(DeviceContext& dc, const Brush* brush) {
  ColourItemBrush(0);  // the shared brush takes the record's colour of now
  if (!ColourSchemeOn()) dc.fillRect(clientRect(), WhiteBrush());
  else if (brush) dc.fillRect(clientRect(), *brush);
}

void CQetWnd::DrawCaption(DeviceContext& dc) {
  if (m_nPointSize == 0) return;
  Font old = dc.selectFont(Font::point(m_nPointSize, m_pszFaceName));
  dc.setBkMode(TRANSPARENT);
  dc.setTextColor(ColourItem(11));
  Rect r = clientRect();
  dc.drawText(m_strCaption, r, m_nTextFlags);
  // The previous font goes back in, so the caption font does not stay selected in the device
  // context.
  dc.selectFont(old);
}

LResult CQetWnd::OnPaintMsg(Message&) {
  auto dc = beginPaint();
  FillBackground(*dc, m_pBrush);
  DrawCaption(*dc);
  return 0;
}

void CQetWnd::PaintCaption(const Brush* brush, const Bitmap& bitmap) {
  auto dc = beginPaint();
  FillBackground(*dc, brush);
  DrawCaption(*dc);
  dc->setBkColor(ColourSchemeOn() ? ColourItem(23) : rgb(255, 255, 255));
  dc->setTextColor(ColourItem(24));
  const Rect client = clientRect();
  // The two bitmaps are centred an eighth of the width from each side. For a client of 800 by 100
  // the margin is 100 and the bitmaps are 20 wide, so they start at 90 and 690, with centres at
  // 100 and 700.
  const int margin = static_cast<int>(client.width() * 0.125);
  if (dc->canStretch()) {
    const int h = client.height(), w = h / 5, half = w / 2;
    const Rect source{0, 0, bitmap.width, bitmap.height};
    for (int x : {margin - half, client.right - margin - half}) dc->stretchBitmap(bitmap, Rect{x, 0, x + w, h}, source);
  } else {
    // Without stretching the bitmap keeps its own size, and a fixed offset of 81 stands in for
    // half the width.
    for (int x : {margin - 81, client.right - margin - 81}) dc->drawBitmap(bitmap, Point{x, 0});
  }
}

// ---- focus, help, units, titles

LResult CQetWnd::OnSetFocusMsg(Message&) {
  // A locked form is being rebuilt, and its fields cannot take the focus yet.
  if (m_pDspList && !m_pDspList->IsLocked()) m_pDspList->FocusFirstField();
  return 0;
}

LResult CQetWnd::OnCommandHelp(Message&) {
  CallHelp(HelpObject(), m_nHelpId, kHelpCommandTopic, this);
  return 1;
}

void CQetWnd::OnUnitChange() {
  if (m_pDspList) m_pDspList->RefreshWeights();
  // The open chooser is not the form's child, so it has to be told separately; a chooser that is
  // not a CQetWnd is passed over.
  if (auto* chooser = dynamic_cast<CQetWnd*>(GetSelWnd())) chooser->OnUnitChange();
}

void CQetWnd::RefreshTitle() {
  if (!m_pDspList) return;
  m_strCaption = LangString(m_pDspList->GetTitleId(), langtype::General);
  m_nPointSize = m_pDspList->GetTitleSize();
  m_nTextFlags = m_pDspList->GetTitleFlags();
}

void CQetWnd::RefreshHelpTopic() {
  if (m_pDspList) m_nHelpId = m_pDspList->GetHelpTopic();
}

void CQetWnd::SetDateRange(const std::string& from, const std::string& to, bool include) {
  if (!m_pDspList) return;
  for (auto [text, name] : {std::pair{&from, "FROM"}, std::pair{&to, "TO"}}) {
    // An empty bound leaves its field as it was. With only "from" given, FROM and INCL are set and
    // TO is untouched.
    if (text->empty()) continue;
    CDateTime value;
    value.ParseDateTime(*text);  // text it cannot read: invalid, value 0
    m_pDspList->SetTime(name, value);
  }
  if (!from.empty() || !to.empty()) m_pDspList->SetBool("INCL", include);
}

// ---- choosers

void CQetWnd::CloseSelWnd() {
  Window* w = GetSelWnd();
  // The handle is cleared first, so GetSelWnd reads none at once although the window is deleted
  // only later.
  m_hSelWnd = Handle{};
  if (w) w->deleteLater();
}

void CQetWnd::TakeSelWnd(Window* w) {
  // The same chooser may arrive twice, by WM_SETSELWND and from the factory; without this test the
  // second time would close it.
  if (w && w->handle() == m_hSelWnd) return;
  CloseSelWnd();  // a chooser replaced while open is not left behind
  if (!w) return;
  w->setAutoDelete(true);
  m_hSelWnd = w->handle();
}

LResult CQetWnd::OnSetSelWnd(Message& m) {
  TakeSelWnd(reinterpret_cast<Window*>(m.wParam));
  return 0;
}

void CQetWnd::OnEndSelectWnd() {
  // Tests the handle and not the window, so the form comes back even when the chooser has already
  // destroyed itself.
  if (!m_hSelWnd) return;  // no chooser was open
  CloseSelWnd();
  if (m_pDspList) {
    m_pDspList->ShowForm(true);
    // The field is -1 for a chooser handed in by WM_SETSELWND alone; the form is then shown
    // without moving the focus.
    if (m_nSelField >= 0) m_pDspList->FocusField(m_nSelField);
  }
  m_nSelField = -1;
}

LResult CQetWnd::OnNewSelWnd(Message& m) {
  if (!m_pDspList) return 1;
  // Button 9603 belongs to field 3.
  const int field = static_cast<int>(m.wParam) - kFieldOf;
  const std::optional<int> kind = m_pDspList->LookupKind(field);
  if (!kind) return 1;
  if (*kind == 'O') {
    if (auto folder = browseForFolder(this, "Choose the folder:")) m_pDspList->SetChosenText(field, *folder);
    return 1;
  }
  if (*kind == 'L' || *kind == 'M' || *kind == 'N') {
    ChooseFile(field, *kind);
    return 1;
  }
  // A second table chooser is refused while one is open, which keeps m_nSelField matched to the
  // chooser on screen.
  if (!g_selWndFactory || GetSelWnd()) return 1;
  // The field is noted and the form hidden before the factory runs; both are undone below if it
  // returns no window.
  m_nSelField = field;
  m_pDspList->ShowForm(false);
  Window* w = g_selWndFactory(*this, *kind, field);
  if (!w) {
    m_pDspList->ShowForm(true);
    m_nSelField = -1;
    return 1;
  }
  TakeSelWnd(w);
  w->bringToTop();
  return 1;
}

void CQetWnd::ChooseFile(int field, int kind) {
  FileDialogOptions options;
  if (kind == 'L') {
    options.filter = "Sound WAV files (*.WAV)|*.WAV|All Files (*.*)|*.*||";
    options.defaultExt = "WAV";
  } else {
    options.filter = "ASCII files (*.ASC;*.CSV)|*.ASC;*.CSV|All Files (*.*)|*.*||";
    options.defaultExt = "ASC";
  }
  std::string base = Slashes(m_pDspList->GetStr("LOC"));
  // The closing slash makes the prefix test below match whole folder names: "C:/DATA/" does not
  // match "C:/DATA2/X.CSV".
  if (!base.empty() && base.back() != '/') base += '/';
  const std::string name = Slashes(m_pDspList->ReadEditCtl(field));
  // A relative name is opened under the form's LOC folder: "C:\DATA" and "X.CSV" give
  // "C:/DATA/X.CSV".
  options.fileName = IsFullPath(name) ? name : base + name;
  options.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  const bool ok = kind == 'N' ? saveFileDialog(this, options) : openFileDialog(this, options);
  // Cancelling leaves the field's text unchanged.
  if (!ok) return;
  std::string path = options.fileName;
  // A file under the base folder is stored relative to it, so "C:/DATA/NEW.CSV" becomes "NEW.CSV";
  // a file elsewhere keeps its full path.
  if (!base.empty() && path.compare(0, base.size(), base) == 0) path.erase(0, base.size());
  m_pDspList->SetChosenText(field, path);
}
