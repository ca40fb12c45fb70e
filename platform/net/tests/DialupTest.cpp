// The phone book's dials over real programs, and the phone book file.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/net/Dialup.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

namespace fs = std::filesystem;
namespace net = platform::net;
namespace win = platform::win;

namespace {

// The same number is registered in the window's message map and handed to dial(), so the posted
// states land in onNotice.
constexpr unsigned kNotice = win::WM_USER + 50;

net::DialParams Entry(const std::string& name) {
  net::DialParams p;
  p.entry = name;
  return p;
}

// Records the states posted to it.
class NoticeWindow : public win::Window {
 public:
  NoticeWindow() { win::MessageMap<NoticeWindow>(this).on(kNotice, &NoticeWindow::onNotice); }
  // Pairs of state and error in order of arrival, taken from wParam and lParam; an error of 0
  // means no failure.
  std::vector<std::pair<int, int>> notices;

 private:
  win::LResult onNotice(win::Message& m) {
    notices.emplace_back(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
    return 0;
  }
};

class DialupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/halvik-dial-XXXXXX";
    folder = ::mkdtemp(tmpl);
    book = folder / "phonebook";
    ::setenv("HALVIK_PHONEBOOK", book.c_str(), 1);
    net::setDialBackend(nullptr);
    ASSERT_TRUE(window.create("Notices", "", 0, {0, 0, 10, 10}, nullptr));
  }
  void TearDown() override {
    window.destroy();
    // Must come before the folder is removed: a dial still in progress may be running programs
    // that lie in it.
    net::setDialBackend(nullptr);  // joins what is left
    ::unsetenv("HALVIK_PHONEBOOK");
    fs::remove_all(folder);
  }
  void Write(const std::string& text) { std::ofstream(book) << text; }
  // Pumps until `done` or 5 s.
  template <class F>
  bool Until(F done) {
    // 500 rounds of 10 ms make the 5 s. The condition is tested again after the loop, so one met
    // in the last round still counts; it is called repeatedly and must have no side effects.
    for (int i = 0; i < 500 && !done(); ++i) loop.waitPumping(10);
    return done();
  }
  // Folds both results into one number: the state when the call succeeds, the negated error when
  // it fails.
  int StatusState(net::DialHandle h) {
    net::DialStatus s;
    const int r = net::connectionStatus(h, s);
    return r == 0 ? s.state : -r;
  }

  fs::path folder, book;
  win::Loop loop;
  NoticeWindow window;
};

