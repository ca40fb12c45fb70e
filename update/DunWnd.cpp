/*
 * Keeps a dial-up connection alive from timers and posted notices. Creation starts two one-shot
 * timers; the later one dials, and dialling starts the repeating check. A notice of the connected
 * state starts another one-shot timer, after which the local addresses are logged and the parent
 * is told that the network is there. A check that finds the line gone stops the checking and sets
 * the redial timer, which closes the circle. m_hRasConn holds the current connection, and
 * m_bDialling is true from a dial until the line is found lost.
 */
#include "update/DunWnd.h"

#include <chrono>
#include <thread>

#include "platform/comm/HostAddresses.h"
#include "platform/sys/Format.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"

namespace win = platform::win;
namespace net = platform::net;
using platform::sys::formatText;

namespace {

constexpr unsigned kCheckMs = 15000;
constexpr unsigned kLineUpMs = 4000;
constexpr unsigned kFirstDialMs = 2000;
constexpr unsigned kFirstCloseMs = 500;
constexpr unsigned kLostCloseMs = 2000;
// The longest texts passed to the dial; Cut shortens anything beyond, so the domain
// "EXAMPLECORPORATION" goes out as "EXAMPLECORPORAT".
constexpr std::size_t kNameChars = 256, kDomainChars = 15;
constexpr const char* kRemoteHostClass = "pcAnywhereHostWindow";

std::string Cut(const std::string& text, std::size_t size) { return text.substr(0, size); }

}  // namespace

// The numbers are the connection states of the Remote Access Service. They jump from 23 to 4096
// and 8192, so a switch serves here and not an array. The texts are literals and need no freeing.
const char* CDunWnd::StateText(int state) {
  switch (state) {
    case 0: return "Open Port";
    case 1: return "Port Opened";
    case 2: return "Connect Device";
    case 3: return "Device Connected";
    case 4: return "All devices connected";
    case 5: return "Authenticate";
    case 6: return "Auth Notify";
    case 7: return "Auth Retry";
    case 8: return "Auth Callback";
    case 9: return "Auth change password";
    case 10: return "Auth project";
    case 11: return "Auth link speed";
    case 12: return "Auth Ack";
    case 13: return "Re Auth";
    case 14: return "Authenticated";
    case 15: return "Prepare for callback";
    case 16: return "Wait for modem reset";
    case 17: return "Wait for modem callback";
    case 18: return "Projected";
    case 19: return "Start Auth";
    case 20: return "Callback complete";
    case 21: return "Logon network";
    case 22: return "Sub Entry connected";
    case 23: return "Sub Entry disconnected";
    case 4096: return "Interactive";
    case 4097: return "Retry Auth";
    case 4098: return "Callback set by caller";
    case 4099: return "Password expired";
    case 8192: return "Connected";
    case 8193: return "Disconnected";
    default: return "Unknown state";
  }
}

CDunWnd::CDunWnd(CLogCtrl* log, std::string entry, std::string user, std::string password, std::string domain,
                 int redialMinutes, platform::dao::Database* db, win::Window* parent)
    : m_pLog(log),
      m_strEntry(std::move(entry)),
      m_strUser(std::move(user)),
      m_strPassword(std::move(password)),
      m_strDomain(std::move(domain)),
      m_nRedialMinutes(redialMinutes == 0 ? kDefaultRedialMinutes : redialMinutes),
      m_pDb(db),
      m_pParent(parent) {
  // The handlers have to be registered before create, because WM_CREATE arrives while the window
  // is being created and OnCreate sets the first timers.
  win::MessageMap<CDunWnd>(this)
      .on(win::WM_CREATE, &CDunWnd::OnCreate)
      .on(win::WM_TIMER, &CDunWnd::OnTimer)
      .on(WM_DIALNOTICE, &CDunWnd::OnDialNotice);
  win::CreateParams params;
  params.title = "DUN Window";
  params.style = win::WS_CHILD;
  params.parent = parent;
  params.id = kId;
  create(params);
}

