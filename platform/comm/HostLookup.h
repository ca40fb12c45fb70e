#pragma once
// Host look-ups on a worker thread, shared by the sockets of this module: a
// slow resolver never holds up the thread that asked. Not for code above
// platform/ (it speaks socket addresses).
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::comm::detail {

struct Address {
  sockaddr_storage addr{};
  socklen_t len = 0;
};

// One look-up. The worker owns its half and may outlive the asker: it drops
// its result when nobody holds the look-up any more.
struct Lookup {
  std::thread worker;
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool ok = false;
  std::vector<Address> addresses;
  // Called on the worker, under the mutex, once the result is in; cleared
  // (under the mutex) by an asker that stops waiting, after which it is
  // never called.
  std::function<void()> notify;
};

// Starts looking up `host` (a name or an address text) for `port`;
// `passive` for a local address to bind to.
std::shared_ptr<Lookup> startLookup(const std::string& host, uint16_t port, bool passive,
                                    std::function<void()> notify = {});

// Waits until the deadline, calling idle (when set) every idleSliceMs.
// False when the look-up did not finish in time.
bool awaitLookup(Lookup& lookup, std::chrono::steady_clock::time_point deadline, const std::function<void()>& idle,
                 int idleSliceMs);

// Stops the notice, then joins a finished worker or hands an unfinished one
// to the module's stragglers (joined when the module ends).
void endLookup(Lookup& lookup);

// The numeric text of an address ("" when it has none).
std::string addressText(const Address& address);

// Whether `text` is an IPv4 or IPv6 address, which needs no look-up.
bool isIpAddress(const std::string& text);

// For tests: a function each worker calls with the host before it looks it
// up (to hold a look-up back); null for none.
void setLookupHook(void (*hook)(const std::string& host));

}  // namespace platform::comm::detail
