// The properties dialogs and colour themes of HXConfig, loaded as the
// programs load it, in the test's own loop: every dialog and message box of
// the library is answered by this test's scripted responder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/config/ConfigExports.h"
#include "common/config/ConfigRecord.h"
#include "common/config/tests/TestFolder.h"
#include "platform/ipc/Process.h"
#include "platform/module/Library.h"
#include "platform/sys/CodePage.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using platform::module::Library;

using Dlg = int(ConfigRecord*, void*);
using ThemeFn = int(std::uint32_t*, const char*, void*);
using WriteThemeFn = int(const std::uint32_t*, const char*, void*);
using FolderFn = void(const char*);

// A file that cannot be opened reads as an empty string, so its absence shows up as a failed
// comparison.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next call looks for them.
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Builds the expected file apart from the library's own code: the tag, then the colours with the
// low byte first. 0x00123456 gives 56 34 12 00, and thirty colours give 5 + 120 = 125 bytes.
std::string themeBytes(const std::uint32_t* colours) {
  std::string b = "1.008";
  for (int i = 0; i < kColourItems; ++i)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(colours[i] >> (8 * k)));
  return b;
}

// One answer of the script: the caption it expects, and what it does.
struct Step {
  std::string caption;
  // A number answers the request at once. An empty result leaves the outcome to what the step did
  // to the dialog; if that did not close it, the next request needs a step of its own.
  std::function<std::optional<int>(win::ModalRequest&)> act;
};

// Each test queues its steps first and then calls the library. Every dialog, message box or
// chooser takes the front step and must carry its caption, so the queue fixes both the order and
// the number of questions.
class PropertiesTest : public ::testing::Test {
 protected:
  TestFolder dir;
  ScopedEnv configDir{"HALVIK_CONFIG_DIR", dir.path().c_str()};
  ScopedEnv password{"HALVIK_DEFAULT_DB_PASSWORD", "first-pw"};
  // Time stands still until a test advances the manual clock, so timers fire a known number of
  // times.
  win::Loop loop{std::make_unique<win::ManualClock>()};
  Library lib{"HXConfig.dll", HALVIK_BIN_DIR};
  Dlg* cfgDlg = lib.function<Dlg>("CfgDlg");
  Dlg* cfgDlgSimple = lib.function<Dlg>("CfgDlgSimple");
  ThemeFn* readTheme = lib.function<ThemeFn>("ReadTheme");
  WriteThemeFn* writeTheme = lib.function<WriteThemeFn>("WriteTheme");
  ConfigExports<char>::Write* write = lib.function<ConfigExports<char>::Write>("Write");
  ConfigExports<char>::SetDefaults* setDefaults = lib.function<ConfigExports<char>::SetDefaults>("SetDefaults");
  FolderFn* setCaptureFolder = lib.function<FolderFn>("SetCaptureLibraryFolder");
  std::deque<Step> steps;
  std::vector<std::string> boxes;  // texts of the message boxes answered

  void SetUp() override {
    ASSERT_TRUE(lib.loaded()) << lib.error();
    ASSERT_TRUE(cfgDlg && cfgDlgSimple && readTheme && writeTheme && write && setDefaults && setCaptureFolder);
    // Device names come from a test library in this folder instead of one installed on the
    // machine.
    setCaptureFolder(HALVIK_CAPTURE_FIXTURE_DIR);
    loop.headless()->setResponder([this](win::ModalRequest& r) -> std::optional<int> {
      // On an unexpected caption the answer is Cancel, which lets the library's call return with
      // the test marked as failed. The step stays queued, so TearDown reports it too.
      if (steps.empty() || steps.front().caption != r.caption) {
        ADD_FAILURE() << "unexpected question [" << r.caption << "] " << r.text;
        return win::IDCANCEL;
      }
      // The step leaves the queue before it runs. Its clicks may open another box while it is
      // still at work, and that request must find the next step at the front.
      auto act = std::move(steps.front().act);
      steps.pop_front();
      return act(r);
    });
  }
  void TearDown() override {
    // Steps left over mean that a question the test expected was not asked. The message is built
    // only on failure, so front() is not called on an empty queue.
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps left, next [" << steps.front().caption << "]";
    if (setCaptureFolder) setCaptureFolder(nullptr);
  }

