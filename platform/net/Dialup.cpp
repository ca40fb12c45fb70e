/*
 * Brings phone-book entries up and down by running the programs they name. The free dial() wraps
 * the caller's window in a notifier and hands it to the current backend. The phone-book backend
 * reads the book afresh, files a Conn under a new handle and starts its worker, which runs the up
 * program, reports states, sleeps until the hang-up, runs the down program and marks itself gone.
 * A status query after that joins the worker and forgets the handle, so callers hang up and then
 * query until InvalidHandle. The scripted backend follows the same protocol without threads or
 * programs.
 */
#include "platform/net/Dialup.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/ipc/Process.h"
#include "platform/win/Loop.h"

namespace platform::net {

namespace {

using namespace std::chrono_literals;

constexpr auto kUpTimeLimit = 60s;
constexpr auto kDownTimeLimit = 30s;
// A check runs on the thread that calls status(), which can be held up for about this long.
constexpr auto kCheckTimeLimit = 5s;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Quotes group but are not kept, and `any` records that an argument has begun even when it is
// empty: `a "b c" ""` gives three arguments, a, b c and an empty one. An unclosed quote runs to
// the end of the text.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool inQuotes = false, any = false;
  for (char c : text) {
    if (c == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if (!inQuotes && (c == ' ' || c == '\t')) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

// Runs an entry's program; its exit code, or -1 when it could not be
// started, -2 when it ran past `limit` or `stop` asked it to end (then it is
// killed).
int RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
               const std::atomic<bool>* stop = nullptr) {
  // An entry without a program for this step counts as success.
  if (argv.empty()) return 0;
  std::error_code ec;
  ipc::ChildProcess child =
      ipc::ChildProcess::start(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()), "", ec);
  if (!child.started()) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && !(stop && stop->load())) {
    // Waiting in 50 ms slices lets `stop` and the limit be noticed soon. A death by signal gives
    // 128 plus its number, so signal 9 gives 137, which is non-zero and counts as failure.
    if (auto status = child.wait(50ms)) return status->exited ? status->code : 128 + status->signal;
  }
  child.killNow();
  child.wait(1000ms);
  return -2;
}

// The phone book's entries, each connection on a worker thread of its own.
class PhoneBookBackend : public DialBackend {
 public:
  ~PhoneBookBackend() override {
    std::map<DialHandle, std::shared_ptr<Conn>> all;
    {
      std::lock_guard lock(m_);
      // The map is emptied under the lock, but the joins below run without it, as a worker may
      // need up to the down program's limit to end.
      all.swap(conns_);
    }
    for (auto& [handle, conn] : all) {
      conn->Stop();
      if (conn->worker.joinable()) conn->worker.join();
    }
  }

  int dial(const DialParams& params, Notify notify, DialHandle& handle) override {
    handle = 0;
    std::vector<PhoneBookEntry> entries;
    if (!readPhoneBook(defaultPhoneBookPath(), entries)) return dialerror::CannotOpenPhoneBook;
    // With duplicate names the last entry wins. The pointer refers into the local vector, so the
    // entry is copied into the connection.
    const PhoneBookEntry* entry = nullptr;
    for (const PhoneBookEntry& e : entries)
      if (e.name == params.entry) entry = &e;
    if (entry == nullptr) return dialerror::CannotFindEntry;
    auto conn = std::make_shared<Conn>();
    conn->entry = *entry;
    conn->notify = std::move(notify);
    {
      std::lock_guard lock(m_);
      handle = next_++;
      conns_[handle] = conn;
    }
    // The worker holds its own reference, so the Conn outlives its removal from the map while
    // Run() is still going.
    conn->worker = std::thread([conn] { conn->Run(); });
    return 0;
  }

  int status(DialHandle handle, DialStatus& status) override {
    std::shared_ptr<Conn> conn = Find(handle);
    if (!conn) return dialerror::InvalidHandle;
    // `gone` is the last thing the worker sets, so the join below is short. Later queries no
    // longer find the handle.
    if (conn->gone) {
      {
        std::lock_guard lock(m_);
        conns_.erase(handle);
      }
      if (conn->worker.joinable()) conn->worker.join();
      return dialerror::InvalidHandle;
    }
    // A check that fails, cannot start or overruns its limit marks the link as down. The handle
    // stays valid until it is hung up.
    if (conn->state == dialstate::Connected && !conn->stop && !conn->entry.check.empty() &&
        RunProgram(conn->entry.check, kCheckTimeLimit) != 0) {
      conn->error = dialerror::Disconnected;
      conn->state = dialstate::Disconnected;
    }
    status.state = conn->state;
    status.error = conn->error;
    return 0;
  }

