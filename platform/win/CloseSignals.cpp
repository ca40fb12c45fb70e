/*
 * Turns SIGTERM and SIGINT into WM_CLOSE by way of a non-blocking pipe. The loop watches the read
 * end for a hidden window, which empties the pipe and posts to the target. The write end sits in
 * g_writeFd, which also marks that an object is in charge: a second one made meanwhile stays
 * inactive.
 */
#include "platform/win/CloseSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/Loop.h"
#include "platform/win/Window.h"

namespace platform::win {

namespace {
int g_writeFd = -1;

void onSignal(int) {
  // The write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  if (g_writeFd >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_writeFd, &byte, 1);
  }
  errno = saved;
}

constexpr unsigned kSignalReady = WM_USER + 0x7F00;

// The hidden window that owns the pipe's watch.
class SignalWindow : public Window {
 public:
  SignalWindow(Handle target, int readFd) : target_(target), readFd_(readFd) {
    MessageMap<SignalWindow>(this).on(kSignalReady, &SignalWindow::onReady);
  }

 private:
  LResult onReady(Message&) {
    char buffer[64];
    // Signals that pile up before the loop gets here are drained together and give one WM_CLOSE.
    bool any = false;
    while (::read(readFd_, buffer, sizeof buffer) > 0) any = true;
    if (any) Loop::current().post(target_, WM_CLOSE);
    return 0;
  }
  Handle target_;
  int readFd_;
};
}  // namespace

struct CloseOnSignals::Impl {
  int fds[2] = {-1, -1};
  struct sigaction oldTerm {}, oldInt {};
  std::unique_ptr<SignalWindow> window;
  int watchId = -1;
};

CloseOnSignals::CloseOnSignals(Window& target) : impl_(std::make_unique<Impl>()) {
  if (g_writeFd >= 0 || ::pipe2(impl_->fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
  impl_->window = std::make_unique<SignalWindow>(target.handle(), impl_->fds[0]);
  if (!impl_->window->create("HalvikSignals", "", 0, Rect{}, nullptr)) {
    impl_->window.reset();
    return;
  }
  impl_->watchId = Loop::current().watch(impl_->fds[0], WATCH_READ, impl_->window->handle(), kSignalReady);
  // Set before the handlers go in, so that the first signal already finds the pipe.
  g_writeFd = impl_->fds[1];
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &impl_->oldTerm);
  ::sigaction(SIGINT, &sa, &impl_->oldInt);
}

CloseOnSignals::~CloseOnSignals() {
  // Without a window no handler was installed, so only opened descriptors need closing.
  if (!impl_->window) {
    for (int fd : impl_->fds)
      if (fd >= 0) ::close(fd);
    return;
  }
  ::sigaction(SIGTERM, &impl_->oldTerm, nullptr);
  ::sigaction(SIGINT, &impl_->oldInt, nullptr);
  g_writeFd = -1;
  if (Loop* loop = Loop::currentOrNull(); loop && impl_->watchId >= 0) loop->unwatch(impl_->watchId);
  impl_->window.reset();
  ::close(impl_->fds[0]);
  ::close(impl_->fds[1]);
}

bool CloseOnSignals::active() const { return impl_->window != nullptr; }

}  // namespace platform::win