  // ---- script helpers
  void dialog(const std::string& caption, std::function<void(win::Dialog&)> f) {
    // f is copied into the step because the step runs later, inside the library's call. What f
    // itself captured by reference must still exist then.
    steps.push_back({caption, [f](win::ModalRequest& r) -> std::optional<int> {
                       f(*r.dialog);
                       return std::nullopt;
                     }});
  }
  // Records the text as well, for tests that compare messages; answer below just gives the result.
  void box(const std::string& caption, int answer = win::IDOK) {
    steps.push_back({caption, [this, answer](win::ModalRequest& r) -> std::optional<int> {
                       boxes.push_back(r.text);
                       return answer;
                     }});
  }
  void answer(const std::string& caption, int result) {
    steps.push_back({caption, [result](win::ModalRequest&) -> std::optional<int> { return result; }});
  }
  // The cast to a reference throws when the control is of another kind, so a wrong number fails
  // loudly. The control must exist, because the pointer is not checked.
  static void click(win::Dialog& d, int id) { dynamic_cast<win::Button&>(*d.item(id)).click(); }
  static win::ComboBox& combo(win::Dialog& d, int id) { return dynamic_cast<win::ComboBox&>(*d.item(id)); }
  static int checked(win::Dialog& d, int id) { return dynamic_cast<win::Button&>(*d.item(id)).check(); }
  // 532 is the password field in this dialog and also in the full properties dialog.
  void enterPassword(const std::string& pw) {
    dialog("Properties Password", [pw](win::Dialog& d) {
      d.setItemText(532, pw);
      click(d, win::IDOK);
    });
  }

  // A record file with the defaults and the password "pw", and the theme
  // of its defaults, as a set-up workstation has them.
  ConfigRecord station() {
    ConfigRecord r;
    // Bytes that SetDefaults leaves alone hold 0x5A, so a test comparing whole records sees when
    // one of them changes.
    std::memset(&r, 0x5A, sizeof r);
    setDefaults(&r);
    r.dbPassword.set("pw");
    r.savedText.set("OP1");
    EXPECT_EQ(write(&r, nullptr), 1);
    std::uint32_t colours[kColourItems];
    std::memcpy(colours, r.colours, sizeof colours);
    // The theme must hold the same colours as the record. Without it, confirming the properties
    // dialog asks for a new theme name, as the wide test at the end shows.
    EXPECT_EQ(writeTheme(colours, "Halvik 2004", nullptr), 1);
    return r;
  }
  ConfigRecord fileRecord() {
    const std::string bytes = slurp(dir / "HALVIK.CFG");
    ConfigRecord r;
    EXPECT_EQ(bytes.size(), 5 + sizeof r);
    // The size check above does not stop the function, so the copy is limited to what the file
    // holds. The test for more than 5 bytes keeps the unsigned subtraction from wrapping round for
    // a shorter file.
    std::memcpy(&r, bytes.data() + 5, std::min(sizeof r, bytes.size() > 5 ? bytes.size() - 5 : 0));
    return r;
  }
  static std::string bytesOf(const ConfigRecord& r) { return {reinterpret_cast<const char*>(&r), sizeof r}; }
};

// ---- colour themes

