// HXAbout, HXSplash and HXHelp loaded as the programs load them, in the
// test's own loop (every dialog answered by the test's responder), and the
// FileAudit program run without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/config/tests/TestFolder.h"
#include "platform/ipc/Process.h"
#include "platform/module/Library.h"
#include "platform/sys/SystemInfo.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/HtmlView.h"
#include "platform/win/Loop.h"
#include "support/MemoryText.h"

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using platform::module::Library;

// The temporary stream is closed at the end of the statement, so the file is complete when the
// function returns.
void spit(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// One expected question and its answer. An act that ends the dialog itself, by a click or by
// letting time pass, returns no value; otherwise it returns the button's id.
struct Step {
  std::string caption;
  std::function<std::optional<int>(win::ModalRequest&)> act;
};

// Runs the libraries against a script: a test queues its steps first, then makes the call that
// asks the questions. The steps are used strictly in order, and time passes by loop.advance(), so
// timer counts come out exact.
class SupportTest : public ::testing::Test {
 protected:
  win::Loop loop{std::make_unique<win::ManualClock>()};
  std::deque<Step> steps;
  std::vector<std::string> boxes;

  void SetUp() override {
    loop.headless()->setResponder([this](win::ModalRequest& r) -> std::optional<int> {
      // A question out of turn fails the test but is still answered with Cancel, so the call under
      // test can return.
      if (steps.empty() || steps.front().caption != r.caption) {
        ADD_FAILURE() << "unexpected question [" << r.caption << "] " << r.text;
        return win::IDCANCEL;
      }
      // The step is taken off the queue before it runs, so that a question asked while act is
      // running meets the next step and not this one again.
      auto act = std::move(steps.front().act);
      steps.pop_front();
      return act(r);
    });
  }
  // Catches the opposite case, a question that was expected and did not come.
  void TearDown() override { EXPECT_TRUE(steps.empty()) << steps.size() << " steps left"; }
  // Keeps its own copy of f because the step runs later. Locals that f captures by reference must
  // still exist when the dialog opens.
  void dialog(const std::string& caption, std::function<void(win::Dialog&)> f) {
    steps.push_back({caption, [f](win::ModalRequest& r) -> std::optional<int> {
                       f(*r.dialog);
                       return std::nullopt;
                     }});
  }
  // Expects a message box, keeps its text in boxes for a later check and answers OK.
  void box(const std::string& caption) {
    steps.push_back({caption, [this](win::ModalRequest& r) -> std::optional<int> {
                       boxes.push_back(r.text);
                       return win::IDOK;
                     }});
  }
  // The cast to a reference throws if the item is not a button, so a wrong id shows up as a
  // failure.
  static void click(win::Dialog& d, int id) { dynamic_cast<win::Button&>(*d.item(id)).click(); }

  // The file list's lines, "!" before the highlighted ones.
  static std::vector<std::string> listed(win::Dialog& d) {
    auto& list = dynamic_cast<win::ListBox&>(*d.item(1008));
    std::vector<std::string> lines;
    // The marker takes column 0, so the file name starts at column 1; the tests below count on
    // that.
    for (int i = 0; i < list.count(); ++i) lines.push_back((list.selected(i) ? "!" : " ") + list.itemText(i));
    return lines;
  }
};

// ---- the support-file check

class CheckVersionsTest : public SupportTest {
 protected:
  // Must stay above the two function pointers, whose initialisers use it. In the same way dir
  // comes before the two paths built from it.
  Library about{"HXAbout.dll", HALVIK_BIN_DIR};
  int (*check)(int, void*) = about.function<int(int, void*)>("CheckVersions");
  void (*setFolders)(const char*, const char*) = about.function<void(const char*, const char*)>("SetSupportFolders");
  TestFolder dir;
  fs::path program = dir.path() / "bin", system = dir.path() / "lib";

  void SetUp() override {
    SupportTest::SetUp();
    ASSERT_TRUE(about.loaded()) << about.error();
    // A missing export gives a null pointer; the fatal assertion here keeps the test body from
    // calling it.
    ASSERT_TRUE(check && setFolders);
  }
  void TearDown() override {
    // Puts the real folders back, as the override lives in the library and not in the fixture. The
    // test for null is needed because TearDown also runs after SetUp has failed.
    if (setFolders) setFolders(nullptr, nullptr);
    SupportTest::TearDown();
  }
  // A program folder with every file of the build's, and a system folder.
  void makeStation() {
    // Works on copies, so a test may overwrite or delete files without touching the build's
    // folder. The system folder starts empty: its rows count as missing until a test adds the
    // files.
    fs::create_directories(program);
    fs::create_directories(system);
    for (const auto& e : fs::directory_iterator(HALVIK_BIN_DIR))
      if (e.is_regular_file()) fs::copy_file(e.path(), program / e.path().filename());
    setFolders(program.c_str(), system.c_str());
  }
  // Mode 100 shows the list without a warning and gives 1 even when lines are highlighted, so the
  // state of the files has to be read from the returned lines.
  std::vector<std::string> listMode() {
    std::vector<std::string> lines;
    dialog("Halvik File Information", [&](win::Dialog& d) {
      lines = listed(d);
      click(d, win::IDOK);
    });
    EXPECT_EQ(check(100, nullptr), 1);
    return lines;
  }
};

TEST_F(CheckVersionsTest, EveryRequiredRowIsAFileOfThisBuild) {
  // A null folder stands for the real one, so the system rows are looked up on the machine running
  // the test.
  setFolders(HALVIK_BIN_DIR, nullptr);
  const auto lines = listMode();
  int required = 0;
  for (const std::string& line : lines) {
    const std::string name = line.substr(1, line.find('\t') - 1);
    const std::string rank = line.substr(line.rfind('\t') + 1, 3);
    if (std::stoi(rank) < 70) continue;
    ++required;
    EXPECT_TRUE(fs::is_regular_file(fs::path(HALVIK_BIN_DIR) / name)) << name;
    EXPECT_EQ(line.substr(0, 1), " ") << line;  // found and current
    EXPECT_NE(line.find("\t1.7.128.0\t1.5.90.0\t"), std::string::npos) << line;
  }
  // Without a lower bound the loop above would also pass on a list that has no required rows at
  // all. The mode checks that follow queue no steps, so a warning or a list would fail them.
  EXPECT_GE(required, 20);
  // The program folder of this build passes the check in every mode.
  for (int mode : {0, 1, 2, 80}) EXPECT_EQ(check(mode, nullptr), 1) << mode;

  // The wide build's table names the wide libraries, which are there too;
  // only the outside libraries may be missing from its list.
  Library wide{"HXAboutu.dll", HALVIK_BIN_DIR};
  // The wide library keeps its own override strings, so its folders have to be set through its own
  // export.
  auto* checkW = wide.function<int(int, void*)>("CheckVersions");
  auto* setFoldersW = wide.function<void(const char*, const char*)>("SetSupportFolders");
  ASSERT_TRUE(checkW && setFoldersW);
  setFoldersW(HALVIK_BIN_DIR, nullptr);
  EXPECT_EQ(checkW(0, nullptr), 1);
  std::vector<std::string> wideLines;
  dialog("Halvik File Information", [&](win::Dialog& d) {
    wideLines = listed(d);
    click(d, win::IDOK);
  });
  EXPECT_EQ(checkW(100, nullptr), 1);
  for (const std::string& line : wideLines) {
    if (line.find("\t0.0.0.0\t") == std::string::npos) {
      EXPECT_EQ(line[0], ' ') << line;
    }
  }
  // The leading blank and the closing tab make this a match of the whole name on a line that is
  // not highlighted.
  EXPECT_NE(std::find_if(wideLines.begin(), wideLines.end(),
                         [](const std::string& l) { return l.rfind(" libHXConfigu.so\t", 0) == 0; }),
            wideLines.end());
  // TearDown resets only the 8-bit library, so the wide one is put back here.
  setFoldersW(nullptr, nullptr);
}

// Puts one file into each state the check can tell apart, then compares the exact lines and the
// result.
TEST_F(CheckVersionsTest, FixtureFolderInCheckAndListModes) {
  makeStation();
  fs::copy_file(HALVIK_OLD_FIXTURE, program / "libHXSMTP.so", fs::copy_options::overwrite_existing);  // older
  // The one required row, rank 80, that is missing here, and so the reason for the result 0 below.
  fs::remove(program / "libcommon_forms.so");                                                        // missing
  spit(program / "libZARAR.so", "no version record");
  spit(program / "libqxcb.so", "in the program folder: never looked at");
  // Any content will do: this row and the next have a zero minimum, for which existence is enough.
  spit(system / "qt6/plugins/platforms/libqxcb.so", "x");
  spit(system / "libsqlite3.so.0", "x");
  fs::copy_file(HALVIK_OLD_FIXTURE, system / "libcups.so.2");  // the second place

  std::vector<std::string> lines;
  // Both steps are queued before the check runs: first the warning, then the list.
  box("Halvik");
  dialog("Halvik File Information", [&](win::Dialog& d) {
    EXPECT_EQ(dynamic_cast<win::ListBox&>(*d.item(1008)).tabStops(), (std::vector<int>{86, 156, 221}));
    lines = listed(d);
    click(d, win::IDOK);
  });
  EXPECT_EQ(check(0, nullptr), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "One or more important support files are missing or incorrect versions.\r\n\nA listing of files will be "
            "displayed to help resolve this problem.");
  EXPECT_EQ(loop.headless()->asked()[0].flags, win::MB_OK | win::MB_ICONWARNING);
  // Reads lines by reference, so the same helper serves the second list as well. The tab in the
  // comparison makes it match whole names, and "(none)" gives a readable failure for an absent
  // row.
  auto line = [&](const std::string& name) {
    for (const auto& l : lines)
      if (l.compare(1, name.size() + 1, name + "\t") == 0) return l;
    return std::string("(none)");
  };
  EXPECT_EQ(line("libHXConfig.so"), " libHXConfig.so\t1.7.128.0\t1.5.90.0\t080 ");
  EXPECT_EQ(line("libHXSMTP.so"), "!libHXSMTP.so\t1.4.2.0\t1.5.90.0\t040 ");
  // The 2 is ENOENT. Lines without a version record have no blank after the rank.
  EXPECT_EQ(line("libcommon_forms.so"), "!libcommon_forms.so\tFile Not Found 2\t1.5.90.0\t080");
  // Found, yet highlighted: the text file has no version to hold against 1.5.90.0.
  EXPECT_EQ(line("libZARAR.so"), "!libZARAR.so\tDLL Found 0\t1.5.90.0\t060");
  EXPECT_EQ(line("libsqlite3.so.0"), " libsqlite3.so.0\tDLL Found 0\t0.0.0.0\t060");
  // The program folder has no such file, so the second place was used and the line ends in "*".
  // Its old version does not matter against a minimum of 0.0.0.0.
  EXPECT_EQ(line("libcups.so.2"), " libcups.so.2\t1.4.2.0\t0.0.0.0\t060 *");
  EXPECT_EQ(line("libQt6Core.so.6"), "!libQt6Core.so.6\tFile Not Found 2\t0.0.0.0\t060");
  EXPECT_EQ(line("libqxcb.so"), " libqxcb.so\tDLL Found 0\t0.0.0.0\t060");
  fs::remove(system / "qt6/plugins/platforms/libqxcb.so");  // only in the program folder now

  // List mode: no warning, the same highlights, result 1.
  lines = listMode();
  // The copy in the program folder is still there, which shows that a '*' row has no fallback.
  EXPECT_EQ(line("libqxcb.so"), "!libqxcb.so\tFile Not Found 2\t0.0.0.0\t060");
  EXPECT_EQ(line("libHXSMTP.so")[0], '!');

  // Only required rows fail a check: with the missing one back, an old
  // listed-only file does not stop a start.
  fs::copy_file(fs::path(HALVIK_BIN_DIR) / "libcommon_forms.so", program / "libcommon_forms.so");
  // libHXSMTP.so at rank 40 and libZARAR.so at rank 60 are still bad, but both are under 70. No
  // step is queued, so a warning would fail the test.
  EXPECT_EQ(check(0, nullptr), 1);
  // Now a row of rank 80 is too old, which fails the check just as a missing one does.
  fs::copy_file(HALVIK_OLD_FIXTURE, program / "libHXConfig.so", fs::copy_options::overwrite_existing);
  box("Halvik");
  dialog("Halvik File Information", [&](win::Dialog& d) { click(d, win::IDOK); });
  EXPECT_EQ(check(1, nullptr), 0);
}

// ---- the about box

TEST_F(CheckVersionsTest, AboutShowsCallerTextsAndItsThreeButtons) {
  makeStation();
  auto* about8 = about.function<int(const char*, const char*, const char*, const char*, void*)>("About");
  ASSERT_NE(about8, nullptr);
  // A writable array, so that the comparison at the end would notice if the library cut the text
  // in place.
  char product[] = "Halvik|NTEP CC 04-017|<b>OIML</b>";
  const std::string productBefore = product;
  std::string memory;
  // The box lives in this loop: the owner's timer runs while it is up.
  win::Window owner;
  ASSERT_TRUE(owner.create("Owner", "Main", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 400, 300}, nullptr));
  int ticks = 0;
  owner.setTimer(3, 100, [&](win::Window&, unsigned, std::uint64_t) { ++ticks; });
  const win::Window* shownOver = nullptr;
  // The script expects the about box to be asked again after each of the three boxes its buttons
  // open, so "About Halvik" is queued four times.
  dialog("About Halvik", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(1000), "Halvik");
    // The text is split at the first '|' only; later ones stay, and the tags are shown as plain
    // text.
    EXPECT_EQ(d.itemText(1012), "NTEP CC 04-017|<b>OIML</b>");
    EXPECT_EQ(d.itemText(1001), "Version 1.07 Build 128");
    EXPECT_EQ(d.itemText(1002), "North Quarry");
    click(d, 1003);
  });
  dialog("Enabled Options", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(1005), "Scales: 2\r\nRemote displays");
    click(d, win::IDOK);
  });
  // Button 1009 leads to the memory box, whose text is kept for the checks at the end; 1004
  // further down leads to the file list.
  dialog("About Halvik", [](win::Dialog& d) { click(d, 1009); });
  dialog("Memory Information", [&](win::Dialog& d) {
    memory = d.itemText(1010);
    click(d, win::IDOK);
  });
  dialog("About Halvik", [](win::Dialog& d) { click(d, 1004); });
  dialog("Halvik File Information", [](win::Dialog& d) {
    // A loose bound, so the table can gain or lose a few rows without breaking this test.
    EXPECT_GT(dynamic_cast<win::ListBox&>(*d.item(1008)).count(), 30);
    click(d, win::IDOK);
  });
  // Queued by hand because dialog() passes on only the dialog, and this step also needs the
  // request's owner.
  steps.push_back({"About Halvik", [&](win::ModalRequest& r) -> std::optional<int> {
                     shownOver = r.owner;
                     // One second on a timer of 100 ms gives the ten ticks expected below, which
                     // proves that the owner's timers run while the box is up.
                     loop.advance(1000);
                     click(*r.dialog, win::IDOK);
                     return std::nullopt;
                   }});
  EXPECT_EQ(about8(product, "Version 1.07 Build 128", "North Quarry", "Scales: 2\r\nRemote displays",
                   reinterpret_cast<void*>(static_cast<std::intptr_t>(owner.handle().value))),
            0);
  EXPECT_EQ(shownOver, &owner);
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(std::string(product), productBefore);  // split on a copy
  EXPECT_EQ(memory.rfind("Memory in use (approximate):    ", 0), 0u) << memory;
  EXPECT_NE(memory.find("\r\nTotal physical memory:     "), std::string::npos);

  // The wide build takes UTF-16 texts; no '|': no certifications.
  Library wide{"HXAboutu.dll", HALVIK_BIN_DIR};
  auto* aboutW = wide.function<int(const char16_t*, const char16_t*, const char16_t*, const char16_t*, void*)>("About");
  ASSERT_NE(aboutW, nullptr);
  // The caption is compared in UTF-8: the UTF-16 unit 00F6 passed in below comes back as the bytes
  // C3 B6.
  dialog("About Stati\xC3\xB6n", [](win::Dialog& d) {
    EXPECT_EQ(d.itemText(1000), "Stati\xC3\xB6n");
    EXPECT_EQ(d.itemText(1012), "");
    click(d, win::IDOK);
  });
  EXPECT_EQ(aboutW(u"Stati\u00F6n", u"1.07", u"", u"", nullptr), 0);
}