  int hangUp(DialHandle handle) override {
    std::shared_ptr<Conn> conn = Find(handle);
    if (!conn) return dialerror::InvalidHandle;
    // This does not wait: the down program runs on the worker, and status() tells when the
    // connection is gone.
    conn->Stop();
    return 0;
  }

 private:
  struct Conn {
    PhoneBookEntry entry;
    std::atomic<int> state{dialstate::OpenPort};
    std::atomic<int> error{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> gone{false};
    std::mutex m;
    std::condition_variable wake;
    Notify notify;  // cleared at the hang-up: nothing is told after it
    std::thread worker;

    void Stop() {
      {
        std::lock_guard lock(m);
        // Set under the mutex that Run() waits with, or the wake-up could fall between its test
        // and its sleep and be lost.
        stop = true;
        notify = nullptr;
      }
      wake.notify_all();
    }
    // The notifier runs with `m` held, so once Stop() returns no call is running or will follow.
    // For the same reason a notifier must not hang up its own connection directly: it would lock
    // `m` twice.
    void Tell(int s, int e) {
      state = s;
      std::lock_guard lock(m);
      if (notify) notify(s, e);
    }
    void Run() {
      Tell(dialstate::OpenPort, 0);
      Tell(dialstate::PortOpened, 0);
      Tell(dialstate::ConnectDevice, 0);
      // Passing `stop` lets a hang-up cut a slow up program short; the result is then -2 and the
      // failure report below is skipped.
      const int up = entry.alwaysUp ? 0 : RunProgram(entry.up, kUpTimeLimit, &stop);
      if (up == 0) {
        for (int s : {dialstate::DeviceConnected, dialstate::AllDevicesConnected, dialstate::Authenticate,
                      dialstate::Authenticated, dialstate::Connected})
          Tell(s, 0);
      } else if (!stop) {
        error = up == -1 ? dialerror::CannotStart : up == -2 ? dialerror::NoResponse : dialerror::DeviceError;
        Tell(dialstate::ConnectDevice, error);
        // Set without a notice: the window hears of the failure as ConnectDevice with an error,
        // and the Disconnected state shows through status().
        state = dialstate::Disconnected;
      }
      {
        // A failed dial waits here too, so its error can be queried until the caller hangs up.
        std::unique_lock lock(m);
        wake.wait(lock, [this] { return stop.load(); });
      }
      // Undoes only an up step that succeeded. `stop` is not passed, since it is already set and
      // would end the down program at once.
      if (!entry.alwaysUp && up == 0) RunProgram(entry.down, kDownTimeLimit);
      state = dialstate::Disconnected;
      gone = true;
    }
  };

  std::shared_ptr<Conn> Find(DialHandle handle) {
    std::lock_guard lock(m_);
    auto it = conns_.find(handle);
    return it == conns_.end() ? nullptr : it->second;
  }

  std::mutex m_;
  std::map<DialHandle, std::shared_ptr<Conn>> conns_;
  DialHandle next_ = 1;
};

std::mutex g_backendMutex;
std::shared_ptr<DialBackend> g_backend;

// Returns a shared reference, so a backend replaced during a call lives until that call ends.
std::shared_ptr<DialBackend> Backend() {
  std::lock_guard lock(g_backendMutex);
  if (!g_backend) g_backend = std::make_shared<PhoneBookBackend>();
  return g_backend;
}

}  // namespace

std::string dialErrorText(int error) {
  switch (error) {
    case dialerror::InvalidHandle: return "The connection handle is not valid.";
    case dialerror::CannotStart: return "A program of the phone-book entry could not be started.";
    case dialerror::CannotOpenPhoneBook: return "The phone book could not be opened.";
    case dialerror::CannotFindEntry: return "The phone-book entry was not found.";
    case dialerror::Disconnected: return "The connection was closed by the other side.";
    case dialerror::NoResponse: return "The link did not come up in time.";
    case dialerror::DeviceError: return "The link could not be brought up.";
    default: return "Error " + std::to_string(error);
  }
}

bool readPhoneBook(const std::string& path, std::vector<PhoneBookEntry>& entries) {
  std::ifstream in(path);
  if (!in.is_open()) return false;
  // Cleared only after the file has opened; on failure the caller's list is untouched.
  entries.clear();
  std::string line;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      entries.push_back(PhoneBookEntry{line.substr(1, line.size() - 2)});
      continue;
    }
    const std::size_t eq = line.find('=');
    // Settings before the first [entry] and lines without '=' are skipped. The first '=' splits,
    // so a value may hold more of them.
    if (entries.empty() || eq == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, eq)), value = Trimmed(line.substr(eq + 1));
    PhoneBookEntry& entry = entries.back();
    if (key == "up") entry.up = SplitArguments(value);
    else if (key == "down") entry.down = SplitArguments(value);
    else if (key == "check") entry.check = SplitArguments(value);
    else if (key == "always-up") entry.alwaysUp = value == "1" || value == "yes" || value == "true";
  }
  return true;
}