TEST_F(PropertiesTest, ThemeFilesByteForByte) {
  std::uint32_t colours[kColourItems];
  // The low three bytes of each colour differ, and even the last, 30 * 0x010203 = 0x1E3C5A, has no
  // carry between them, so a swapped byte or a shifted entry cannot go unnoticed.
  for (int i = 0; i < kColourItems; ++i) colours[i] = 0x00010203u * static_cast<std::uint32_t>(i + 1);
  ASSERT_EQ(writeTheme(colours, "Night", nullptr), 1);
  EXPECT_EQ(slurp(dir / "Night.qet_theme"), themeBytes(colours));
  EXPECT_EQ(fs::status(dir / "Night.qet_theme").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  std::uint32_t back[kColourItems] = {};
  ASSERT_EQ(readTheme(back, "Night", nullptr), 1);
  EXPECT_EQ(std::memcmp(back, colours, sizeof back), 0);
  // Saving under the same name replaces the file.
  colours[29] = 0x00ABCDEF;
  // The earlier file has the same length, so the comparison that follows depends on the one
  // changed colour.
  ASSERT_EQ(writeTheme(colours, "Night", nullptr), 1);
  EXPECT_EQ(slurp(dir / "Night.qet_theme"), themeBytes(colours));
  EXPECT_TRUE(steps.empty());
}

TEST_F(PropertiesTest, RunSetUpPutsTheDefaultTheme) {
  // Runs the set-up script as a child process and gives its exit code, or -1 when there is no
  // status within 30 seconds or the child did not exit normally.
  auto setUp = [] {
    std::error_code ec;
    auto child = platform::ipc::ChildProcess::start(
        "/bin/bash", {std::string(HALVIK_SOURCE_DIR) + "/scripts/config-setup.sh", "/nonexistent/bin"}, {}, ec);
    const auto status = child.wait(std::chrono::seconds(30));
    return status && status->exited ? status->code : -1;
  };
  ASSERT_EQ(setUp(), 0);
  ConfigRecord defaults{};
  setDefaults(&defaults);
  std::uint32_t expected[kColourItems];
  std::memcpy(expected, defaults.colours, sizeof expected);
  // The script's default theme and the library's default colours are compared here, so changing
  // one without the other fails this test.
  EXPECT_EQ(slurp(dir / "Halvik 2004.qet_theme"), themeBytes(expected));
  EXPECT_EQ(fs::status(dir / "Halvik 2004.qet_theme").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // A theme that is there stays as it is.
  spit(dir / "Halvik 2004.qet_theme", "mine");
  ASSERT_EQ(setUp(), 0);
  EXPECT_EQ(slurp(dir / "Halvik 2004.qet_theme"), "mine");
}

// The Short and Long cases carry the right tag, 1.008, and the message still quotes it, since the
// size alone is enough to refuse the file. Long is one byte over and is noticed because ReadTheme
// asks for one byte more than a theme has.
TEST_F(PropertiesTest, ThemeFilesThatAreNotThemesLeaveTheColours) {
  std::uint32_t colours[kColourItems];
  for (auto& c : colours) c = 0x111111;
  const std::string good = themeBytes(colours);
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    std::string message;
  } cases[] = {
      {"Missing", "", "Error opening theme file [" + (dir / "Missing.qet_theme") + "] to read"},
      {"Old", "1.007" + good.substr(5), "Theme file is incorrect version [1.007]"},
      {"Short", good.substr(0, 124), "Theme file is incorrect version [1.008]"},
      {"Long", good + "x", "Theme file is incorrect version [1.008]"},
  };
  for (const auto& c : cases) {
    if (!c.bytes.empty()) spit(dir / (std::string(c.name) + ".qet_theme"), c.bytes);
    std::uint32_t out[kColourItems];
    // A marker that differs from the 0x111111 in the files, so even a partly copied theme would
    // show.
    for (auto& v : out) v = 0x00FEFEFE;
    box("Halvik");
    EXPECT_EQ(readTheme(out, c.name, nullptr), 0) << c.name;
    EXPECT_EQ(boxes.back(), c.message) << c.name;
    for (auto v : out) EXPECT_EQ(v, 0x00FEFEFEu) << c.name;
  }
  EXPECT_EQ(loop.headless()->asked().back().flags, win::MB_OK | win::MB_ICONEXCLAMATION);
}

TEST_F(PropertiesTest, ThemeNamesThatLeaveTheFolderOrHideAreRefused) {
  std::uint32_t colours[kColourItems] = {};
  // The last name has 31 characters, one over the limit. The others are empty, start with a dot,
  // or hold a separator or a control character.
  for (const char* name : {"", ".hidden", "../up", "a/b", "a\\b", "tab\there", "0123456789012345678901234567890"}) {
    box("Halvik");
    EXPECT_EQ(writeTheme(colours, name, nullptr), 0) << name;
    box("Halvik");
    EXPECT_EQ(readTheme(colours, name, nullptr), 0) << name;
  }
  // A name refused by WriteTheme must leave nothing behind, not even a partly written file.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // 30 characters are a name.
  EXPECT_EQ(writeTheme(colours, "012345678901234567890123456789", nullptr), 1);
}

TEST_F(PropertiesTest, WriteThemeThatCannotWriteSaysSo) {
  ScopedEnv gone{"HALVIK_CONFIG_DIR", (dir / "no-such-folder").c_str()};
  std::uint32_t colours[kColourItems] = {};
  box("Halvik");
  EXPECT_EQ(writeTheme(colours, "Night", nullptr), 0);
  // The path in the message shows that the folder was looked up again at the time of the call.
  EXPECT_EQ(boxes.back(), "Error opening theme file [" + (dir / "no-such-folder/Night.qet_theme") + "] to write");
}

TEST_F(PropertiesTest, ThemeListOverMixedCaseExtensionsAndOtherFiles) {
  station();
  std::uint32_t colours[kColourItems] = {};
  spit(dir / "dawn.QET_THEME", themeBytes(colours));
  spit(dir / "Night.Qet_Theme", themeBytes(colours));
  spit(dir / "notes.txt", "x");
  spit(dir / "old.qet_theme.bak", "x");
  // This file is the bare extension with no name before it, and the next entry is a folder with a
  // fitting name; neither may be listed.
  spit(dir / ".qet_theme", themeBytes(colours));
  fs::create_directory(dir / "folder.qet_theme");
  std::vector<std::string> listed;
  int selected = -1;
  enterPassword("pw");
  dialog("Properties", [&](win::Dialog& d) {
    for (int i = 0; i < combo(d, 2001).count(); ++i) listed.push_back(combo(d, 2001).itemText(i));
    selected = combo(d, 2001).curSel();
    click(d, win::IDCANCEL);
  });
  ConfigRecord r{};
  EXPECT_EQ(cfgDlg(&r, nullptr), 0);
  // ThemeList sorts by byte value, which would put dawn last. The order expected here is the combo
  // box's, which disregards case.
  EXPECT_EQ(listed, (std::vector<std::string>{"dawn", "Halvik 2004", "Night"}));
  // The record's theme, Halvik 2004, is preselected at its place in the combo box's own order.
  EXPECT_EQ(selected, 1);
}

// ---- the properties dialog

TEST_F(PropertiesTest, WrongPasswordChangesNothing) {
  // No record file: the defaults (password "first-pw") are asked for, none is written.
  enterPassword("first-PW");
  // The typed password differs from the right one only in the case of two letters, so the
  // comparison must be exact. This box carries the caption HXConfig, unlike the others, which use
  // Halvik.
  box("HXConfig");
  ConfigRecord caller;
  // A pattern no default produces, so anything copied into the caller's record before the password
  // was accepted would show.
  std::memset(&caller, 0x33, sizeof caller);
  const std::string before = bytesOf(caller);
  EXPECT_EQ(cfgDlg(&caller, nullptr), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Incorrect Password"});
  EXPECT_EQ(bytesOf(caller), before);
  EXPECT_FALSE(fs::exists(dir / "HALVIK.CFG"));
}

TEST_F(PropertiesTest, ConfirmedButNotWrittenIsNotConfirmed) {
  station();
  enterPassword("pw");
  dialog("Properties", [this](win::Dialog& d) {
    d.setItemText(420, "NEWOP");
    fs::remove_all(dir.path());  // the folder is gone when the record is written
    click(d, win::IDOK);
  });
  box("Halvik");                             // the theme cannot be read any more
  // Cancelling the theme name does not cancel the dialog; the record is still to be written, and
  // it is that failure which makes the call return 0.
  answer("New Theme Name", win::IDCANCEL);
  ConfigRecord caller;
  std::memset(&caller, 0x44, sizeof caller);
  const std::string before = bytesOf(caller);
  EXPECT_EQ(cfgDlg(&caller, nullptr), 0);
  // The edited copy may replace the caller's record just after a successful write, so the new
  // operator must not be seen here.
  EXPECT_EQ(bytesOf(caller), before);
  fs::create_directory(dir.path());
}

TEST_F(PropertiesTest, DialogRunsInTheCallersLoopWithItsTimers) {
  station();
  win::Window owner;
  ASSERT_TRUE(owner.create("Owner", "Main", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  int ticks = 0;
  owner.setTimer(7, 100, [&](win::Window&, unsigned, std::uint64_t) { ++ticks; });
  const win::Window* shownOver = nullptr;
  steps.push_back({"Properties Password", [&](win::ModalRequest& r) -> std::optional<int> {
                     shownOver = r.owner;
                     // The time passes while the password dialog is open. The owner's 100 ms timer
                     // must fire five times in those 500 ms, which it could not do if the dialog
                     // held up the caller's loop.
                     loop.advance(500);
                     r.dialog->setItemText(532, "pw");
                     click(*r.dialog, win::IDOK);
                     return std::nullopt;
                   }});
  dialog("Properties", [](win::Dialog& d) { click(d, win::IDCANCEL); });
  ConfigRecord r{};
  // The handle's value travels as a void*; the library turns it back into the window, and the
  // request must then name this very window as its owner.
  EXPECT_EQ(cfgDlg(&r, reinterpret_cast<void*>(static_cast<std::intptr_t>(owner.handle().value))), 0);
  EXPECT_EQ(shownOver, &owner);
  EXPECT_EQ(ticks, 5);
}

TEST_F(PropertiesTest, ChangedColourAsksThemeNameAndItsCancelStillWrites) {
  station();
  enterPassword("pw");
  dialog("Properties", [](win::Dialog& d) {
    // Picks the second colour, whose default is 0x0000D0, the value the chooser is expected to
    // start from below.
    combo(d, 403).choose(1);
    click(d, 415);  // Modify...
  });
  // The colour chooser has an empty caption, so the step is queued under an empty one and checks
  // the kind of the request instead.
  steps.push_back({"", [](win::ModalRequest& r) -> std::optional<int> {
                     EXPECT_EQ(r.kind, win::ModalRequest::Kind::Color);
                     EXPECT_EQ(r.color, 0x0000D0u);  // the item's colour to start from
                     r.color = 0x00123456;
                     return win::IDOK;
                   }});
  // The same dialog is still open after the chooser closes and asks for its next step.
  dialog("Properties", [](win::Dialog& d) { click(d, win::IDOK); });
  answer("New Theme Name", win::IDCANCEL);
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  const ConfigRecord saved = fileRecord();
  EXPECT_EQ(saved.colours[1], 0x00123456u);
  // The record keeps the old theme name although one of its colours no longer matches that theme.
  EXPECT_EQ(saved.themeName.get(), "Halvik 2004");
  EXPECT_EQ(bytesOf(caller), bytesOf(saved));
  EXPECT_EQ(fs::directory_iterator(dir.path()) == fs::directory_iterator(), false);
  // The two files are the record and the theme that station wrote.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no new theme
}

TEST_F(PropertiesTest, NewThemeNameSavesTheColoursAndRefusesBadNames) {
  station();
  enterPassword("pw");
  // No colour is chosen first, so Modify works on the preselected one, number 0, which is checked
  // as colours[0] below.
  dialog("Properties", [](win::Dialog& d) { click(d, 415); });
  steps.push_back({"", [](win::ModalRequest& r) -> std::optional<int> {
                     r.color = 0x00000001;
                     return win::IDOK;
                   }});
  dialog("Properties", [](win::Dialog& d) { click(d, win::IDOK); });
  dialog("New Theme Name", [](win::Dialog& d) {
    // The field's limit is the same 30 as kThemeNameMax, so a typed name cannot fail for its
    // length.
    EXPECT_EQ(dynamic_cast<win::Edit&>(*d.item(2005)).limitText(), 30);
    d.setItemText(2005, "../Evening");
    click(d, win::IDOK);
  });
  // ValidThemeName refuses the name with the slash. After the message the name is asked for again,
  // which takes the second step.
  box("Halvik");
  dialog("New Theme Name", [](win::Dialog& d) {
    d.setItemText(2005, "Evening");
    click(d, win::IDOK);
  });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(fileRecord().themeName.get(), "Evening");
  std::uint32_t colours[kColourItems];
  std::memcpy(colours, caller.colours, sizeof colours);
  EXPECT_EQ(colours[0], 1u);
  EXPECT_EQ(slurp(dir / "Evening.qet_theme"), themeBytes(colours));
  // The refused name, ../Evening, would have ended up in the parent folder.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "Evening.qet_theme"));
}

TEST_F(PropertiesTest, ChosenThemeSetsAllThirtyColours) {
  station();
  std::uint32_t night[kColourItems];
  // Colour i has i in its three low bytes, so each entry is different and a colour stored at the
  // wrong index is found.
  for (int i = 0; i < kColourItems; ++i) night[i] = 0x00010101u * static_cast<std::uint32_t>(i);
  spit(dir / "Night.qet_theme", themeBytes(night));
  std::uint32_t swatch = 0;
  enterPassword("pw");
  dialog("Properties", [&](win::Dialog& d) {
    combo(d, 403).choose(3);
    const int night = combo(d, 2001).findStringExact(-1, "Night");
    // ASSERT leaves just this lambda, not the test. The dialog would then stay open, and its next
    // request would find no step and be cancelled.
    ASSERT_GE(night, 0);
    combo(d, 2001).choose(night);
    click(d, win::IDOK);  // the colours are the theme's: no new theme
  });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  (void)swatch;
  const ConfigRecord saved = fileRecord();
  EXPECT_EQ(saved.themeName.get(), "Night");
  // All thirty are compared, because choosing a theme replaces the whole set and not merely the
  // item selected in the other combo box.
  for (int i = 0; i < kColourItems; ++i) EXPECT_EQ(saved.colours[i], night[i]) << i;
}

TEST_F(PropertiesTest, NewPasswordVerifiedWrongThenRight) {
  station();
  enterPassword("pw");
  dialog("Properties", [](win::Dialog& d) {
    EXPECT_EQ(dynamic_cast<win::Edit&>(*d.item(532)).limitText(), 30);
    d.setItemText(532, "a-new-password-of-25-chars");
    click(d, win::IDOK);
  });
  dialog("Password Verify", [](win::Dialog& d) {
    EXPECT_EQ(dynamic_cast<win::Edit&>(*d.item(2004)).limitText(), 30);
    // Differs from the new password in its last character, so a comparison of a shorter part would
    // let it through.
    d.setItemText(2004, "a-new-password-of-25-charz");
    click(d, win::IDOK);
  });
  box("Halvik");
  dialog("Properties", [](win::Dialog& d) { click(d, win::IDOK); });  // still open
  // The typed password is still in the properties dialog, so a second OK leads straight back to
  // the verification.
  dialog("Password Verify", [](win::Dialog& d) {
    d.setItemText(2004, "a-new-password-of-25-chars");
    click(d, win::IDOK);
  });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"Verify password does not match"});
  // EXPECT_TRUE around the comparison keeps both values out of the output, where EXPECT_EQ would
  // print them.
  EXPECT_TRUE(fileRecord().dbPassword.get() == "a-new-password-of-25-chars");  // not printed
  // The verify dialog's Cancel keeps the properties dialog open too.
  enterPassword("a-new-password-of-25-chars");
  dialog("Properties", [](win::Dialog& d) {
    d.setItemText(532, "other");
    click(d, win::IDOK);
  });
  answer("Password Verify", win::IDCANCEL);
  dialog("Properties", [](win::Dialog& d) { click(d, win::IDCANCEL); });
  // The verify dialog was cancelled and then the properties dialog as well, so the call returns 0
  // and the file keeps the password saved by the first run.
  EXPECT_EQ(cfgDlg(&caller, nullptr), 0);
  EXPECT_TRUE(fileRecord().dbPassword.get() == "a-new-password-of-25-chars");
}

TEST_F(PropertiesTest, RefusedFieldsKeepTheDialogOpen) {
  station();
  const std::string before = slurp(dir / "HALVIK.CFG");
  // id is the field to spoil: 565 the workstation, 567 the preferred scale, 530 the path and 420
  // the auto login operator.
  struct Case {
    int id;
    std::string text, message;
  } cases[] = {
      {565, "300", "Workstation must be a number from 1 to 255"},
      {565, "0", "Workstation must be a number from 1 to 255"},
      {565, "", "Workstation must be a number from 1 to 255"},
      {565, "12x", "Workstation must be a number from 1 to 255"},
      {567, "256", "Preferred Scale must be a number from 1 to 255"},
      {530, "/data/\xC5\x82\xC3\xB3" "d\xC5\xBA", "Path: the text holds a character that cannot be stored"},
      {420, "\xE2\x9C\x93", "Auto Login Operator: the text holds a character that cannot be stored"},
  };
  enterPassword("pw");
  for (const auto& c : cases) {
    dialog("Properties", [c](win::Dialog& d) {
      // The dialog stays open from case to case with the last refused text in it. The four fields
      // are set to good values first, so exactly one is wrong when OK is clicked.
      d.setItemText(565, "3");
      d.setItemText(567, "1");
      d.setItemText(530, "/srv");
      d.setItemText(420, "");
      d.setItemText(c.id, c.text);
      click(d, win::IDOK);
    });
    box("Halvik");
  }
  dialog("Properties", [](win::Dialog& d) {
    d.setItemText(565, "255");
    d.setItemText(567, "1");
    d.setItemText(420, "");
    // The UTF-8 bytes E2 82 AC are the euro sign, which Windows-1252 stores as the single byte 80,
    // as the saved path shows below.
    d.setItemText(530, "/data/\xE2\x82\xAC");  // the euro sign has an 8-bit form
    click(d, win::IDOK);
  });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  // Stops here if the counts differ, so the loop cannot index past the end of cases.
  ASSERT_EQ(boxes.size(), std::size(cases));
  for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i], cases[i].message) << cases[i].text;
  EXPECT_EQ(fileRecord().workstation, 255);
  EXPECT_EQ(fileRecord().dbPath.get(), std::string("/data/") + "\x80");
  EXPECT_TRUE(slurp(dir / "HALVIK.CFG") != before);
}