// ---- the memory report's numbers

TEST(MemoryTextTest, TenthsOfAMegabyte) {
  // Values under one megabyte have no leading zero. In the last case, the largest 64-bit number,
  // multiplying the bytes by ten before dividing would overflow.
  struct {
    std::uint64_t bytes;
    const char* shown;
  } cases[] = {
      {985ull * 1048576 / 10, "98.5"},
      {5ull * 1048576 / 10, ".5"},
      {0, ".0"},
      {1048575, ".9"},  // cut, not rounded
      {5ull << 30, "5120.0"},
      {(64ull << 40) + (1ull << 19), "67108864.5"},
      {~0ull, "17592186044415.9"},
  };
  for (const auto& c : cases) EXPECT_EQ(support::megabytes(c.bytes), c.shown) << c.bytes;
}

TEST(MemoryTextTest, ReportFromTheSystemsFigures) {
  // The system's figures are in kB: 8388608 kB is 8192.0M. Free memory follows MemAvailable,
  // 2048.0M, not MemFree, so 6144 of 8192 are in use, or 75%. The last argument limits the address
  // space to 6144.0M; the 1024M of VmSize leave 5120.0M free.
  const auto m = platform::sys::memoryStatusFrom(
      "MemTotal:        8388608 kB\nMemFree:          100000 kB\nMemAvailable:    2097152 kB\n"
      "SwapTotal:       1024 kB\nSwapFree:        512 kB\n",
      "Name:\ttest\nVmSize:\t 1048576 kB\n", 6ull << 30);
  EXPECT_EQ(support::memoryReport(m),
            "Memory in use (approximate):     75%\r\n\r\n"
            "Total physical memory:       8192.0M\r\n"
            "Free physical memory:        2048.0M\r\n\r\n"
            "Total paging file:              1.0M\r\n"
            "Free paging file:                .5M\r\n\r\n"
            "Total virtual memory:        6144.0M\r\n"
            "Free virtual memory:         5120.0M\r\n\r\n");
  // No limit: the user address space.
  EXPECT_EQ(platform::sys::memoryStatusFrom("", "", 0).totalVirtual, 1ull << 47);
  // The real figures differ between machines, so only their relation is checked.
  const auto real = platform::sys::memoryStatus();
  EXPECT_GT(real.totalPhysical, 0u);
  EXPECT_LE(real.freePhysical, real.totalPhysical);
}

