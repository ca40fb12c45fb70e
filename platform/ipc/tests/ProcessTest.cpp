/*
 * Starts real system programs through ChildProcess and checks what reaches them, how they end and
 * how failures to start are reported. The fixture's run() captures a program's output by pointing
 * the test's own standard output at a pipe while the child starts. Tests about waiting and killing
 * use a long sleep, which cannot end by itself in time. The last test leaves a child unwaited and
 * collects it with reapEndedChildren.
 */
#include "platform/ipc/Process.h"

#include "IpcTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace platform::ipc;

namespace {

class ProcessTest : public ipctest::RuntimeFolderTest {
 protected:
  // Runs a program with its standard output going to a pipe; returns what it
  // wrote, and its status through *status.
  std::string run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder = "", ExitStatus* status = nullptr) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    // Text still buffered from the test itself would otherwise risk being flushed into the pipe
    // and mixed with the program's output.
    std::fflush(stdout);
    int saved = ::dup(1);
    ::dup2(p[1], 1);
    ::close(p[1]);
    std::error_code ec;
    ChildProcess child = ChildProcess::start(program, args, folder, ec);
    ::dup2(saved, 1);
    ::close(saved);
    EXPECT_FALSE(ec) << program << ": " << ec.message();
    // Restoring descriptor 1 dropped the parent's last write end, so the loop below sees end of
    // file once the child's side is closed.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(p[0]);
    // Waiting comes after reading: a child blocked on a full pipe could not end.
    auto st = child.wait(std::chrono::seconds(10));
    EXPECT_TRUE(st);
    if (status && st) *status = *st;
    return out;
  }
};

TEST_F(ProcessTest, ArgumentsArriveUnchangedWithoutAShell) {
  const std::vector<std::string> args = {
      "two words", "\"double\"", "'single'", "$HOME", "a;b|c&d", "`id`", "$(id)",
      "*",         "",           "back\\slash", "new\nline", ">out", "tab\there"};
  // printf receives a literal backslash sequence, turns it into the byte 0x1e and reuses the
  // format for each argument. Every argument is thus followed by one separator, and an empty one
  // shows as two separators in a row.
  std::vector<std::string> all = {"%s\\x1e"};
  all.insert(all.end(), args.begin(), args.end());
  ExitStatus status;
  // Running in base_ means that a redirection by ">out" would leave a file there, which the count
  // at the end would notice.
  std::string out = run("/usr/bin/printf", all, base_.string(), &status);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);

  std::vector<std::string> got;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\x1e', start)) != std::string::npos; start = end + 1) {
    got.push_back(out.substr(start, end - start));
  }
  EXPECT_EQ(got, args);
  EXPECT_EQ(std::distance(fs::directory_iterator(base_), fs::directory_iterator()), 0)
      << "nothing may have been redirected or expanded";
}

TEST_F(ProcessTest, RunsInTheGivenFolder) {
  fs::path folder = base_ / "work folder";
  fs::create_directories(folder);
  // pwd prints the resolved path, so links in base_ have to be resolved here too.
  EXPECT_EQ(run("/usr/bin/pwd", {}, folder.string()), fs::canonical(folder).string() + "\n");
}

TEST_F(ProcessTest, OnlyStandardDescriptorsAreHandedOn) {
  int plain = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  // F_DUPFD gives the lowest free number from 50 up, also without close-on-exec, well clear of the
  // few descriptors ls opens itself.
  int high = ::fcntl(plain, F_DUPFD, 50);
  ::close(plain);
  std::string out = run("/usr/bin/ls", {"/proc/self/fd"});
  ::close(high);
  EXPECT_EQ(out.find(std::to_string(high)), std::string::npos) << out;
  // ls lists its own descriptor for the folder as well, so only the start of the list is compared.
  EXPECT_NE(out.find("0\n1\n2\n"), std::string::npos) << out;
}

TEST_F(ProcessTest, ExitStatusAndTimedWait) {
  ExitStatus status;
  run("/usr/bin/true", {}, "", &status);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  run("/usr/bin/false", {}, "", &status);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 1);

  std::error_code ec;
  ChildProcess sleeper = ChildProcess::start("/usr/bin/sleep", {"30"}, "", ec);
  ASSERT_TRUE(sleeper.started());
  auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleeper.wait(std::chrono::milliseconds(100)));
  auto waited = std::chrono::steady_clock::now() - before;
  // Slightly below the requested 100 ms to allow for rounding of the timer.
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::seconds(2));
  ::kill(sleeper.pid(), SIGTERM);
  auto ended = sleeper.wait(std::chrono::seconds(10));
  ASSERT_TRUE(ended);
  // After death by a signal, exited is false and signal carries the number.
  EXPECT_FALSE(ended->exited);
  EXPECT_EQ(ended->signal, SIGTERM);
}

TEST_F(ProcessTest, KillNowEndsTheChildBySigkill) {
  std::error_code ec;
  ChildProcess sleeper = ChildProcess::start("/usr/bin/sleep", {"30"}, "", ec);
  ASSERT_TRUE(sleeper.started());
  EXPECT_TRUE(sleeper.killNow());
  auto ended = sleeper.wait(std::chrono::seconds(10));
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->exited);
  EXPECT_EQ(ended->signal, SIGKILL);
  EXPECT_FALSE(sleeper.killNow());  // ended already
  // An object that never started a child has nothing to kill.
  EXPECT_FALSE(ChildProcess().killNow());
}

TEST_F(ProcessTest, StartFailuresAreReported) {
  fs::path plainFile = base_ / "not-a-program";
  // The content would be a valid script; mode 0644 lacks the execute bit, which refuses even root.
  std::ofstream(plainFile) << "#!/bin/sh\n";
  ::chmod(plainFile.c_str(), 0644);
  struct Case {
    std::string program;
    std::string folder;
    std::errc expected;
  } cases[] = {
      {"/nonexistent/Halvik", "", std::errc::no_such_file_or_directory},
      {plainFile.string(), "", std::errc::permission_denied},
      {"/usr/bin/true", (base_ / "no such folder").string(), std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    ChildProcess child = ChildProcess::start(c.program, {}, c.folder, ec);
    EXPECT_EQ(ec, c.expected) << c.program << " in " << c.folder;
    EXPECT_FALSE(child.started());
  }
}

TEST_F(ProcessTest, ChildNobodyWaitsForIsReaped) {
  std::error_code ec;
  int pid;
  {
    ChildProcess child = ChildProcess::start("/usr/bin/true", {}, "", ec);
    ASSERT_TRUE(child.started());
    // Kept because the object is destroyed at the end of the block without a wait.
    pid = child.pid();
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int reaped = 0;
  // The child may still be running when its object goes away, so this asks every 10 ms for up to 5
  // seconds.
  while (reaped == 0 && std::chrono::steady_clock::now() < deadline) {
    reaped = reapEndedChildren();
    if (reaped == 0) ::usleep(10000);
  }
  EXPECT_EQ(reaped, 1);
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);  // no zombie left to reap
}

}  // namespace