TEST_F(PropertiesTest, FullDialogShowsAndTakesTheRecord) {
  ConfigRecord r = station();
  r.dbPath.set("/srv/station");
  r.reportVersion = 9;
  r.dbType = 0;
  r.autoSelectNumberFields = 0;
  r.workstation = 7;
  write(&r, nullptr);
  enterPassword("pw");
  dialog("Properties", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(530), "/srv/station");
    EXPECT_EQ(d.itemText(531), "QETDATA.MDB");
    EXPECT_EQ(d.itemText(565), "7");
    // Version 9 is entry 1 of this list and version 10 is entry 2, which is chosen further down.
    EXPECT_EQ(combo(d, 2000).curSel(), 1);
    EXPECT_EQ(combo(d, 424).curSel(), 0);
    EXPECT_EQ(checked(d, 535), 0);
    EXPECT_EQ(combo(d, 403).count(), 30);
    EXPECT_EQ(combo(d, 403).itemText(24), "Menu Truck Tread Logo");
    // The limits are those of the fields in the 8-bit record, where one character takes one unit.
    EXPECT_EQ(dynamic_cast<win::Edit&>(*d.item(530)).limitText(), 350);
    EXPECT_EQ(dynamic_cast<win::Edit&>(*d.item(2003)).limitText(), 232);
    click(d, 536);  // Browse... the database
  });
  steps.push_back({"", [](win::ModalRequest& r) -> std::optional<int> {
                     EXPECT_EQ(r.kind, win::ModalRequest::Kind::OpenFile);
                     // The chooser starts from the record's folder and file name joined by a
                     // slash.
                     EXPECT_EQ(r.path, "/srv/station/QETDATA.MDB");
                     EXPECT_EQ(r.filter, "Access Database (*.MDB)|*.MDB|All Files (*.*)|*.*||");
                     // The chosen path is split at its last slash: SITE2.MDB goes to the file
                     // field and /mnt/other to the folder field.
                     r.path = "/mnt/other/SITE2.MDB";
                     return win::IDOK;
                   }});
  dialog("Properties", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(531), "SITE2.MDB");
    EXPECT_EQ(d.itemText(530), "/mnt/other");
    combo(d, 2000).choose(2);
    combo(d, 424).choose(1);
    // The box was unchecked when the dialog opened, so one click turns the setting from 0 to 1.
    click(d, 535);
    click(d, win::IDOK);
  });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  const ConfigRecord saved = fileRecord();
  EXPECT_EQ(saved.dbFile.get(), "SITE2.MDB");
  EXPECT_EQ(saved.dbPath.get(), "/mnt/other");
  EXPECT_EQ(saved.reportVersion, 10);
  EXPECT_EQ(saved.dbType, 1);
  EXPECT_EQ(saved.autoSelectNumberFields, 1);
  EXPECT_EQ(saved.savedText.get(), "OP1");
}