TEST_F(DialupTest, PhoneBookFileReadsEntriesWithQuotedArguments) {
  // Covers a comma and a blank in a section name, blanks around '=', a quoted argument and an
  // unknown key, which must not fail the read.
  Write("; a comment\n[Office, main]\nup=/usr/bin/pon \"office line\" fast\ndown = /usr/bin/poff office\n"
        "check=/bin/true\n\n[LAN]\nalways-up=1\nunknown=3\n");
  std::vector<net::PhoneBookEntry> entries;
  ASSERT_TRUE(net::readPhoneBook(book, entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Office, main");
  EXPECT_EQ(entries[0].up, (std::vector<std::string>{"/usr/bin/pon", "office line", "fast"}));
  EXPECT_EQ(entries[0].down, (std::vector<std::string>{"/usr/bin/poff", "office"}));
  EXPECT_FALSE(entries[0].alwaysUp);
  EXPECT_TRUE(entries[1].alwaysUp);
  EXPECT_TRUE(entries[1].up.empty());
  EXPECT_FALSE(net::readPhoneBook((folder / "none").string(), entries));
}

TEST_F(DialupTest, LinkComesUpIsWatchedAndGoesDownThroughItsPrograms) {
  // The mark file plays the link: the up script creates it, the down script deletes it, and the
  // check program tests that it exists.
  const fs::path up = folder / "up", down = folder / "down", mark = folder / "link";
  std::ofstream(up) << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > " << mark.string() << "\n";
  std::ofstream(down) << "#!/bin/sh\nrm -f " << mark.string() << "\n";
  // A file written by ofstream has no execute permission, so the scripts could not be started
  // without this.
  fs::permissions(up, fs::perms::owner_all);
  fs::permissions(down, fs::perms::owner_all);
  Write("[Site 2]\nup=" + up.string() + " \"a b\"\ndown=" + down.string() + "\ncheck=/usr/bin/test -e " +
        mark.string() + "\n");

  net::DialHandle h = 0;
  ASSERT_EQ(net::dial(Entry("Site 2"), window.handle(), kNotice, h), 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(Until([&] { return !window.notices.empty() && window.notices.back().first == net::dialstate::Connected; }));
  EXPECT_EQ(window.notices.front(), std::make_pair(net::dialstate::OpenPort, 0));
  for (const auto& n : window.notices) EXPECT_EQ(n.second, 0);
  EXPECT_EQ(StatusState(h), net::dialstate::Connected);
  std::string word;
  std::getline(std::ifstream(mark), word);
  // The script prints its first two arguments around a '|'. Splitting at the blank would have
  // given "a|b".
  EXPECT_EQ(word, "a b|");  // one argument, blank and all

  // The link drops outside: the check says so.
  fs::remove(mark);
  // Asked once, without pumping: the status call itself has to notice that the mark is gone.
  EXPECT_EQ(StatusState(h), net::dialstate::Disconnected);
  // Put the mark back, or the later test that it is gone would pass even if the down program never
  // ran.
  std::ofstream(mark) << "x";
  ASSERT_EQ(net::hangUp(h), 0);
  // The handle turning invalid marks the end of the hang-up, so the mark is examined only after
  // that.
  ASSERT_TRUE(Until([&] { return StatusState(h) == -net::dialerror::InvalidHandle; }));
  EXPECT_FALSE(fs::exists(mark));  // the down program ran
  EXPECT_EQ(net::hangUp(h), net::dialerror::InvalidHandle);
}

TEST_F(DialupTest, FailuresOfTheEntry) {
  Write("[Broken]\nup=/bin/false\n[Missing program]\nup=/nonexistent/pon\n[LAN]\nalways-up=1\n");
  net::DialHandle h = 0;
  // An unknown entry fails in dial() itself and leaves the handle at 0.
  EXPECT_EQ(net::dial(Entry("Nowhere"), window.handle(), kNotice, h), net::dialerror::CannotFindEntry);
  EXPECT_EQ(h, 0u);

  struct Case {
    const char* entry;
    int error;
  };
  // These entries exist, so dial() returns 0 and the outcome arrives as a notice: a program that
  // exits with failure gives DeviceError, one that cannot be started gives CannotStart.
  for (const Case& c : {Case{"Broken", net::dialerror::DeviceError}, Case{"Missing program", net::dialerror::CannotStart},
                        Case{"LAN", 0}}) {
    SCOPED_TRACE(c.entry);
    window.notices.clear();
    ASSERT_EQ(net::dial(Entry(c.entry), window.handle(), kNotice, h), 0);
    const int last = c.error ? net::dialstate::ConnectDevice : net::dialstate::Connected;
    ASSERT_TRUE(Until([&] { return !window.notices.empty() && window.notices.back().first == last &&
                                   window.notices.back().second == c.error; }));
    EXPECT_EQ(StatusState(h), c.error ? net::dialstate::Disconnected : net::dialstate::Connected);
    // A failed dial keeps its handle, reported as Disconnected, until it is hung up.
    net::hangUp(h);
    ASSERT_TRUE(Until([&] { return StatusState(h) == -net::dialerror::InvalidHandle; }));
  }

  ::setenv("HALVIK_PHONEBOOK", (folder / "none").c_str(), 1);
  EXPECT_EQ(net::dial(Entry("LAN"), window.handle(), kNotice, h), net::dialerror::CannotOpenPhoneBook);
}

}  // namespace
