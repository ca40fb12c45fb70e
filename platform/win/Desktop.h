#pragma once
// The desktop shared by the programs of this user: every top-level window of
// a process that runs a Desktop is registered in the per-user runtime folder
// (<runtime>/windows/w<pid>-<handle>: pid, handle, class name, title), and
// each such process listens on <runtime>/windows/p<pid>.sock for messages
// posted to its windows by the others. A receiving endpoint takes records
// only from processes of its own user (peer credentials), drops records of
// the wrong size or an unknown kind, and delivers only the messages the
// program accepts from other programs. Registrations of processes that are
// gone are ignored and removed.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/Backend.h"
#include "platform/win/Message.h"

namespace platform::win {

class Loop;
class Window;

struct DesktopWindow {
  int pid = 0;
  std::uint32_t handle = 0;
  std::string className;
  std::string title;
  bool ownProcess = false;
};

class Desktop : public WindowObserver {
 public:
  // Opens the endpoint and registers the top-level windows there are and
  // will be. Throws std::runtime_error when the runtime folder or the
  // endpoint cannot be made.
  explicit Desktop(Loop& loop);
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  // The desktop of this process, or nullptr.
  static Desktop* instance();

  // Messages other programs may post here, besides WM_COMMAND (its lParam
  // arrives as 0), WM_CLOSE and WM_SYSCOMMAND. Messages whose parameters
  // are pointers inside a program must never be accepted.
  void acceptFromOthers(unsigned msg) { accepted_.insert(msg); }

  // Every registered window of this user, stale registrations removed.
  std::vector<DesktopWindow> windows();
  std::optional<DesktopWindow> findByTitle(const std::string& title);
  std::optional<DesktopWindow> findByTitlePrefix(const std::string& prefix);
  std::vector<DesktopWindow> findByClass(const std::string& className);
  // Whether the window is still there.
  bool exists(const DesktopWindow& w);
  // Posts a message with two integer parameters; false when it could not be
  // handed to the window's program.
  bool post(const DesktopWindow& w, unsigned msg, WParam wParam = 0, LParam lParam = 0);
  // Restores the window from minimized, shows it and raises it.
  bool restoreAndRaise(const DesktopWindow& w);

  // WindowObserver
  void created(Window& w) override;
  void destroyed(Window& w) override;
  void changed(Window& w, Change c) override;

 private:
  class Endpoint;
  struct Connection {
    std::string data;
  };
  enum Kind : std::uint32_t { KindPost = 1, KindRaise = 2 };
  bool registers(const Window& w) const;
  void writeRegistration(const Window& w);
  std::string registrationPath(int pid, std::uint32_t handle) const;
  std::string socketPath(int pid) const;
  void removeProcess(int pid);
  bool send(const DesktopWindow& w, Kind kind, unsigned msg, WParam wParam, LParam lParam);
  void onListenReady();
  void onConnectionReady(int fd);
  void handleRecord(const std::string& data);
  void closeConnection(int fd);

  Loop& loop_;
  std::string folder_;
  int listenFd_ = -1;
  int listenWatch_ = 0;
  std::unique_ptr<Endpoint> endpoint_;
  std::map<int, std::pair<int, Connection>> connections_;  // fd -> watch id, data
  std::set<unsigned> accepted_;
  Desktop* previous_ = nullptr;
};

}  // namespace platform::win