// The reduced dialog edits four of the fields. The others get values unlike the defaults
// beforehand, so a field that was reset instead of kept would be found.
TEST_F(PropertiesTest, SimpleDialogKeepsWhatItCannotEditByteForByte) {
  ConfigRecord r = station();
  r.dbPath.set("/srv/x");
  r.reportsPath.set("/srv/x/rep");
  r.connectString.set("DSN=x");
  r.workstation = 9;
  r.captureMask = 0x81;
  r.autoSelectNumberFields = 0;
  r.reportVersion = 9;
  write(&r, nullptr);
  // Read back from the file, so the comparison at the end is between two records that both went
  // through Write.
  const ConfigRecord before = fileRecord();
  enterPassword("pw");
  dialog("Properties", [](win::Dialog& d) {
    EXPECT_EQ(d.item(532), nullptr);  // no password, so never a verify dialog
    d.setItemText(420, "SUP");
    d.setItemText(567, "4");
    combo(d, 424).choose(0);
    // The media player box starts checked, as the default is 1, so this click stores 0.
    click(d, 2007);
    click(d, win::IDOK);
  });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlgSimple(&caller, nullptr), 1);
  ConfigRecord after = fileRecord();
  EXPECT_EQ(after.autoLoginOperator.get(), "SUP");
  EXPECT_EQ(after.preferredScale, 4);
  EXPECT_EQ(after.dbType, 0);
  EXPECT_EQ(after.mediaPlayer, 0);
  // Put back what it may change: every other byte is as it was.
  after.autoLoginOperator = before.autoLoginOperator;
  after.preferredScale = before.preferredScale;
  after.dbType = before.dbType;
  after.mediaPlayer = before.mediaPlayer;
  // With the four edited fields put back, the entire record must match, including the reserved
  // bytes that hold 0x5A.
  EXPECT_EQ(bytesOf(after), bytesOf(before));
}

