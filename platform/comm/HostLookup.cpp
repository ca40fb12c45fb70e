/*
 * Runs the system resolver on a worker thread for each look-up and passes the result back through
 * a shared Lookup, whose mutex guards both the result and the notice. The asker starts a look-up,
 * then either waits for it or is told through the notice, and ends it last. Ending it matters
 * because a std::thread destroyed while still joinable terminates the program. hostAddresses()
 * goes through the whole sequence in one call.
 */
#include "platform/comm/HostLookup.h"
#include "platform/comm/HostAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform::comm::detail {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<void (*)(const std::string&)> lookupHook{nullptr};

// Workers whose look-up outlived its asker: joined when the module ends, so
// no worker runs on in code that is being unloaded.
class Stragglers {
 public:
  ~Stragglers() {
    std::lock_guard lock(mutex_);
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  void add(std::thread t) {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(t));
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};
Stragglers stragglers;

}  // namespace

std::shared_ptr<Lookup> startLookup(const std::string& host, uint16_t port, bool passive,
                                    std::function<void()> notify) {
  auto lookup = std::make_shared<Lookup>();
  lookup->notify = std::move(notify);
  // The worker holds only a weak reference while the resolver runs, so an asker that gives up can
  // free the look-up at once; lock() below then gives null and the result is dropped.
  std::weak_ptr<Lookup> result = lookup;
  lookup->worker = std::thread([result, host, port, passive] {
    if (auto hook = lookupHook.load()) hook(host);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    std::vector<Address> addresses;
    const bool ok = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0;
    for (addrinfo* a = ok ? found : nullptr; a; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      Address one;
      std::memcpy(&one.addr, a->ai_addr, a->ai_addrlen);
      one.len = a->ai_addrlen;
      addresses.push_back(one);
    }
    if (found) ::freeaddrinfo(found);
    const auto lookup = result.lock();
    if (!lookup) return;  // nobody waits any more
    // Declared after the shared pointer, so the mutex is unlocked before that pointer can release
    // the last reference and destroy it.
    std::lock_guard lock(lookup->mutex);
    lookup->ok = ok && !addresses.empty();
    lookup->addresses = std::move(addresses);
    lookup->finished = true;
    lookup->done.notify_all();
    if (lookup->notify) lookup->notify();
  });
  return lookup;
}

bool awaitLookup(Lookup& lookup, Clock::time_point deadline, const std::function<void()>& idle, int idleSliceMs) {
  std::unique_lock lock(lookup.mutex);
  while (!lookup.finished) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A finished look-up counts even past the deadline, since the loop tests that first.
    if (left <= 0) return false;
    // With 120 ms left and a 50 ms slice the waits are about 50, 50 and 20 ms, with idle run after
    // each; without idle one wait may take the whole rest.
    const auto slice = idle ? std::min<long long>(left, idleSliceMs) : left;
    lookup.done.wait_for(lock, std::chrono::milliseconds(slice));
    if (!lookup.finished && idle) {
      lock.unlock();
      idle();
      lock.lock();
    }
  }
  return true;
}

void endLookup(Lookup& lookup) {
  bool finished;
  {
    std::lock_guard lock(lookup.mutex);
    lookup.notify = nullptr;
    finished = lookup.finished;
  }
  if (!lookup.worker.joinable()) return;
  // A finished worker has already let go of the mutex, so this join is short. Joining an
  // unfinished one would hold the asker up for as long as the resolver takes.
  if (finished) lookup.worker.join();
  else stragglers.add(std::move(lookup.worker));
}

std::string addressText(const Address& address) {
  char text[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address.addr), address.len, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0)
    return {};
  return text;
}

bool isIpAddress(const std::string& text) {
  unsigned char scratch[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, text.c_str(), scratch) == 1 || ::inet_pton(AF_INET6, text.c_str(), scratch) == 1;
}

void setLookupHook(void (*hook)(const std::string&)) { lookupHook.store(hook); }

}  // namespace platform::comm::detail

namespace platform::comm {

std::vector<std::string> hostAddresses(const std::string& host, int timeoutMs) {
  std::vector<std::string> out;
  std::shared_ptr<detail::Lookup> lookup = detail::startLookup(host, 0, false);
  if (detail::awaitLookup(*lookup, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), {}, 50)) {
    std::lock_guard lock(lookup->mutex);
    if (lookup->ok)
      for (const detail::Address& a : lookup->addresses) {
        char text[NI_MAXHOST];
        // A resolver may list an address more than once; the search keeps the first and the
        // resolver's order.
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a.addr), a.len, text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0 &&
            std::find(out.begin(), out.end(), text) == out.end())
          out.emplace_back(text);
      }
  }
  detail::endLookup(*lookup);
  return out;
}

}  // namespace platform::comm
