// The properties dialogs: password (445), full properties (544), reduced
// properties (545), password verify (2001), new theme name (2002) and
// multimedia (2003). Each works on the record of one RunProperties call.
#include "properties/Dialogs.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/config/ConfigFolder.h"
#include "platform/dao/Server.h"
#include "platform/module/Library.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"
#include "properties/Themes.h"

namespace hxconfig {
namespace {

namespace win = platform::win;
using win::Button;
using win::ComboBox;
using win::Edit;
using win::Rect;
using win::Static;

// Lets a user unlock, edit and save the configuration record. RunProperties reads it into a
// working copy, asks for the password, opens the full or the reduced dialog on that copy, and
// hands it back to the caller after a successful write. A dialog's constructor wires its handlers,
// layout creates the controls, onInitDialog fills them from the record, and onOK checks the input
// before storing it. Colour changes, and multimedia settings once confirmed, go into the working
// copy at once, so cancelling the outer dialog drops them together with the copy.
constexpr std::uint32_t kChild = win::WS_CHILD | win::WS_VISIBLE;
constexpr std::uint32_t kTab = kChild | win::WS_TABSTOP;
constexpr std::uint32_t kEdit = kTab | win::WS_BORDER | win::ES_AUTOHSCROLL;
// CBS_SORT is left out because the item, database type and report lists turn a row's index into a
// stored value. Only the theme list adds it, and that list is read by its text.
constexpr std::uint32_t kList = kTab | win::CBS_DROPDOWNLIST | win::WS_VSCROLL;
constexpr std::uint32_t kCheck = kTab | win::BS_AUTOCHECKBOX;
constexpr std::uint32_t kGroup = kChild | win::BS_GROUPBOX;
// Shared by labels and group boxes, which no handler looks up. A control that must be found again
// needs an id of its own within its dialog; the same number may mean another control elsewhere, as
// 2003 is a dialog here and the connect string field in the full properties.
constexpr int kStatic = -1;

#ifdef HXCONFIG_WIDE
constexpr char kAppName[] = "HXConfigu";
#else
constexpr char kAppName[] = "HXConfig";
#endif

// The position of a name is the index of its colour in the record, so the order is part of the
// data: "Transaction - Scale 1" is index 3 and Scale 8 is index 10. Raising kColourItems without
// adding names would leave null pointers for fillColourControls to pass on.
constexpr const char* kColourItemNames[kColourItems] = {
    "Normal Windows", "Header Window", "Manual Transaction", "Transaction - Scale 1",
    "Transaction - Scale 2", "Transaction - Scale 3", "Transaction - Scale 4", "Transaction - Scale 5",
    "Transaction - Scale 6", "Transaction - Scale 7", "Transaction - Scale 8", "Window Title Text",
    "Header Text", "Flash Bad Credit", "Weight Background", "Weight No Indicator",
    "Weight Stable", "Weight Zero", "Weight Motion", "Weight Below Zero",
    "Weight Over Capacity", "Weight Not Selected", "Header Logo", "Menu Windows",
    "Menu Truck Tread Logo", "Future Use 1", "Future Use 2", "Future Use 3",
    "Future Use 4", "Future Use 5",
};

// One folder for the whole process, created on first use. While it is empty, captureUpdate loads
// the capture library by its name alone.
std::string& captureFolder() {
  static std::string folder;
  return folder;
}

void warn(win::Window* owner, const std::string& text) {
  win::messageBox(owner, text, kCaption, win::MB_OK | win::MB_ICONEXCLAMATION);
}

// Compares two texts in time that depends only on their lengths.
bool sameSecret(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  // Unequal lengths must count on their own, since the loop reads the shorter text as if padded
  // with zeros: "ab" and "ab" followed by a zero character would otherwise compare equal. The loop
  // gathers differences in diff and does not leave early, which keeps the time independent of
  // where the texts differ.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

// A text for a record field of N characters, refused (with a message naming
// the field) when it does not fit or has no form in the build's characters.
template <class Field>
bool checkText(win::Window* owner, const std::string& text, const char* field) {
  if (!storable(text)) {
    warn(owner, std::string(field) + ": the text holds a character that cannot be stored");
    return false;
  }
  // The length is measured after conversion, in the build's characters and not in UTF-8 bytes. One
  // place of the field is kept back, so a field with kChars of 31 takes 30 characters.
  if (native(text).size() > Field::kChars - 1) {
    warn(owner, std::string(field) + ": the text is longer than the " + std::to_string(Field::kChars - 1) +
                    " characters it may hold");
    return false;
  }
  return true;
}

// A workstation or scale number: 1-255, else a message.
bool checkNumber(win::Window* owner, const std::string& text, const char* field, std::uint8_t& out) {
  // Spaces around the number are dropped, but one between digits is refused. At most three digits
  // are taken, which also keeps value from overflowing: " 7 " gives 7, "007" gives 7, "0007" is
  // refused for its length and "256" for its value. The caller's out is written only on success.
  std::size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
  const std::string digits = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  int value = 0;
  bool ok = !digits.empty() && digits.size() <= 3;
  for (char c : digits) {
    if (c < '0' || c > '9') ok = false;
    else value = value * 10 + (c - '0');
  }
  if (!ok || value < 1 || value > 255) {
    warn(owner, std::string(field) + " must be a number from 1 to 255");
    return false;
  }
  out = static_cast<std::uint8_t>(value);
  return true;
}

// The "Database Type:" list: the record's dbType is the entry's index.
void fillDatabaseTypes(ComboBox& list, std::uint8_t dbType) {
  for (const char* t : {"Access 97", "Access 2000 or Access 97", "PostgreSQL"}) list.addString(t);
  // A dbType beyond the list selects no row. The onOK handlers then see a negative index and leave
  // the stored type as it was.
  list.setCurSel(dbType);
}

// With the PostgreSQL type the path field names the server database by the
// keywords of its locator ("pgsql:" before them is taken too): the keywords
// as given, or nullopt when they do not name one.
std::optional<std::string> serverKeywords(const std::string& path) {
  const std::string_view prefix = platform::dao::kServerPrefix;
  const bool prefixed = platform::dao::isServerLocator(path);
  // The parser wants the prefix, so it is put in front for the check when the user left it out.
  // The result has none either way: "pgsql:host=a;dbname=b" and "host=a;dbname=b" both come back
  // as the second form when the parser accepts them.
  if (!platform::dao::parseServerLocator(prefixed ? path : std::string(prefix) + path)) return std::nullopt;
  return prefixed ? path.substr(prefix.size()) : path;
}

// A dialog built in dialog units, sized and centred when it is made.
class UnitDialog : public win::Dialog {
 public:
  // The 100 by 100 rectangle only serves to create the window; buildControls replaces it with the
  // size in dialog units.
  int run(win::Window* owner, const std::string& title) { return doModal(owner, title, {0, 0, 100, 100}); }

 protected:
  UnitDialog(int width, int height) : size_{width, height} {}
  virtual void layout(win::DialogLayout& l) = 0;
  // Order matters here. The derived class places its controls first, then the window takes its
  // final size, and centring comes last because it depends on that size.
  void buildControls() override {
    win::DialogLayout l(*this);
    layout(l);
    l.sizeWindow(size_);
    centerOver(parent() ? parent() : nullptr);
  }
  // This lookup and the two below give null when the id is absent or belongs to another kind of
  // control. Most callers use the result without a test, so an id used in a handler must be
  // created in layout with the matching class.
  Edit* edit(int id) const { return dynamic_cast<Edit*>(item(id)); }
  ComboBox* combo(int id) const { return dynamic_cast<ComboBox*>(item(id)); }
  Button* button(int id) const { return dynamic_cast<Button*>(item(id)); }
  // Takes the left edge of OK; the pair is 106 units wide, two buttons of 50 with a gap of 6. To
  // line up with a right edge, subtract 106: the password dialog passes 73 so that Cancel ends at
  // 179, where its edit field ends.
  void okCancel(win::DialogLayout& l, int x, int y) {
    l.add<Button>(win::IDOK, {x, y, x + 50, y + 14}, kTab | win::BS_DEFPUSHBUTTON, "OK");
    l.add<Button>(win::IDCANCEL, {x + 56, y, x + 106, y + 14}, kTab, "Cancel");
  }
  void label(win::DialogLayout& l, const Rect& r, const std::string& text, std::uint32_t style = 0) {
    l.add<Static>(kStatic, r, kChild | style, text);
  }

 private:
  win::Size size_;
};

// ---- 445: the password
class CPasswordDlg : public UnitDialog {
 public:
  explicit CPasswordDlg(const Record& record) : UnitDialog(186, 54), record_(record) {}

 protected:
  void layout(win::DialogLayout& l) override {
    label(l, {7, 9, 60, 18}, "Password:");
    l.add<Edit>(532, {62, 7, 179, 19}, kEdit | win::ES_PASSWORD);
    okCancel(l, 73, 32);
  }
  bool onInitDialog() override {
    edit(532)->setLimitText(30);
    item(532)->setFocus();
    // False tells the dialog code that the focus has already been set, so it does not move it to
    // the first control.
    return false;
  }
  void onOK() override {
    const auto typed = native(itemText(532));
    const auto stored = record_.dbPassword.get();
    // Both texts are in the build's characters and are compared as raw bytes, hence the factor
    // sizeof(Ch). Without it a wide build would compare only half of each text.
    if (sameSecret({reinterpret_cast<const char*>(typed.data()), typed.size() * sizeof(Ch)},
                   {reinterpret_cast<const char*>(stored.data()), stored.size() * sizeof(Ch)})) {
      endDialog(win::IDOK);
      return;
    }
    win::messageBox(this, "Incorrect Password", kAppName, win::MB_OK);
    // A wrong password ends the dialog as if cancelled, so there is one try for each RunProperties
    // call, which then returns 0.
    endDialog(win::IDCANCEL);
  }

 private:
  const Record& record_;
};

// ---- 2001: the password verify
class CPasswordVerifyDlg : public UnitDialog {
 public:
  CPasswordVerifyDlg() : UnitDialog(200, 100) {}
  std::string verify;

 protected:
  void layout(win::DialogLayout& l) override {
    label(l, {7, 7, 193, 47},
          "Note: You must manually change\r\nthe database password to correspond to this password change. Keep "
          "track of this password or software support may be unavailable.");
    label(l, {7, 52, 120, 60}, "Verify password change:");
    l.add<Edit>(2004, {7, 62, 193, 74}, kEdit | win::ES_PASSWORD);
    okCancel(l, 87, 80);
  }
  bool onInitDialog() override {
    // The same limit as the password itself.
    edit(2004)->setLimitText(30);
    item(2004)->setFocus();
    return false;
  }
  void onOK() override {
    verify = itemText(2004);
    endDialog(win::IDOK);
  }
};

// ---- 2002: the name of a new theme
class CNewThemeDlg : public UnitDialog {
 public:
  CNewThemeDlg() : UnitDialog(180, 56) {}
  std::string name;

 protected:
  void layout(win::DialogLayout& l) override {
    label(l, {7, 7, 170, 15}, "Name for new theme:");
    l.add<Edit>(2005, {7, 17, 173, 29}, kEdit);
    okCancel(l, 67, 36);
  }
  bool onInitDialog() override {
    edit(2005)->setLimitText(static_cast<int>(kThemeNameMax));
    item(2005)->setFocus();
    return false;
  }
  void onOK() override {
    const std::string typed = itemText(2005);
    // A refused name leaves the dialog open with the focus back in the field. The caller may
    // therefore rely on name being valid whenever run returns IDOK.
    if (!ValidThemeName(typed)) {
      warn(this,
           "A theme name has 1 to 30 characters, does not begin with '.' and holds no '/', '\\' or control "
           "character");
      item(2005)->setFocus();
      return;
    }
    name = typed;
    endDialog(win::IDOK);
  }
};

// ---- 2003: multimedia
class CMultimediaDlg : public UnitDialog {
 public:
  explicit CMultimediaDlg(Record& record) : UnitDialog(240, 150), record_(record) {
    win::MessageMap<CMultimediaDlg>(this).control(win::BN_CLICKED, 2008, &CMultimediaDlg::captureUpdate);
  }

 protected:
  void layout(win::DialogLayout& l) override {
    l.add<Button>(2007, {7, 7, 233, 17}, kCheck, "Enable Media Player (Requires DirectX 8.1 or greater)");
    l.add<Button>(2008, {7, 21, 233, 39}, kCheck | 0x2000 /* multi-line */,
                  "Enable Image Capture (Requires DirectX 8.1 or greater\r\nand at least one image capture device)");
    // Two columns of four boxes: i = 5 lands at x = 125 and y = 44 + 14 = 58. The id 2009 + i ties
    // a box to bit i of captureMask, a link that onInitDialog and onOK both use.
    for (int i = 0; i < 8; ++i) {
      const int x = i < 4 ? 17 : 125, y = 44 + (i % 4) * 14;
      l.add<Button>(2009 + i, {x, y, x + 106, y + 10}, kCheck, "Device " + std::to_string(i + 1));
    }
    okCancel(l, 127, 128);
  }
  bool onInitDialog() override {
    button(2007)->setCheck(record_.mediaPlayer != 0);
    // The capture box has no field of its own in the record: it counts as checked when at least
    // one device bit is set. Confirming it checked with no device chosen stores 0, so it opens
    // unchecked next time.
    button(2008)->setCheck(record_.captureMask != 0);
    for (int i = 0; i < 8; ++i) button(2009 + i)->setCheck((record_.captureMask >> i) & 1);
    // Called directly so that the device boxes are enabled and labelled from the start, not only
    // after the first click on the capture box.
    captureUpdate();
    return true;
  }
  // The device boxes follow the capture box; with it checked, the capture
  // library's device names label them.
  void captureUpdate() {
    const bool on = button(2008)->check() != 0;
    for (int i = 0; i < 8; ++i) item(2009 + i)->enable(on);
    if (!on) return;
    // The library is loaded anew at each call, so a folder set in between is used at the next
    // click. If it cannot be loaded, the device boxes stay usable with the labels they have.
    platform::module::Library lib = captureFolder().empty()
                                        ? platform::module::Library(kCaptureLibrary)
                                        : platform::module::Library(kCaptureLibrary, captureFolder());
    if (!lib.loaded()) {
      warn(this, std::string("Cannot load DLL ") + kCaptureLibrary);
      return;
    }
    auto* list = lib.function<int(char16_t*, int)>("List");
    if (!list) return;
    std::vector<char16_t> buffer(2048, u'\0');
    list(buffer.data(), static_cast<int>(buffer.size()));
    // Forces an end inside the buffer, whatever the library wrote, because the string built next
    // reads up to the first zero.
    buffer.back() = u'\0';
    std::u16string all(buffer.data());
    std::size_t at = 0;
    // For "Cam A\rCam B\r" the first name ends at 5 and the second starts at 6 and ends at 11.
    // Then at is 12, the length of the text, and the loop stops, leaving boxes 3 to 8 with their
    // "Device" labels. Names past the eighth are ignored.
    for (int i = 0; i < 8 && at < all.size(); ++i) {
      const std::size_t end = all.find(u'\r', at);
      if (end == std::u16string::npos) break;  // each name ends with a carriage return
      setItemText(2009 + i, platform::sys::utf16ToUtf8(all.substr(at, end - at)));
      at = end + 1;
    }
  }

 protected:
  void onOK() override {
    record_.mediaPlayer = button(2007)->check() ? 1 : 0;
    // Devices 1 and 3 give 1 + 4 = 5. With the capture box unchecked the mask is 0, even if
    // disabled device boxes still carry a check mark.
    std::uint8_t mask = 0;
    if (button(2008)->check())
      for (int i = 0; i < 8; ++i)
        if (button(2009 + i)->check()) mask |= static_cast<std::uint8_t>(1u << i);
    record_.captureMask = mask;
    endDialog(win::IDOK);
  }

 private:
  Record& record_;
};

// ---- the colour swatch: the selected item's colour over its client area
class Swatch : public win::Control {
 public:
  Swatch() : Control("HalvikSwatch") { win::MessageMap<Swatch>(this).on(win::WM_PAINT, &Swatch::onPaint); }
  // Storing the colour does not draw it; invalidate asks for the WM_PAINT in which onPaint fills
  // the area.
  void setColour(win::Color c) {
    colour_ = c;
    invalidate();
  }
  win::Color colour() const { return colour_; }

 private:
  win::LResult onPaint(win::Message&) {
    auto dc = beginPaint();
    dc->fillRect(clientRect(), win::Brush{colour_});
    return 0;
  }
  win::Color colour_ = 0;
};

// What both properties dialogs share: the theme and colour item lists, the
// swatch, "Modify..." and the theme step of OK.
class CPropertiesBase : public UnitDialog {
 protected:
  // These handlers serve both properties dialogs, so a derived class must create controls 403,
  // 415, 416 and 2001 through colourControls. The full dialog adds its own commands in its own
  // constructor.
  CPropertiesBase(Record& record, int width, int height) : UnitDialog(width, height), record_(record) {
    win::MessageMap<CPropertiesBase>(this)
        .control(win::CBN_SELCHANGE, 403, &CPropertiesBase::showSwatch)
        .control(win::CBN_SELCHANGE, 2001, &CPropertiesBase::onTheme)
        .command(415, &CPropertiesBase::onModify);
  }

  void colourControls(win::DialogLayout& l, int x, int y, bool multimedia) {
    l.add<Button>(kStatic, {x, y, x + 158, y + (multimedia ? 86 : 70)}, kGroup, "Display Colors");
    label(l, {x + 7, y + 14, x + 40, y + 22}, "Theme:");
    l.add<ComboBox>(2001, {x + 42, y + 12, x + 151, y + 90}, kList | win::CBS_SORT);
    label(l, {x + 7, y + 31, x + 40, y + 39}, "Item:");
    l.add<ComboBox>(403, {x + 42, y + 29, x + 151, y + 130}, kList);
    l.add<Button>(415, {x + 42, y + 47, x + 92, y + 61}, kTab, "Modify...");
    l.add<Swatch>(416, {x + 98, y + 47, x + 151, y + 61}, kChild | win::WS_BORDER);
    if (multimedia) l.add<Button>(2006, {x + 42, y + 66, x + 112, y + 80}, kTab, "Multimedia...");
  }

  void fillColourControls() {
    for (const std::string& name : ThemeList()) combo(2001)->addString(name);
    // The list sorts itself, so the row of the current theme is found by its text and not by the
    // order of adding. If no entry matches, nothing is selected and themeText gives an empty
    // string. The colours shown come from the record; no theme is read here.
    const std::string current = utf8(record_.themeName.get());
    for (int i = 0; i < combo(2001)->count(); ++i)
      if (combo(2001)->itemText(i) == current) combo(2001)->setCurSel(i);
    for (const char* name : kColourItemNames) combo(403)->addString(name);
    combo(403)->setCurSel(0);
    showSwatch();
  }

  void showSwatch() {
    const int i = combo(403)->curSel();
    // The range test covers the -1 of a list without a selection as well as an index past the
    // colour array.
    if (auto* s = dynamic_cast<Swatch*>(item(416)); s && i >= 0 && i < kColourItems) s->setColour(record_.colours[i]);
  }

  void onTheme() {
    const int i = combo(2001)->curSel();
    if (i < 0) return;
    std::uint32_t read[kColourItems];
    // The theme is read into a local array first, so a failed read leaves the record's colours as
    // they were. A successful one replaces all of them, including changes made with "Modify...".
    if (ReadTheme(read, combo(2001)->itemText(i), this)) std::memcpy(record_.colours, read, sizeof read);
    showSwatch();
  }

  void onModify() {
    const int i = combo(403)->curSel();
    if (i < 0 || i >= kColourItems) return;
    win::Color c = record_.colours[i];
    if (!win::chooseColor(this, c)) return;
    // Only the working record changes here. The theme keeps its old colours, and themeStep notices
    // the difference when OK is pressed.
    record_.colours[i] = c;
    showSwatch();
  }

  std::string themeText() const {
    const int i = combo(2001)->curSel();
    return i < 0 ? std::string() : combo(2001)->itemText(i);
  }

  // The theme list's text becomes the record's theme; colours that are not
  // that theme's ask for a new theme's name and are saved under it.
  void themeStep(const std::string& theme) {
    record_.themeName.set(native(theme));
    std::uint32_t scratch[kColourItems];
    const bool read = !theme.empty() && ReadTheme(scratch, theme, this);
    if (read && std::memcmp(scratch, record_.colours, sizeof scratch) == 0) return;
    CNewThemeDlg named;
    if (named.run(this, "New Theme Name") != win::IDOK) return;
    record_.themeName.set(native(named.name));
    std::uint32_t colours[kColourItems];
    std::memcpy(colours, record_.colours, sizeof colours);
    WriteTheme(colours, named.name, this);
  }

  bool checkTheme(const std::string& theme) {
    // The field type supplies the length limit, so resizing themeName in the record changes this
    // check with it.
    return checkText<decltype(record_.themeName)>(this, theme, "Theme");
  }

  Record& record_;
};

// ---- 544: the full properties dialog
class CPropertiesDlg : public CPropertiesBase {
 public:
  explicit CPropertiesDlg(Record& record) : CPropertiesBase(record, 340, 236) {
    win::MessageMap<CPropertiesDlg>(this)
        .command(2006, &CPropertiesDlg::onMultimedia)
        .command(536, &CPropertiesDlg::onBrowseDatabase)
        .command(2002, &CPropertiesDlg::onBrowseReports);
  }

 protected:
  void layout(win::DialogLayout& l) override {
    colourControls(l, 7, 7, true);
    l.add<Button>(kStatic, {7, 97, 165, 121}, kGroup, "Auto Login Operator");
    l.add<Edit>(420, {14, 106, 158, 118}, kEdit);
    l.add<Button>(kStatic, {7, 125, 165, 149}, kGroup, "Input Prompting");
    l.add<Button>(535, {14, 135, 158, 145}, kCheck, "Auto select number fields");

    l.add<Button>(kStatic, {172, 7, 252, 33}, kGroup, "Networking");
    label(l, {178, 19, 222, 27}, "Workstation:");
    l.add<Edit>(565, {224, 17, 246, 29}, kEdit);
    l.add<Button>(kStatic, {256, 7, 333, 33}, kGroup, "Preferred Scale");
    l.add<Edit>(567, {263, 17, 285, 29}, kEdit);

    l.add<Button>(kStatic, {172, 37, 333, 158}, kGroup, "Database");
    label(l, {178, 50, 227, 58}, "Database Type:");
    l.add<ComboBox>(424, {228, 48, 327, 90}, kList);
    label(l, {178, 66, 220, 74}, "Filename:");
    l.add<Edit>(531, {222, 64, 327, 76}, kEdit);
    label(l, {178, 82, 220, 90}, "Password:");
    l.add<Edit>(532, {222, 80, 327, 92}, kEdit | win::ES_PASSWORD);
    l.add<Button>(536, {222, 96, 288, 110}, kTab, "Browse...");
    label(l, {178, 116, 220, 124}, "Path:");
    l.add<Edit>(530, {222, 114, 327, 126}, kEdit);
    label(l, {178, 130, 327, 138}, "Connect String (for ODBC connection):");
    l.add<Edit>(2003, {178, 140, 327, 152}, kEdit);

    l.add<Button>(kStatic, {7, 162, 333, 210}, kGroup, "Reporting");
    label(l, {14, 176, 72, 184}, "Reporting Type:");
    l.add<ComboBox>(2000, {74, 174, 180, 230}, kList);
    label(l, {14, 193, 72, 201}, "Reports path:");
    l.add<Edit>(537, {74, 191, 272, 203}, kEdit);
    l.add<Button>(2002, {277, 190, 327, 204}, kTab, "Browse...");
    okCancel(l, 227, 216);
  }

  bool onInitDialog() override {
    // These limits act while the user types. onOK still checks each text against its record field,
    // since a limit on length says nothing about characters the build cannot store.
    edit(420)->setLimitText(15);
    edit(531)->setLimitText(28);
    edit(532)->setLimitText(30);
    edit(530)->setLimitText(350);
    edit(2003)->setLimitText(232);
    edit(537)->setLimitText(254);
    setItemText(530, utf8(record_.dbPath.get()));
    setItemText(531, utf8(record_.dbFile.get()));
    setItemText(532, utf8(record_.dbPassword.get()));
    setItemText(537, utf8(record_.reportsPath.get()));
    setItemText(2003, utf8(record_.connectString.get()));
    setItemText(420, utf8(record_.autoLoginOperator.get()));
    setItemText(565, std::to_string(record_.workstation));
    setItemText(567, std::to_string(record_.preferredScale));
    button(535)->setCheck(record_.autoSelectNumberFields != 0);
    fillColourControls();
    fillDatabaseTypes(*combo(424), record_.dbType);
    for (const char* t : {"Crystal Reports 8/8.5", "Crystal Reports 9", "Crystal Reports 10"}) combo(2000)->addString(t);
    // Row 0 stands for version 8, so a stored 10 selects row 2 and onOK turns 2 back into 10. A
    // version outside 8 to 10 selects no row and is kept unchanged at OK.
    combo(2000)->setCurSel(record_.reportVersion - 8);
    return true;
  }

  void onMultimedia() {
    // Works on the same record as this dialog. Its OK stores the media settings there at once,
    // which is why onOK below does not write them.
    CMultimediaDlg dlg(record_);
    dlg.run(this, "Multimedia");
  }

  void onBrowseDatabase() {
    std::string start = itemText(530);
    // Joins path and file name for the dialog to start from, adding a slash only where the path
    // lacks one: "/data" and "a.mdb" become "/data/a.mdb". An empty path gets none, which would
    // otherwise point at the root.
    if (!start.empty() && start.back() != '/') start += '/';
    win::FileDialogOptions o;
    o.fileName = start + itemText(531);
    o.defaultExt = "MDB";
    o.filter = "Access Database (*.MDB)|*.MDB|All Files (*.*)|*.*||";
    o.flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    if (!win::openFileDialog(this, o)) return;
    // Splits the choice at its last separator: "/data/shop/a.mdb" is cut at 10 into the path
    // "/data/shop" and the file name "a.mdb". A name without a separator goes whole into the file
    // field, and the path stays as it is.
    const std::size_t cut = o.fileName.find_last_of("/\\:");
    if (cut == std::string::npos || cut == 0) {
      setItemText(531, o.fileName);
      return;
    }
    setItemText(531, o.fileName.substr(cut + 1));
    setItemText(530, o.fileName.substr(0, cut));
  }

  void onBrowseReports() {
    if (auto folder = win::browseForFolder(this, "Choose the folder:", itemText(537))) setItemText(537, *folder);
  }

  void onOK() override {
    std::string path = itemText(530);
    const std::string file = itemText(531), reports = itemText(537),
                      connect = itemText(2003), login = itemText(420), password = itemText(532),
                      theme = themeText();
    // Nothing is taken before every field has been checked: a refused text
    // leaves the dialog open for it.
    if (!checkText<decltype(record_.dbPath)>(this, path, "Path") ||
        !checkText<decltype(record_.dbFile)>(this, file, "Filename") ||
        !checkText<decltype(record_.dbPassword)>(this, password, "Password") ||
        !checkText<decltype(record_.reportsPath)>(this, reports, "Reports path") ||
        !checkText<decltype(record_.connectString)>(this, connect, "Connect String") ||
        !checkText<decltype(record_.autoLoginOperator)>(this, login, "Auto Login Operator") || !checkTheme(theme))
      return;
    std::uint8_t workstation = 0, scale = 0;
    if (!checkNumber(this, itemText(565), "Workstation", workstation) ||
        !checkNumber(this, itemText(567), "Preferred Scale", scale))
      return;
    // For this type the path must parse as a server locator. It is stored without the prefix,
    // which can only shorten it, so the length check made above still holds.
    if (combo(424)->curSel() == kDbTypePostgres) {
      const auto keywords = serverKeywords(path);
      if (!keywords) {
        warn(this, "Path: a PostgreSQL database is named as host=NAME;port=5432;dbname=NAME;user=NAME "
                   "(with sslmode=require or sslrootcert=CA FILE when wanted)");
        return;
      }
      path = *keywords;
    }
    const auto newPassword = native(password);
    // The second typing is asked for only when the password differs from the stored one.
    // Cancelling it or a mismatch returns before the first field is set, and this dialog stays
    // open with everything typed.
    if (newPassword != record_.dbPassword.get()) {
      CPasswordVerifyDlg verify;
      if (verify.run(this, "Password Verify") != win::IDOK) return;
      if (!sameSecret(verify.verify, password)) {
        warn(this, "Verify password does not match");
        return;
      }
    }
    record_.dbPath.set(native(path));
    record_.dbFile.set(native(file));
    record_.reportsPath.set(native(reports));
    record_.connectString.set(native(connect));
    record_.autoLoginOperator.set(native(login));
    record_.dbPassword.set(newPassword);
    record_.workstation = workstation;
    record_.preferredScale = scale;
    record_.autoSelectNumberFields = button(535)->check() ? 1 : 0;
    // A list without a selection gives a negative index. Casting that to the unsigned field would
    // store a wrong type, so the old value is kept.
    if (combo(424)->curSel() >= 0) record_.dbType = static_cast<std::uint8_t>(combo(424)->curSel());
    if (combo(2000)->curSel() >= 0) record_.reportVersion = static_cast<std::uint8_t>(combo(2000)->curSel() + 8);
    themeStep(theme);
    endDialog(win::IDOK);
  }
};

// ---- 545: the reduced properties dialog
class CPropertiesSimpleDlg : public CPropertiesBase {
 public:
  // Offers a part of the record. Fields without a control here, such as the workstation, the
  // password and the capture mask, pass through unchanged from the working copy.
  explicit CPropertiesSimpleDlg(Record& record) : CPropertiesBase(record, 260, 130) {}

 protected:
  void layout(win::DialogLayout& l) override {
    colourControls(l, 7, 7, false);
    l.add<Button>(kStatic, {7, 81, 165, 105}, kGroup, "Auto Login Operator");
    l.add<Edit>(420, {14, 90, 158, 102}, kEdit);
    l.add<Button>(kStatic, {172, 7, 253, 33}, kGroup, "Preferred Scale");
    l.add<Edit>(567, {179, 17, 201, 29}, kEdit);
    l.add<Button>(kStatic, {172, 37, 253, 63}, kGroup, "Database Type");
    l.add<ComboBox>(424, {179, 47, 246, 90}, kList);
    l.add<Button>(kStatic, {172, 67, 253, 105}, kGroup, "Multimedia");
    l.add<Button>(2007, {179, 76, 246, 102}, kCheck | 0x2000 /* multi-line */,
                  "Enable Media Player\r\n(Requires DirectX 8.1\r\nor greater)");
    okCancel(l, 147, 110);
  }

  bool onInitDialog() override {
    edit(420)->setLimitText(15);
    setItemText(420, utf8(record_.autoLoginOperator.get()));
    setItemText(567, std::to_string(record_.preferredScale));
    fillColourControls();
    fillDatabaseTypes(*combo(424), record_.dbType);
    button(2007)->setCheck(record_.mediaPlayer != 0);
    return true;
  }

  void onOK() override {
    const std::string login = itemText(420), theme = themeText();
    if (!checkText<decltype(record_.autoLoginOperator)>(this, login, "Auto Login Operator") || !checkTheme(theme))
      return;
    std::uint8_t scale = 0;
    if (!checkNumber(this, itemText(567), "Preferred Scale", scale)) return;
    // This dialog has no path field: the server must be named already.
    if (combo(424)->curSel() == kDbTypePostgres && !serverKeywords(utf8(record_.dbPath.get()))) {
      warn(this, "Database Type: name the PostgreSQL server in the Path of the full properties first");
      return;
    }
    record_.autoLoginOperator.set(native(login));
    record_.preferredScale = scale;
    if (combo(424)->curSel() >= 0) record_.dbType = static_cast<std::uint8_t>(combo(424)->curSel());
    themeStep(theme);
    record_.mediaPlayer = button(2007)->check() ? 1 : 0;
    endDialog(win::IDOK);
  }
};

}  // namespace

// Takes effect the next time the capture box is evaluated, so call it before the multimedia dialog
// opens. An empty folder goes back to loading the library by name alone.
void SetCaptureLibraryFolder(std::string folder) { captureFolder() = std::move(folder); }

int RunProperties(Record& caller, void* owner, bool simple) {
  win::Window* ownerWindow =
      win::Window::fromHandle(win::Handle::fromParam(reinterpret_cast<std::intptr_t>(owner)));
  // The dialogs work on a copy: the caller's record changes only when the
  // whole sequence is confirmed and written.
  Record work = caller;
  readRecord(work, owner);
  {
    // The inner block ends the password dialog's life before the next one opens. It holds a
    // reference to work, so the record must be read before this point for the typed password to be
    // compared with the stored one.
    CPasswordDlg password(work);
    if (password.run(ownerWindow, "Properties Password") != win::IDOK) return 0;
  }
  int result = 0;
  if (simple) {
    CPropertiesSimpleDlg dlg(work);
    result = dlg.run(ownerWindow, "Properties");
  } else {
    CPropertiesDlg dlg(work);
    result = dlg.run(ownerWindow, "Properties");
  }
  // A cancelled dialog and a failed write both return 0 and leave the caller's record untouched.
  // The copy back comes after the write, so a return of 1 means that the caller holds what was
  // written.
  if (result != win::IDOK || !writeRecord(work, owner)) return 0;
  caller = work;
  return 1;
}

}  // namespace hxconfig