TEST_F(PropertiesTest, PostgresTypeTakesTheServerKeywordsInThePath) {
  ConfigRecord r = station();
  r.dbPath.set("/srv/station");
  write(&r, nullptr);
  enterPassword("pw");
  const std::string keywords = "host=db1.site;port=5433;dbname=halvik;user=station;sslrootcert=/etc/halvik/ca.pem";
  // The refused paths are a plain folder, a server without a database name, a port of 0, and the
  // prefix with nothing after it.
  for (const char* bad : {"/srv/station", "host=db1;user=station", "host=db1;dbname=h;port=0", "pgsql:"}) {
    dialog("Properties", [bad](win::Dialog& d) {
      combo(d, 424).choose(2);
      d.setItemText(530, bad);
      click(d, win::IDOK);
    });
    box("Halvik");
  }
  dialog("Properties", [&](win::Dialog& d) {
    EXPECT_EQ(combo(d, 424).count(), 3);
    EXPECT_EQ(combo(d, 424).itemText(2), "PostgreSQL");
    // The pgsql: prefix is accepted on input but not stored; the saved path is compared with the
    // bare keywords below.
    d.setItemText(530, "pgsql:" + keywords);
    click(d, win::IDOK);
  });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  ASSERT_EQ(boxes.size(), 4u);
  // rfind with position 0 can match just at the start, so this checks how the message begins and
  // leaves its ending open.
  EXPECT_EQ(boxes[0].rfind("Path: a PostgreSQL database is named as host=", 0), 0u) << boxes[0];
  EXPECT_EQ(fileRecord().dbType, kDbTypePostgres);
  EXPECT_EQ(fileRecord().dbPath.get(), keywords);

  // The reduced dialog has no path: it takes the type only over a server already named.
  r = fileRecord();
  r.dbPath.set("/srv/station");
  r.dbType = kDbTypeAccess2000;
  write(&r, nullptr);
  // In the first round the path is a plain folder, so the type is refused, the dialog stays open
  // and has to be cancelled. The end of that round stores the server keywords, and the second
  // round then succeeds.
  for (bool named : {false, true}) {
    enterPassword("pw");
    dialog("Properties", [](win::Dialog& d) {
      EXPECT_EQ(combo(d, 424).itemText(2), "PostgreSQL");
      combo(d, 424).choose(2);
      click(d, win::IDOK);
    });
    if (!named) {
      box("Halvik");
      dialog("Properties", [](win::Dialog& d) { click(d, win::IDCANCEL); });
    }
    EXPECT_EQ(cfgDlgSimple(&caller, nullptr), named ? 1 : 0);
    // After the refused round the file must still hold the old type.
    EXPECT_EQ(fileRecord().dbType, named ? kDbTypePostgres : kDbTypeAccess2000);
    r.dbPath.set(keywords);
    write(&r, nullptr);
  }
  EXPECT_EQ(boxes.back(), "Database Type: name the PostgreSQL server in the Path of the full properties first");
}