CDunWnd::~CDunWnd() {
  // Hanging up comes first, while the window and the members its log lines use still exist. It
  // does nothing when there is no connection.
  HangUp();
  destroy();
}

void CDunWnd::Log(const std::string& text, bool red) {
  if (m_pLog) m_pLog->AddLine(text, false, red, red ? CLogCtrl::kRed : 0);
}

// The old timer with the same id goes first, so setting one again restarts its full time. A
// failure is logged and returned, which LostConnection uses to announce a redial only if it will
// come.
bool CDunWnd::SetTimerLogged(unsigned id, unsigned ms, bool repeating, const char* failure) {
  killTimer(id);
  const bool set = repeating ? setTimer(id, ms) : setOneShotTimer(id, ms);
  if (!set) Log(failure);
  return set;
}

win::LResult CDunWnd::OnCreate(win::Message&) {
  // At 500 ms this fires ahead of the first dial at 2000 ms, so remote host windows are asked to
  // close before the line is used.
  SetTimerLogged(duntimer::CloseRemoteHost, kFirstCloseMs, false, "Error setting timer to close pcAnywhere");
  SetTimerLogged(duntimer::Redial, kFirstDialMs, false, "Error setting timer for redial");
  m_bDialling = false;
  return 0;
}

win::LResult CDunWnd::OnTimer(win::Message& m) {
  // Timers that fire during a hang-up are dropped, so no check or redial starts on a connection
  // that is being ended.
  if (m_bHangingUp) return 0;
  switch (static_cast<unsigned>(m.wParam)) {
    case duntimer::Check:
      CheckConnection();
      break;
    case duntimer::Redial:
      killTimer(duntimer::Redial);
      Dial();
      break;
    case duntimer::CloseRemoteHost:
      killTimer(duntimer::CloseRemoteHost);
      CloseRemoteHostWindows();
      break;
    case duntimer::LineUp:
      killTimer(duntimer::LineUp);
      LineUp();
      break;
    default:
      break;
  }
  return 0;
}

void CDunWnd::Dial() {
  // Handle and parameters start fresh on each dial, so nothing of the previous attempt is carried
  // into this one.
  m_hRasConn = 0;
  m_params = net::DialParams{};
  m_params.entry = Cut(m_strEntry, kNameChars);
  m_params.user = Cut(m_strUser, kNameChars);
  m_params.password = Cut(m_strPassword, kNameChars);
  m_params.domain = Cut(m_strDomain, kDomainChars);
  Log(formatText("DUN Client: [%s]  User name: [%s]  Password: [*****]  Domain: [%s]", m_params.entry, m_params.user,
                 m_params.domain),
      true);
  // Set before the dial and left set when the dial fails. The check timer starts in either case,
  // and a failed dial that left no handle is found 15 s later by CheckConnection, which arranges
  // the redial.
  m_bDialling = true;
  if (const int result = net::dial(m_params, handle(), WM_DIALNOTICE, m_hRasConn); result != 0)
    Log(formatText("RasDial Error [%x]", result));
  SetTimerLogged(duntimer::Check, kCheckMs, true, "Error setting timer for RAS checking");
}

// The dial-up service posts each state here, so the log is only ever
// written on the window's own thread.
win::LResult CDunWnd::OnDialNotice(win::Message& m) {
  const int state = static_cast<int>(m.wParam), error = static_cast<int>(m.lParam);
  // The parent is not told at once but 4 s later, through LineUp. Every other state is only
  // logged.
  if (state == net::dialstate::Connected)
    SetTimerLogged(duntimer::LineUp, kLineUpMs, false, "Error setting timer to open pcAnywhere");
  if (error == 0) {
    Log(StateText(state));
  } else {
    Log(formatText("Err: %d  %s", error, Cut(net::dialErrorText(error), 100)));
    Log(StateText(state));
  }
  return 0;
}