// ---- the splash screen

class SplashTest : public SupportTest {
 protected:
  // Declared before splash, whose initialiser looks up the export in it.
  Library lib{"HXSplash.dll", HALVIK_BIN_DIR};
  int (*splash)(const char*, void*) = lib.function<int(const char*, void*)>("Splash");
  win::Window owner;
  int ticks = 0;
  void SetUp() override {
    SupportTest::SetUp();
    ASSERT_TRUE(splash) << lib.error();
    ASSERT_TRUE(owner.create("Owner", "Main", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 400, 300}, nullptr));
    // Ticks every 100 ms of loop time, so ticks measures how long the loop kept serving other
    // windows.
    owner.setTimer(3, 100, [this](win::Window&, unsigned, std::uint64_t) { ++ticks; });
  }
  // The handle is an integer; the step through intptr_t widens it to the size of a pointer.
  void* ownerHandle() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(owner.handle().value)); }
};

TEST_F(SplashTest, EndsAfterFiveSecondsOfTheLoopsClock) {
  std::string text;
  bool openAt4999 = false;
  // The splash screen has no caption, hence the empty string to match.
  steps.push_back({"", [&](win::ModalRequest& r) -> std::optional<int> {
                     text = r.dialog->itemText(501);
                     // Stops one millisecond short to see the box still open, then goes the last
                     // one: this pins the end to exactly 5000.
                     loop.advance(4999);
                     openAt4999 = !r.done;
                     loop.advance(1);
                     return std::nullopt;
                   }});
  const auto start = loop.now();
  EXPECT_EQ(splash("Welcome to North Quarry", ownerHandle()), 0);
  EXPECT_TRUE(openAt4999);
  EXPECT_EQ(loop.now() - start, 5000u);
  EXPECT_EQ(text, "Welcome to North Quarry");
  EXPECT_EQ(ticks, 50);  // the owner's timer ran all the while
  // The dialog itself ends with 1, although Splash() returns 0.
  EXPECT_EQ(loop.headless()->asked().back().result, 1);
}

