#pragma once
// A watcher of one folder (not its subfolders) on a thread of its own: each
// change of a file or folder name, a size or a last-write time there calls
// `changed` on that thread (the caller posts a message to its window from
// it). The thread ends when the watcher is stopped or destroyed (which join
// it); a folder that cannot be watched ends it at once, silently.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform::sys {

class FolderWatcher {
 public:
  FolderWatcher() = default;
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Starts watching; false when the quit event cannot be made (nothing runs).
  bool start(const std::string& folder, std::function<void()> changed);
  // Tells the thread to end and joins it.
  void stop();
  bool running() const { return thread_.joinable(); }
  // Whether the thread is still waiting for changes (false once a folder
  // that cannot be watched made it end).
  bool watching() const { return watching_; }

 private:
  void run(std::string folder);
  std::thread thread_;
  std::function<void()> changed_;
  int quitFd_ = -1;
  std::atomic<bool> watching_{false};
};

}  // namespace platform::sys
