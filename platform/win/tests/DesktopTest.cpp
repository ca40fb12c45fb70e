// Top-level windows of two programs meeting on the desktop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"

using namespace platform::win;

namespace {

// The two spaces after "Station" matter: the exact search needs the whole string, and the prefix
// search further down matches on "Station " alone.
constexpr const char* kTitle = "Station  Update Program";
constexpr int kSend = 2021;
// The one message the other program names to acceptFromOthers. WM_USER + 300 is left out there, so
// it must not get through.
constexpr unsigned kBackupDone = WM_USER + 201;

// Must be declared before any Desktop in a test, so that the variable is set when the Desktop
// starts and the folder goes after the Desktop has been destroyed. A forked child inherits the
// variable and so meets its parent in the same folder.
struct RuntimeFolder {
  RuntimeFolder() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/halvik-win-XXXXXX";
    path = ::mkdtemp(tmpl);
    ::setenv("HALVIK_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeFolder() {
    std::filesystem::remove_all(path);
    ::unsetenv("HALVIK_RUNTIME_DIR");
  }
  std::string path;
};

// The other program's main window.
class UpdateWindow : public Window {
 public:
  // The message that should be refused has a handler too; without one, a wrongly delivered WM_USER
  // + 300 would pass unnoticed.
  UpdateWindow() {
    MessageMap<UpdateWindow>(this)
        .command(kSend, &UpdateWindow::onSend)
        .on(kBackupDone, &UpdateWindow::onBackup)
        .on(WM_USER + 300, &UpdateWindow::onOther);
  }
  bool sent = false, backup = false, other = false;

 private:
  void onSend() { sent = true; }
  LResult onBackup(Message& m) {
    // A negative lParam also shows that the sign survives the trip between the processes.
    backup = m.wParam == 7 && m.lParam == -9;
    return 0;
  }
  LResult onOther(Message&) {
    other = true;
    return 0;
  }
};

// Runs in the forked child and reports through its exit code: 10 and 11 are failed setup, 1 to 4
// name the expectation that was missed, and 0 means all were met.
int runOtherProgram(int readyFd) {
  Loop loop;
  Desktop desktop(loop);
  desktop.acceptFromOthers(kBackupDone);
  UpdateWindow w;
  if (!w.create("UpdMainWindow", kTitle, WS_OVERLAPPED | WS_VISIBLE, {0, 0, 300, 200}, nullptr)) return 10;
  // Gives restoreAndRaise something to undo; exit code 4 reports a window that stayed minimized.
  w.setMinimized(true);
  // The byte goes out once the window exists and is minimized, so the parent cannot search too
  // early.
  if (::write(readyFd, "r", 1) != 1) return 11;
  // The limit lets the child end with code 1 if the command never comes, instead of leaving the
  // parent stuck in waitpid.
  std::uint64_t start = loop.now();
  while (!w.sent && loop.now() - start < 10000) loop.waitPumping(50);
  loop.waitPumping(300);  // whatever else arrives
  if (!w.sent) return 1;
  if (!w.backup) return 2;
  if (w.other) return 3;
  if (w.minimized()) return 4;
  return 0;
}

// Writes raw bytes to another process's endpoint.
void sendRaw(const std::string& socketPath, const void* data, std::size_t size) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copying one byte less than the array holds keeps the last zero from a{}, so even a path that
  // is cut stays terminated.
  std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // MSG_NOSIGNAL turns a closed peer into an error result; a SIGPIPE would end the whole test
  // program.
  ASSERT_EQ(::send(fd, data, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
  ::close(fd);
}

TEST(DesktopTest, CommandPostedToAnotherProgramFoundByItsTitle) {
  RuntimeFolder folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Forking before the parent makes its Loop and Desktop lets each process build its own.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::_exit(runOtherProgram(ready[1]));  // leaves its registration behind on purpose
  }
  ::close(ready[1]);
  char c;
  // The parent has closed its write end, so a child that dies during setup makes this read return
  // 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);

  Loop loop;
  Desktop desktop(loop);
  Window own;
  ASSERT_TRUE(own.create("QetMainWindow", "Halvik", WS_OVERLAPPED | WS_VISIBLE, {}, nullptr));

  auto found = desktop.findByTitle(kTitle);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, child);
  EXPECT_FALSE(found->ownProcess);
  EXPECT_EQ(found->className, "UpdMainWindow");
  EXPECT_EQ(desktop.findByTitlePrefix("Station ")->pid, child);
  EXPECT_EQ(desktop.findByClass("UpdMainWindow").size(), 1u);
  // This is a true prefix of the title, which the exact search must not accept.
  EXPECT_FALSE(desktop.findByTitle("Station  Update"));
  EXPECT_TRUE(desktop.findByTitle("Halvik")->ownProcess);