std::string defaultPhoneBookPath() {
  const char* set = std::getenv("HALVIK_PHONEBOOK");
  return set && *set ? set : "/etc/halvik/phonebook";
}

void setDialBackend(std::shared_ptr<DialBackend> backend) {
  std::lock_guard lock(g_backendMutex);
  g_backend = std::move(backend);
}

int dial(const DialParams& params, win::Handle window, unsigned msg, DialHandle& handle) {
  // Taken here because the notifier may run on a worker, where current() would not mean the
  // caller's loop. The loop must outlive the notifications.
  win::Loop* loop = &win::Loop::current();
  return Backend()->dial(
      params,
      [loop, window, msg](int state, int error) {
        loop->postFromOtherThread(window, msg, static_cast<win::WParam>(state), static_cast<win::LParam>(error));
      },
      handle);
}

int connectionStatus(DialHandle handle, DialStatus& status) { return Backend()->status(handle, status); }

int hangUp(DialHandle handle) { return Backend()->hangUp(handle); }

std::string localHostName() {
  // The last byte stays zero because the call is given one byte less, so a truncated name is still
  // terminated.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// ---- scripted

int ScriptedDialBackend::dial(const DialParams& params, Notify notify, DialHandle& handle) {
  dials.push_back(params);
  handle = 0;
  if (dialResult != 0) return dialResult;
  handle = current_ = next_++;
  notify_ = std::move(notify);
  hangingUp_ = false;
  status_ = DialStatus{};
  const std::size_t n = dials.size() - 1;
  // Refused dials count too, as `dials` grows first. With two scripts the third dial has n = 2 and
  // min(2, 1) picks the second again.
  const auto& script = scripts.empty() ? std::vector<Step>{} : scripts[std::min(n, scripts.size() - 1)];
  for (const Step& step : script) report(step.state, step.error);
  return 0;
}

void ScriptedDialBackend::report(int state, int error) {
  // Stored before the notifier runs, so a status query made from inside it sees the new state.
  status_.state = state;
  status_.error = error;
  if (notify_) notify_(state, error);
}

// Sends no notice; the loss is found by the next status query.
void ScriptedDialBackend::drop() {
  status_.state = dialstate::Disconnected;
  status_.error = dialerror::Disconnected;
}

int ScriptedDialBackend::status(DialHandle handle, DialStatus& status) {
  if (handle == 0 || handle != current_) return dialerror::InvalidHandle;
  // With queriesUntilGone at 1, the first query after a hang-up still answers (1 becomes 0) and
  // the second finds 0 and drops the handle.
  if (hangingUp_ && queriesLeft_-- <= 0) {
    current_ = 0;
    return dialerror::InvalidHandle;
  }
  if (statusFailure != 0 && !hangingUp_) return statusFailure;
  status = status_;
  return 0;
}

int ScriptedDialBackend::hangUp(DialHandle handle) {
  ++hangUps;
  if (handle == 0 || handle != current_) return dialerror::InvalidHandle;
  notify_ = nullptr;
  // A repeated hang-up does not restart the countdown. A non-zero hangUpResult is returned, yet
  // the connection ends all the same.
  if (!hangingUp_) queriesLeft_ = queriesUntilGone;
  hangingUp_ = true;
  status_.state = dialstate::Disconnected;
  return hangUpResult;
}

}  // namespace platform::net