TEST_F(SplashTest, ClickEndsItAtOnce) {
  steps.push_back({"", [&](win::ModalRequest& r) -> std::optional<int> {
                     loop.advance(300);
                     // Clicks through the loop at a point inside item 123, as a mouse would, since
                     // there is no button to press.
                     loop.click(*r.dialog->item(123), {10, 10});  // on the picture
                     return std::nullopt;
                   }});
  const auto start = loop.now();
  EXPECT_EQ(splash("", nullptr), 0);
  EXPECT_EQ(loop.now() - start, 300u);  // not the timer's 5000
  loop.advance(10000);  // its timer is gone with it
  // 3 ticks in the first 300 ms and 100 in the 10000 after it. The owner's timer runs on although
  // no owner was passed to Splash().
  EXPECT_EQ(ticks, 103);
}

// ---- help

class HelpTest : public SupportTest {
 protected:
  TestFolder dir;
  Library lib{"HXHelp.dll", HALVIK_BIN_DIR};
  int (*help)(long, int, const char*, void*) = lib.function<int(long, int, const char*, void*)>("Help");
  // No such file is made: the pages lie in the folder "halvik" beside it, and the path serves to
  // find that folder.
  std::string helpFile = dir / "HALVIK.CHM";
  void SetUp() override {
    SupportTest::SetUp();
    ASSERT_TRUE(help) << lib.error();
    spit(dir.path() / "halvik" / "index.html", "<p>Contents</p>");
    spit(dir.path() / "halvik" / "scale.html", "<p>Scale</p>");
    // A line holds a topic number and its page. Topics 21 and 22 point out of the help folder on
    // purpose.
    spit(dir.path() / "halvik" / "topics.map", "20 scale.html\n21 ../outside.html\n22 /etc/passwd\n");
    // This page does exist, so topic 21 cannot end at the index merely because its target is
    // missing.
    spit(dir.path() / "outside.html", "<p>Outside</p>");
  }
  // Looks the window up afresh at each call and gives null when there is none, so no pointer is
  // kept to a window that has gone.
  win::HtmlView* view() {
    for (win::Window* w : loop.topLevelWindows())
      if (w->text() == "Halvik Help") return dynamic_cast<win::HtmlView*>(w->descendant(100));
    return nullptr;
  }
};