// ---- multimedia

TEST_F(PropertiesTest, MultimediaLabelsDevicesFromTheCaptureLibrary) {
  station();
  std::vector<std::string> labels;
  enterPassword("pw");
  dialog("Properties", [](win::Dialog& d) { click(d, 2006); });
  dialog("Multimedia", [&](win::Dialog& d) {
    EXPECT_EQ(checked(d, 2008), 0);
    EXPECT_FALSE(d.item(2009)->enabled());
    // The device boxes are disabled until capture is switched on, and this click is also what
    // fetches their labels.
    click(d, 2008);  // the library is asked now
    for (int id = 2009; id <= 2011; ++id) labels.push_back(d.itemText(id));
    EXPECT_TRUE(d.item(2009)->enabled());
    click(d, 2010);
    click(d, win::IDOK);
  });
  dialog("Properties", [](win::Dialog& d) { click(d, win::IDOK); });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  // The third box has the numbered label that the next test shows for a device when no library can
  // be loaded.
  EXPECT_EQ(labels, (std::vector<std::string>{"Gate camera", "Scale camera", "Device 3"}));
  // Device n is bit n - 1 of the mask, so the second device alone gives 0x02.
  EXPECT_EQ(fileRecord().captureMask, 0x02);
}

TEST_F(PropertiesTest, MultimediaWithoutCaptureLibraryAndCaptureUnchecked) {
  ConfigRecord r = station();
  // 0x05 is bits 0 and 2, the first and third devices, hence the checks on 2009 and 2011 below.
  r.captureMask = 0x05;
  write(&r, nullptr);
  TestFolder empty;
  // The folder is empty, so loading the capture library fails on each attempt.
  setCaptureFolder(empty.path().c_str());
  std::string label;
  enterPassword("pw");
  dialog("Properties", [](win::Dialog& d) { click(d, 2006); });
  box("Halvik");  // capture is on when the dialog opens: the update runs
  dialog("Multimedia", [&](win::Dialog& d) {
    EXPECT_EQ(checked(d, 2009), 1);
    EXPECT_EQ(checked(d, 2011), 1);
    click(d, 2008);  // off: no library asked
    click(d, 2008);  // on again: one more message
    label = d.itemText(2009);
    click(d, 2008);  // off, the device boxes stay checked
    EXPECT_EQ(checked(d, 2009), 1);
    click(d, win::IDOK);
  });
  // This box opens while the Multimedia step is still running, yet it is queued after it: that
  // step has already left the queue by then.
  box("Halvik");
  dialog("Properties", [](win::Dialog& d) { click(d, win::IDOK); });
  ConfigRecord caller{};
  EXPECT_EQ(cfgDlg(&caller, nullptr), 1);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Cannot load DLL ZUVedEvo.dll", "Cannot load DLL ZUVedEvo.dll"}));
  EXPECT_EQ(label, "Device 1");
  // With capture switched off the saved mask is 0, even though the device boxes were still
  // checked.
  EXPECT_EQ(fileRecord().captureMask, 0);
}

