// HXAbout: the about box with the program options, the support-file list
// and the memory report, and the support-file check programs run at start.
// Built twice: HXAbout (UTF-8 texts) and HXAboutu (HXABOUT_WIDE, UTF-16).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/CodePage.h"
#include "platform/sys/SystemInfo.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/DialogUnits.h"
#include "support/MemoryText.h"
#include "support/Picture.h"
#include "support/SupportFiles.h"

// C linkage keeps the plain function name, by which callers such as FileAudit look up
// CheckVersions in the loaded library.
#define HXABOUT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace win = platform::win;
using win::Button;
using win::Edit;
using win::Static;

#ifdef HXABOUT_WIDE
using Ch = char16_t;
// A null text from the caller becomes an empty one, so the dialogs need no null checks.
std::string utf8(const Ch* text) { return text ? platform::sys::utf16ToUtf8(text) : std::string(); }
#else
using Ch = char;
std::string utf8(const Ch* text) { return text ? std::string(text) : std::string(); }
#endif

constexpr std::uint32_t kChild = win::WS_CHILD | win::WS_VISIBLE;
constexpr std::uint32_t kTab = kChild | win::WS_TABSTOP;

// The pointer-sized argument carries a window handle's value; it is converted back and never
// dereferenced.
win::Window* ownerWindow(void* owner) {
  return win::Window::fromHandle(win::Handle::fromParam(reinterpret_cast<std::intptr_t>(owner)));
}

// Bitmap 123 of this library.
const win::Bitmap& picture() {
  // PictureControl keeps only a pointer to the bitmap, so it must outlive every dialog. It is
  // drawn once, on first use.
  static const win::Bitmap b = support::productPicture(160, 120, "HXAbout 123");
  return b;
}

// A dialog laid out in dialog units, centred over its owner.
class UnitDialog : public win::Dialog {
 public:
  // The 100 by 100 rectangle is provisional: buildControls gives the window its real size.
  int run(win::Window* owner, const std::string& title) { return doModal(owner, title, {0, 0, 100, 100}); }

 protected:
  UnitDialog(int w, int h) : size_{w, h} {}
  virtual void layout(win::DialogLayout& l) = 0;
  // Derived classes only place their controls in layout. Centring comes last because it depends on
  // the final size, which sizeWindow sets from dialog units.
  void buildControls() override {
    win::DialogLayout l(*this);
    layout(l);
    l.sizeWindow(size_);
    centerOver(parent());
  }

 private:
  win::Size size_;
};

// ---- 101: the support files
class FileListDlg : public UnitDialog {
 public:
  explicit FileListDlg(bool checkMode) : UnitDialog(300, 220), checkMode_(checkMode) {}

 protected:
  void layout(win::DialogLayout& l) override {
    const char* heads[] = {"Filename", "Version Found", "Minimum Version", "Rank"};
    const int xs[] = {9, 52, 87, 119};
    // The first heading runs from 9 * 2 - 9 + 7 = 16 to 9 * 2 + 60 = 78, the second from 102 to
    // 164. Each is 62 units wide.
    for (int i = 0; i < 4; ++i) l.add<Static>(-1, {xs[i] * 2 - 9 + 7, 7, xs[i] * 2 + 60, 15}, kChild, heads[i]);
    // Multiple selection is what lets several faulty files be highlighted at once, and the
    // tab-stop style makes the tabs in a row line up as columns. FileAudit finds this list by its
    // id 1008 when it prints without a display.
    l.add<win::ListBox>(1008, {7, 17, 293, 172},
                        kTab | win::WS_BORDER | win::WS_VSCROLL | win::LBS_MULTIPLESEL | win::LBS_USETABSTOPS |
                            win::LBS_NOINTEGRALHEIGHT);
    l.add<Static>(-1, {7, 176, 230, 184}, kChild,
                  "Highlighted files are either missing or incorrect versions for use with Halvik.");
    l.add<Static>(-1, {7, 186, 230, 194}, kChild, "* Full path was required to access the file information");
    l.add<Button>(win::IDOK, {243, 199, 293, 213}, kTab | win::BS_DEFPUSHBUTTON, "OK");
  }
  bool onInitDialog() override {
    auto& list = dynamic_cast<win::ListBox&>(*item(1008));
    // One stop for each column after the first, set before any row is added.
    list.setTabStops({86, 156, 221});
    const support::SupportFolders folders = support::supportFolders();
    // Every row, whatever its rank; one that is missing or old is selected.
    for (const support::SupportFile& row : support::supportTable()) {
      std::string line;
      // The check does two jobs here: it fills in the row's display text and returns 0 when the
      // file is acceptable.
      const int result = support::checkFile(row, folders, &line);
      const int at = list.addString(line);
      // The selection uses the index addString returned, so it marks the right row wherever the
      // list put it.
      if (result != 0) list.setSel(at, true);
    }
    (void)checkMode_;  // both modes highlight every such row: no row is optional
    return true;
  }