TEST_F(HelpTest, TopicsOfTheMapAndTheIndex) {
  struct {
    long topic;
    int command;
    const char* page;
  } cases[] = {
      {20, 1, "scale.html"}, {99, 1, "index.html"},   // mapped, unmapped
      {21, 1, "index.html"}, {22, 1, "index.html"},   // map lines leading out are ignored
      {20, 11, "index.html"},                         // the index whatever the topic
      {20, 5, "index.html"},                          // another command: nothing
  };
  // The cases share one window and build on each other: the last one expects the page left by the
  // case before it.
  for (const auto& c : cases) {
    EXPECT_EQ(help(c.topic, c.command, helpFile.c_str(), nullptr), 0);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->page(), c.page) << c.topic << " " << c.command;
  }
  // Six calls but five pages: command 5 showed nothing, which the page name alone could not tell.
  EXPECT_EQ(view()->shown(), (std::vector<std::string>{"scale.html", "index.html", "index.html", "index.html",
                                                       "index.html"}));
  // The window goes before the library does.
  lib.unload();
  EXPECT_EQ(view(), nullptr);
}

TEST_F(HelpTest, NoHelpFolderOneBoxAndBack) {
  const std::string missing = dir / "OTHER.CHM";
  box("Halvik");
  // The result is 0 even though the help could not be opened; the box is the only sign of it.
  EXPECT_EQ(help(20, 1, missing.c_str(), nullptr), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Cannot open help file [" + missing + "]"});
  EXPECT_EQ(help(20, 5, missing.c_str(), nullptr), 0);  // nothing asked
  EXPECT_EQ(view(), nullptr);
}

TEST_F(HelpTest, ShippedPagesAndTheWideBuild) {
  const std::string shipped = std::string(HALVIK_BIN_DIR) + "/HALVIK.CHM";
  // Uses the pages and the map that come with the build, so topic 544 must stay mapped to this
  // page.
  EXPECT_EQ(help(544, 1, shipped.c_str(), nullptr), 0);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->page(), "properties.html");
  EXPECT_TRUE(view()->followLink("index.html"));
  // Closes the 8-bit library's window first; otherwise view() below could find that one instead of
  // the wide library's.
  lib.unload();
  Library wide{"HXHelpu.dll", HALVIK_BIN_DIR};
  auto* helpW = wide.function<int(long, int, const char16_t*, void*)>("Help");
  ASSERT_NE(helpW, nullptr);
  // Widens the path byte by byte, which is right as long as it is plain ASCII.
  const std::u16string file(helpFile.begin(), helpFile.end());
  EXPECT_EQ(helpW(20, 1, file.c_str(), nullptr), 0);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->page(), "scale.html");
}