  // Records of the wrong size, of an unknown kind and messages the program
  // does not take from others are dropped.
  std::string sock = folder.path + "/windows/p" + std::to_string(child) + ".sock";
  sendRaw(sock, "short", 5);
  // Four 32-bit fields followed by two 64-bit ones give 32 bytes without padding. The handle is a
  // real one, so a bad handle cannot be why the record is dropped.
  struct {
    std::uint32_t magic, kind, handle, msg;
    std::uint64_t w;
    std::int64_t l;
  } bad{0x4E575848, 9, found->handle, WM_USER + 300, 0, 0};
  sendRaw(sock, &bad, sizeof bad);
  // The result tells that the record was sent, not that it was accepted: the receiver drops this
  // one and post still returns true.
  EXPECT_TRUE(desktop.post(*found, WM_USER + 300, 1, 2));
  EXPECT_TRUE(desktop.post(*found, kBackupDone, 7, -9));
  EXPECT_TRUE(desktop.restoreAndRaise(*found));
  // Goes last because the child leaves its main wait as soon as this command arrives.
  EXPECT_TRUE(desktop.post(*found, WM_COMMAND, kSend, 0));

  int status = 0;
  // Reaping the child comes before the searches below, since an unreaped process still holds its
  // pid.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The other program is gone: its registration is ignored and removed.
  EXPECT_FALSE(desktop.findByTitle(kTitle));
  EXPECT_FALSE(std::filesystem::exists(sock));
  EXPECT_FALSE(desktop.post(*found, WM_COMMAND, kSend, 0));
}

// Sends one post record for `handle` from a child process, as `uid` when set.
int postFromChild(const std::string& socketPath, std::uint32_t handle, int uid) {
  // Gives 0 when the record was sent, 20, 21 or 22 when setuid, connect or send failed, and -1
  // when the child did not exit normally. A negative uid keeps the current user. Changing the user
  // in a child leaves the test process as root.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (uid >= 0 && ::setuid(static_cast<uid_t>(uid)) != 0) ::_exit(20);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ::_exit(21);
    struct {
      std::uint32_t magic, kind, handle, msg;
      std::uint64_t w;
      std::int64_t l;
    } r{0x4E575848, 1, handle, WM_COMMAND, kSend, 0};
    ::_exit(::send(fd, &r, sizeof r, MSG_NOSIGNAL) == sizeof r ? 0 : 22);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DesktopTest, RecordsFromAnotherUserAreDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  RuntimeFolder folder;
  Loop loop;
  Desktop desktop(loop);
  UpdateWindow w;
  ASSERT_TRUE(w.create("UpdMainWindow", kTitle, WS_OVERLAPPED, {}, nullptr));
  std::string sock = folder.path + "/windows/p" + std::to_string(::getpid()) + ".sock";
  // Open the way to the socket, so that only the credential check stands.
  ::chmod(folder.path.c_str(), 0711);
  ::chmod((folder.path + "/windows").c_str(), 0711);
  ::chmod(sock.c_str(), 0666);
  // Sending succeeds even for the other user; the drop happens on the receiving side and shows in
  // w.sent.
  ASSERT_EQ(postFromChild(sock, w.handle().value, 65534), 0);
  loop.waitPumping(100);
  EXPECT_FALSE(w.sent);
  // The same record from the own user must arrive, which proves that the first was dropped for its
  // sender and not for its contents.
  ASSERT_EQ(postFromChild(sock, w.handle().value, -1), 0);
  for (int i = 0; i < 20 && !w.sent; ++i) loop.waitPumping(50);
  EXPECT_TRUE(w.sent);
}

TEST(DesktopTest, OwnWindowsFollowTheirTitlesAndGoWhenDestroyed) {
  RuntimeFolder folder;
  Loop loop;
  Window before;
  // Made before the Desktop on purpose: a new Desktop has to pick up windows that already exist.
  ASSERT_TRUE(before.create("Early", "made before the desktop", WS_OVERLAPPED, {}, nullptr));
  Desktop desktop(loop);
  EXPECT_TRUE(desktop.findByTitle("made before the desktop"));
  UpdateWindow w;
  ASSERT_TRUE(w.create("UpdMainWindow", "first", WS_OVERLAPPED, {}, nullptr));
  Window child;
  ASSERT_TRUE(child.create("Edit", "child windows are not on the desktop", WS_CHILD, {}, &w, 5));
  // A title change must replace the old entry: "first" is no longer found and the new title is.
  w.setText("Halvik  Update Program");
  EXPECT_FALSE(desktop.findByTitle("first"));
  auto found = desktop.findByTitle("Halvik  Update Program");
  ASSERT_TRUE(found);
  EXPECT_FALSE(desktop.findByTitle("child windows are not on the desktop"));
  EXPECT_TRUE(desktop.post(*found, WM_COMMAND, kSend, 0));
  loop.pumpMessages();
  EXPECT_TRUE(w.sent);
  w.destroy();
  EXPECT_FALSE(desktop.exists(*found));
  EXPECT_FALSE(desktop.findByClass("UpdMainWindow").size());
}

}  // namespace
