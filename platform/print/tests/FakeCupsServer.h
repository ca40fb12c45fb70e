#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A TCP socket listening on 127.0.0.1, on a port of the system's choosing.
// Left alone it accepts nothing: the kernel completes connections to it and
// no answer ever comes.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  // host:port, as $CUPS_SERVER takes it.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A print server on 127.0.0.1 that answers the two requests printer
// enumeration makes (the printer list and the default printer) from a fixed
// table, and takes print jobs for its queues, speaking IPP over HTTP through
// libcups' own server-side calls.
class FakeCupsServer {
 public:
  struct Queue {
    std::string name;
    std::string makeAndModel;
    std::string deviceUri;  // empty: the queue reports none
  };

  // A job as it arrived.
  struct Job {
    std::string queue;  // from the printer URI
    std::string name;
    std::string user;
    std::string format;
    std::string media;  // empty: none asked
    int copies = 0;     // 0: none asked
    std::string document;
  };

  FakeCupsServer(std::vector<Queue> queues, std::string defaultName);
  ~FakeCupsServer();
  FakeCupsServer(const FakeCupsServer&) = delete;
  FakeCupsServer& operator=(const FakeCupsServer&) = delete;

  std::string address() const { return listener_.address(); }
  std::vector<Job> jobs() const;

 private:
  void run();
  void serve();

  std::vector<Queue> queues_;
  std::string default_;
  LoopbackListener listener_;
  mutable std::mutex mutex_;
  std::vector<Job> jobs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