// ---- FileAudit

// Runs a program to its end: its exit code and what it wrote.
std::pair<int, std::string> run(const std::string& program, const std::string& argument) {
  TestFolder out;
  const std::string file = out / "out.txt";
  std::error_code ec;
  // The shell is there for the redirection. Names go in as "$0" to "$2" and not into the command
  // text, so they need no quoting, and exec makes the exit code the program's own.
  auto child = platform::ipc::ChildProcess::start(
      "/bin/sh", {"-c", "exec \"$0\" \"$1\" >\"$2\" 2>&1", program, argument, file}, {}, ec);
  if (!child.started()) return {-1, ec.message()};
  const auto status = child.wait(std::chrono::seconds(60));
  std::ifstream in(file, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), {}};
  // -1 stands for a program that did not exit by itself within the 60 seconds, which no expected
  // code can be mistaken for.
  return {status && status->exited ? status->code : -1, text};
}

TEST(FileAuditTest, ListsTheSupportFilesHeadless) {
  const auto [code, out] = run(std::string(HALVIK_BIN_DIR) + "/FileAudit", "--display=headless");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Halvik File Information\n"), std::string::npos) << out;
  // The same columns as in the list box, here read from the program's output.
  EXPECT_NE(out.find("  libHXAbout.so\t1.7.128.0\t1.5.90.0\t080 \n"), std::string::npos) << out;
}

TEST(FileAuditTest, WithoutHXAboutSaysSoAndFails) {
  // A program folder with everything but HXAbout.
  TestFolder dir;
  // The copy gets a folder of its own, with links to the other libraries, so that libHXAbout.so is
  // the only one it lacks.
  fs::copy_file(fs::path(HALVIK_BIN_DIR) / "FileAudit", dir.path() / "FileAudit");
  for (const auto& e : fs::directory_iterator(HALVIK_BIN_DIR))
    if (e.path().extension() == ".so" && e.path().filename() != "libHXAbout.so")
      fs::create_symlink(e.path(), dir.path() / e.path().filename());
  const auto [code, out] = run((dir.path() / "FileAudit").string(), "--display=headless");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "Cannot load DLL HXAbout.dll\n");
  // A library of that name without the export.
  fs::copy_file(HALVIK_OLD_FIXTURE, dir.path() / "libHXAbout.so");
  // The library now loads but has no CheckVersions, so the message must differ from the one for a
  // failed load.
  const auto [code2, out2] = run((dir.path() / "FileAudit").string(), "--display=headless");
  EXPECT_EQ(code2, 1);
  EXPECT_EQ(out2, "Cannot call CheckVersions from DLL HXAbout.dll\n");
}

}  // namespace