void CDunWnd::CheckConnection() {
  // Stays true while the line is up, so this passes over the time between a lost line and the next
  // dial only.
  if (!m_bDialling) return;
  if (m_hRasConn == 0) {
    Log("RasCheckTimer - m_hRasConn == NULL");
    LostConnection();
    return;
  }
  net::DialStatus status;
  // A status that cannot be read counts as a lost line, just like a reported disconnect: both hang
  // up and go on to the redial.
  if (const int result = net::connectionStatus(m_hRasConn, status); result != 0) {
    Log(formatText("RasGetConnectStatus error [%d]", result));
    net::hangUp(m_hRasConn);
    LostConnection();
    return;
  }
  if (status.state == net::dialstate::Disconnected) {
    Log("RasCheckTimer - RASCS_Disconnected");
    net::hangUp(m_hRasConn);
    LostConnection();
  }
}

void CDunWnd::LostConnection() {
  killTimer(duntimer::Check);
  killTimer(duntimer::LineUp);  // a line that went down before its addresses were told
  m_bDialling = false;
  // Minutes to milliseconds: the default of 10 gives 600000. The timer fires once, and the dial it
  // causes starts the checks again.
  if (SetTimerLogged(duntimer::Redial, static_cast<unsigned>(m_nRedialMinutes) * 60000u, false,
                     "Error setting timer for redial"))
    Log(formatText("Lost Connection - redial in %d minutes", m_nRedialMinutes));
  SetTimerLogged(duntimer::CloseRemoteHost, kLostCloseMs, false, "Error setting timer to close pcAnywhere");
}

void CDunWnd::LineUp() {
  std::string text;
  const std::string host = net::localHostName();
  if (!host.empty()) {
    // Addresses with a colon are IPv6 and are left out of the list, which is for the log only.
    for (const std::string& address : platform::comm::hostAddresses(host, 2000))
      if (address.find(':') == std::string::npos) text += address + "\r\n";
  }
  Log(text);
  // Posted after every successful dial, redials included, not just after the first.
  if (m_pParent) m_pParent->post(win::WM_COMMAND, updcmd::NetworkConnected);
}

void CDunWnd::CloseRemoteHostWindows() {
  win::Desktop* desktop = win::Desktop::instance();
  if (!desktop) return;
  // Only windows of this class with an empty title are asked to close; cutting the title to 40
  // characters does not change whether it is empty.
  for (const win::DesktopWindow& w : desktop->findByClass(kRemoteHostClass))
    if (w.title.substr(0, 40).empty()) desktop->post(w, win::WM_CLOSE);
}

void CDunWnd::Pause(unsigned ms) {
  // A test's manual clock moves on by the pause; real time sleeps.
  win::Loop* loop = win::Loop::currentOrNull();
  if (loop && loop->manualClock()) {
    if (auto* manual = dynamic_cast<win::ManualClock*>(&loop->clock())) manual->set(manual->now() + ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void CDunWnd::HangUp() {
  // Makes a second call harmless, such as the destructor's after item H has already hung up.
  if (m_hRasConn == 0) return;
  m_bHangingUp = true;
  Log("Hanging up from dial-up networking");
  if (const int result = net::hangUp(m_hRasConn); result != 0) Log(formatText("RasHangUp error [%x]", result));
  Pause(kHangUpPauseMs);
  net::DialStatus status;
  // Waits until the handle is reported invalid, which is the sign that the connection is gone; any
  // other result means waiting on. With the pause before the loop, 20 queries take at most 20
  // pauses, or 10 s, and the calling thread is held for that time.
  for (int query = 1; net::connectionStatus(m_hRasConn, status) != net::dialerror::InvalidHandle; ++query) {
    if (query >= kHangUpQueries) {
      Log("The connection did not end: given up");
      break;
    }
    Log("Waiting for hangup");
    Pause(kHangUpPauseMs);
  }
  // Cleared even when the wait was given up, so the connection counts as ended for later calls.
  m_hRasConn = 0;
  m_bHangingUp = false;
}
