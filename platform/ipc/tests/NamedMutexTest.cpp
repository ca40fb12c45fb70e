/*
 * Checks that a named mutex has one holder at a time, between processes and within one, and that
 * it becomes free on release or when its holder dies. Creating a mutex that is already held is not
 * an error: the object comes back without the lock and says so through held() and
 * alreadyExisted().
 */
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/Process.h"

#include "IpcTestSupport.h"

#include <csignal>

using namespace platform::ipc;
using ipctest::forkChild;
using ipctest::waitExit;

namespace {

class NamedMutexTest : public ipctest::RuntimeFolderTest {};

NamedMutex take(std::string_view name) {
  std::error_code ec;
  NamedMutex mutex = NamedMutex::create(name, ec);
  EXPECT_FALSE(ec) << name << ": " << ec.message();
  return mutex;
}

TEST_F(NamedMutexTest, SecondHolderIsToldItExistsUntilTheFirstProcessDies) {
  ipctest::Signal ready;
  pid_t first = forkChild([&] {
    std::error_code ec;
    NamedMutex mutex = NamedMutex::create("SCALE1", ec);
    ready.post(mutex.held() ? 'y' : 'n');
    ::pause();
    return 0;
  });
  ASSERT_EQ(ready.wait(), 'y');

  NamedMutex second = take("SCALE1");
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(second.alreadyExisted());

  ::kill(first, SIGKILL);
  ASSERT_EQ(waitExit(first), 128 + SIGKILL);
  // second is still alive here, but it did not get the mutex and so must not stand in the way.
  NamedMutex third = take("SCALE1");
  EXPECT_TRUE(third.held());
  EXPECT_FALSE(third.alreadyExisted());

  // Within one process too, and names are exact.
  EXPECT_TRUE(take("SCALE1").alreadyExisted());
  EXPECT_TRUE(take("scale1").held());
  third.release();
  EXPECT_TRUE(take("SCALE1").held());
}

TEST_F(NamedMutexTest, StartedProgramDoesNotKeepTheMutex) {
  NamedMutex guard = take("GUARD");
  ASSERT_TRUE(guard.held());
  std::error_code ec;
  ChildProcess child = ChildProcess::start("/usr/bin/sleep", {"30"}, "", ec);
  ASSERT_FALSE(ec);
  // sleep is still running at this point, so anything of the mutex it had inherited would make the
  // next take fail.
  guard.release();
  EXPECT_TRUE(take("GUARD").held());
  ::kill(child.pid(), SIGKILL);
  EXPECT_TRUE(child.wait(std::chrono::seconds(5)));
}

TEST_F(NamedMutexTest, HostileNamesStayInsideTheMutexFolder) {
  NamedMutex mutex = take("../../x");
  EXPECT_TRUE(mutex.held());
  EXPECT_FALSE(std::filesystem::exists(base_ / "x.lock"));
  EXPECT_FALSE(std::filesystem::exists(runtime() / "x.lock"));
  std::error_code ec;
  NamedMutex::create("", ec);
  EXPECT_EQ(ec, std::errc::invalid_argument);
}

}  // namespace