 private:
  bool checkMode_;
};

// ---- 125: the program options
class OptionsDlg : public UnitDialog {
 public:
  explicit OptionsDlg(std::string text) : UnitDialog(220, 160), text_(std::move(text)) {}

 protected:
  void layout(win::DialogLayout& l) override {
    l.add<Edit>(1005, {7, 7, 213, 132},
                kTab | win::WS_BORDER | win::WS_VSCROLL | win::ES_MULTILINE | win::ES_READONLY | win::ES_AUTOVSCROLL);
    l.add<Button>(win::IDOK, {163, 139, 213, 153}, kTab | win::BS_DEFPUSHBUTTON, "OK");
  }
  // The controls exist by now, since buildControls has run; the text could not be set in the
  // constructor.
  bool onInitDialog() override {
    setItemText(1005, text_);
    return true;
  }

 private:
  std::string text_;
};

// ---- 102: the memory report
class MemoryDlg : public UnitDialog {
 public:
  MemoryDlg() : UnitDialog(220, 150) {}

 protected:
  void layout(win::DialogLayout& l) override {
    auto* e = l.add<Edit>(1010, {7, 7, 213, 122}, kTab | win::WS_BORDER | win::ES_MULTILINE | win::ES_READONLY);
    // memoryReport pads its figures with spaces, which line up only in a fixed-pitch font.
    if (e) e->setFont(win::Font::fixedPitch());
    l.add<Button>(win::IDOK, {163, 129, 213, 143}, kTab | win::BS_DEFPUSHBUTTON, "OK");
  }
  bool onInitDialog() override {
    // The figures are taken once as the dialog opens and do not change while it is shown.
    setItemText(1010, support::memoryReport(platform::sys::memoryStatus()));
    return true;
  }
};

// ---- 124: the about box
class AboutDlg : public UnitDialog {
 public:
  AboutDlg(std::string product, std::string certifications, std::string version, std::string site,
           std::string options)
      : UnitDialog(290, 150),
        product_(std::move(product)),
        certifications_(std::move(certifications)),
        version_(std::move(version)),
        site_(std::move(site)),
        options_(std::move(options)) {
    // The three buttons open further modal dialogs over this one; OK has no entry here.
    win::MessageMap<AboutDlg>(this)
        .command(1003, &AboutDlg::onOptions)
        .command(1004, &AboutDlg::onFiles)
        .command(1009, &AboutDlg::onMemory);
  }

