#pragma once
// Dial-up connections: entries of a phone book brought up and down on
// request, watched while they are up. This machine has no remote access
// service of its own, so an entry names the programs that bring its link up
// and down (a PPP peer, a VPN, a modem script), or says the link is always up.
//
// A dial runs on a worker thread; each state it passes is posted to a window
// of the caller's loop (wParam the state, lParam the error, 0 when none), so
// everything the caller does about it runs on its own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Message.h"

namespace platform::net {

// The states a dial passes, by the numbers of the remote access service.
namespace dialstate {
inline constexpr int OpenPort = 0;
inline constexpr int PortOpened = 1;
inline constexpr int ConnectDevice = 2;
inline constexpr int DeviceConnected = 3;
inline constexpr int AllDevicesConnected = 4;
inline constexpr int Authenticate = 5;
inline constexpr int Authenticated = 14;
inline constexpr int Connected = 0x2000;
inline constexpr int Disconnected = 0x2001;
}  // namespace dialstate

// Error numbers (those of the remote access service where it has one).
namespace dialerror {
inline constexpr int InvalidHandle = 6;       // the connection is gone
inline constexpr int CannotOpenPhoneBook = 621;
inline constexpr int CannotFindEntry = 623;
inline constexpr int DeviceError = 651;       // the up program failed
inline constexpr int Disconnected = 629;      // the link went down
inline constexpr int NoResponse = 638;        // the up program did not end in time
inline constexpr int CannotStart = 606;       // a program of the entry could not be started
}  // namespace dialerror

// The text of an error number ("Error %d" for one without a text).
std::string dialErrorText(int error);

struct PhoneBookEntry {
  std::string name;
  bool alwaysUp = false;
  std::vector<std::string> up;     // program and arguments; empty: nothing to run
  std::vector<std::string> down;
  std::vector<std::string> check;  // ends with 0 while the link is up; empty: up until hung up
};

// A phone book file:
//   [entry name]
//   up=/usr/bin/pon office
//   down=/usr/bin/poff office
//   check=/usr/local/bin/link-up office
//   always-up=1
// Arguments are separated by blanks; "..." keeps blanks inside one. No shell
// ever reads them. Lines starting with ';' or '#' are comments. False when
// the file cannot be read.
bool readPhoneBook(const std::string& path, std::vector<PhoneBookEntry>& entries);
// The phone book the default backend reads: HALVIK_PHONEBOOK when set, else
// /etc/halvik/phonebook.
std::string defaultPhoneBookPath();

struct DialParams {
  std::string entry;
  std::string phoneNumber;     // empty: the entry's own
  std::string callbackNumber;
  std::string user;
  std::string password;
  std::string domain;
};

using DialHandle = std::uint32_t;  // 0: none

struct DialStatus {
  int state = dialstate::OpenPort;
  int error = 0;
};

// What carries out the dials. The default one runs the entries of the
// phone book; tests put a scripted one in its place.
class DialBackend {
 public:
  using Notify = std::function<void(int state, int error)>;
  virtual ~DialBackend() = default;
  // Starts the dial; `notify` may be called on any thread, also after this
  // returns. 0 with the handle set, or an error number (the handle may
  // still be set: a connection that has failed is hung up all the same).
  virtual int dial(const DialParams& params, Notify notify, DialHandle& handle) = 0;
  // 0 with the status, or dialerror::InvalidHandle once the connection is gone.
  virtual int status(DialHandle handle, DialStatus& status) = 0;
  // Starts ending the connection; it is gone when status() says so.
  virtual int hangUp(DialHandle handle) = 0;
};

// Installs a backend (nullptr: the phone book's again).
void setDialBackend(std::shared_ptr<DialBackend> backend);

// Starts a dial whose states are posted to `window` as message `msg` through
// the loop of the calling thread.
int dial(const DialParams& params, win::Handle window, unsigned msg, DialHandle& handle);
int connectionStatus(DialHandle handle, DialStatus& status);
int hangUp(DialHandle handle);

// This computer's host name ("" when it has none).
std::string localHostName();

// A backend driven by a test: each dial reports the states scripted for it
// (or fails at once), and the test drops the line or breaks the status.
class ScriptedDialBackend : public DialBackend {
 public:
  struct Step {
    int state;
    int error = 0;
  };
  // The states the next dials report, one script per dial (the last one
  // repeats); by default a dial comes up at once.
  std::vector<std::vector<Step>> scripts{{{dialstate::OpenPort}, {dialstate::Connected}}};
  int dialResult = 0;        // a non-zero result fails the dial at once (no handle)
  int statusFailure = 0;     // a non-zero status() result while connected
  int hangUpResult = 0;
  int queriesUntilGone = 1;  // status() answers after a hang-up before the handle is gone

  int dial(const DialParams& params, Notify notify, DialHandle& handle) override;
  int status(DialHandle handle, DialStatus& status) override;
  int hangUp(DialHandle handle) override;

  // The line of the current connection goes down.
  void drop();
  // Reports one more state for the current connection.
  void report(int state, int error = 0);

  std::vector<DialParams> dials;  // every dial's parameters
  int hangUps = 0;
  DialHandle current() const { return current_; }

 private:
  Notify notify_;
  DialHandle next_ = 1, current_ = 0;
  DialStatus status_;
  bool hangingUp_ = false;
  int queriesLeft_ = 0;
};

}  // namespace platform::net