// ---- the wide build

TEST_F(PropertiesTest, WideBuildKeepsUtf16Texts) {
  // Loaded beside the narrow build from the fixture; the same responder answers the dialogs of
  // both.
  Library wide{"HXConfigu.dll", HALVIK_BIN_DIR};
  ASSERT_TRUE(wide.loaded()) << wide.error();
  using WDlg = int(ConfigRecordW*, void*);
  auto* wideDlg = wide.function<WDlg>("CfgDlg");
  auto* wideDefaults = wide.function<ConfigExports<char16_t>::SetDefaults>("SetDefaults");
  auto* wideWrite = wide.function<ConfigExports<char16_t>::Write>("Write");
  ASSERT_TRUE(wideDlg && wideDefaults && wideWrite);
  ConfigRecordW r{};
  wideDefaults(&r);
  // U+0142 has no Windows-1252 form, so the password survives just in the wide record. The dialog
  // step types the same letter as the UTF-8 bytes C5 82.
  r.dbPassword.set(u"p\u0142");
  wideWrite(&r, nullptr);
  dialog("Properties Password", [](win::Dialog& d) {
    d.setItemText(532, "p\xC5\x82");
    click(d, win::IDOK);
  });
  dialog("Properties", [](win::Dialog& d) {
    d.setItemText(420, "\xC5\x81ukasz");  // no 8-bit form, but the wide record holds it
    click(d, win::IDOK);
  });
  answer("New Theme Name", win::IDCANCEL);  // no theme here: colours are a new theme
  ConfigRecordW caller{};
  EXPECT_EQ(wideDlg(&caller, nullptr), 1);
  // The dialog's UTF-8 bytes C5 81 must arrive in the caller's record as the single UTF-16 unit
  // U+0141.
  EXPECT_TRUE(caller.autoLoginOperator.get() == u"\u0141ukasz");
}

}  // namespace