 protected:
  void layout(win::DialogLayout& l) override {
    if (auto* p = l.add<support::PictureControl>(1011, {7, 7, 87, 67}, kChild | win::WS_BORDER)) p->setPicture(&picture());
    l.add<Static>(-1, {95, 7, 263, 15}, kChild, "Product:");
    // The statics with ids of their own start empty and get their texts in onInitDialog; those
    // with -1 are fixed labels.
    l.add<Static>(1000, {101, 16, 263, 24}, kChild);
    l.add<Static>(-1, {95, 28, 263, 36}, kChild, "Version:");
    l.add<Static>(1001, {101, 37, 263, 45}, kChild);
    l.add<Static>(1002, {95, 50, 263, 66}, kChild);
    l.add<Static>(-1, {7, 74, 263, 82}, kChild, "Certifications:");
    l.add<Static>(1012, {13, 83, 263, 111}, kChild);
    l.add<Button>(win::IDOK, {7, 129, 57, 143}, kTab | win::BS_DEFPUSHBUTTON, "OK");
    l.add<Button>(1003, {63, 129, 133, 143}, kTab, "Program Options");
    l.add<Button>(1004, {139, 129, 209, 143}, kTab, "File Information");
    l.add<Button>(1009, {215, 129, 283, 143}, kTab, "Memory Information");
  }
  bool onInitDialog() override {
    setItemText(1000, product_);
    setItemText(1012, certifications_);
    setItemText(1001, version_);
    setItemText(1002, site_);
    return true;
  }
  // The temporary dialog lives until run returns, that is, until the user closes it. Passing this
  // as owner centres it over the about box.
  void onOptions() { OptionsDlg(options_).run(this, "Enabled Options"); }
  void onFiles() { FileListDlg(false).run(this, "Halvik File Information"); }
  void onMemory() { MemoryDlg().run(this, "Memory Information"); }

 private:
  std::string product_, certifications_, version_, site_, options_;
};

}  // namespace

// The product text may carry the certifications after a bar: "Scale|A|B" shows the product "Scale"
// and the certifications "A|B", because only the first bar splits. The call blocks until the box
// is closed and then returns 0.
HXABOUT_EXPORT int About(const Ch* product, const Ch* version, const Ch* site, const Ch* options, void* owner) {
  // The caller's texts stay as they are: the split is made on a copy.
  const std::string all = utf8(product);
  const std::size_t bar = all.find('|');
  // Without a bar, substr(0, npos) yields the whole text as product. The certifications need the
  // explicit test, as bar + 1 would wrap to 0 and repeat the product there.
  AboutDlg dlg(all.substr(0, bar), bar == std::string::npos ? std::string() : all.substr(bar + 1), utf8(version),
               utf8(site), utf8(options));
  const std::string title = "About " + all.substr(0, bar);
  dlg.run(ownerWindow(owner), title);
  return 0;
}

// A mode above 80 shows the list whatever the state of the files and returns 1; FileAudit passes
// 100 for this. Any other mode checks silently and returns 1 when all important files pass, or
// warns, shows the list and returns 0.
HXABOUT_EXPORT int CheckVersions(int mode, void* owner) {
  win::Window* ownerWin = ownerWindow(owner);
  if (mode > 80) {
    FileListDlg(false).run(ownerWin, "Halvik File Information");
    return 1;
  }
  const support::SupportFolders folders = support::supportFolders();
  bool failed = false;
  // Only files of rank 70 or more can fail the check. A missing file of rank 50 lets the program
  // start without a message, yet appears highlighted whenever the list is shown. No display text
  // is needed, hence the null.
  for (const support::SupportFile& row : support::supportTable())
    if (row.rank >= 70 && support::checkFile(row, folders, nullptr) != 0) failed = true;
  if (!failed) return 1;
  win::messageBox(ownerWin,
                  "One or more important support files are missing or incorrect versions.\r\n\nA listing of files "
                  "will be displayed to help resolve this problem.",
                  "Halvik", win::MB_OK | win::MB_ICONWARNING);
  // The list checks every file again by itself, so it also shows those below rank 70.
  FileListDlg(true).run(ownerWin, "Halvik File Information");
  return 0;
}

// Tests look for the files elsewhere (null or empty: the real folders).
HXABOUT_EXPORT void SetSupportFolders(const char* program, const char* system) {
  // A null can't be turned into a string, so it is passed on as empty, which has the same meaning.
  support::setSupportFolders(program ? program : "", system ? system : "");
}
