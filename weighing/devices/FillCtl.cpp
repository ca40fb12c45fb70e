/*
 * Drives a load-out fill as a state machine that sends a command, waits for its answer and moves
 * on. StartFill, Resume and Abort only set a sending state; NextStep, called from the device's
 * poll, sends the command and starts the reply timer. OnStatus, OnModeChange and OnZeroWeight take
 * the answers and choose the next state, while time-outs and error statuses step back to send
 * again and share one retry counter. Results go to the window that started the fill as WM_COMMAND
 * notices. Enquiries to the device are switched off for the fill commands and on where readings
 * are needed.
 */
#include "weighing/devices/FillCtl.h"

#include <cstdio>

#include "common/core/Station.h"
#include "common/text/LangMsgBox.h"
#include "common/values/NumText.h"
#include "common/values/UnitSettings.h"
#include "platform/win/Window.h"

namespace win = platform::win;

// The reply timer lives in a hidden window of the controller's own, so that
// the fill's time-out keeps working whatever becomes of the window that
// started it.
class CFillCtl::TimerWindow : public win::Window {
 public:
  explicit TimerWindow(CFillCtl& fill) : m_fill(fill) {
    win::MessageMap<TimerWindow>(this).on(win::WM_TIMER, &TimerWindow::OnTimer);
  }

 private:
  win::LResult OnTimer(win::Message& m) {
    if (m.wParam == kFillReplyTimer) m_fill.OnReplyTimeout();
    return 0;
  }
  CFillCtl& m_fill;
};

namespace {

// The states of the fill.
enum : int {
  // A sending state has its waiting state one number higher, and NextStep and Retry count on that.
  // The waits 2, 6, 8, 10, 12 and 16 have no name and appear as plain numbers below.
  Idle = 0,
  SendReset = 1,
  SendSpeed = 3,
  WaitSpeed = 4,
  SendGate = 5,
  SendFastPreact = 7,
  SendDrops = 9,
  SendPreset = 11,
  SendSlowPreact = 13,
  WaitSlowPreact = 14,
  SendPause = 15,
  SendNet = 17,
  WaitNet = 18,
  SendStart = 19,
  WaitStart = 20,
  SendStop = 21,
  WaitStop = 22,
  Running = 23,
  Filling = 24,
  SendGross = 25,
  WaitGross = 26,
  SendPauseCmd = 27,
  WaitPauseCmd = 28,
  Paused = 29,
  Complete = 30,
  ControllerReady = 31,
  Discharging = 35,
  SendZero = 36,
  WaitZero = 37,
  ZeroComplete = 38,
  DropPause = 39,
};

constexpr std::uint8_t kModeGross = 0, kModeNet = 2;

// Whether a started fill is running: only then do the controller's running,
// discharging and drop statuses act.
bool IsRunning(int state) {
  // Paused and DropPause are left out, so a late running, discharging or drop status cannot move a
  // fill that is being held.
  return state == WaitStart || state == Running || state == Filling || state == ControllerReady ||
         state == Discharging;
}

}  // namespace

CFillCtl::CFillCtl(IFillDevice& device, const Profile& profile) : m_device(device), m_profile(profile) {}

// Defined here, where TimerWindow is a complete type, because the unique_ptr member has to delete
// it.
CFillCtl::~CFillCtl() = default;

void CFillCtl::SetState(int state) {
  m_nState = state;
  // Setting the state already held raises no flag; once raised, the flag stays up until
  // ClearStateChanged.
  if (m_nState != m_nLastState) {
    m_nLastState = m_nState;
    m_bStateChanged = true;
  }
}

void CFillCtl::StartReplyTimer() {
  // The window is made on first use and kept for later commands. If it cannot be created, the fill
  // goes on without a time-out.
  if (!m_pTimer) {
    m_pTimer = std::make_unique<TimerWindow>(*this);
    if (!m_pTimer->create("FillTimer", {}, 0, win::Rect{}, nullptr)) {
      m_pTimer.reset();
      return;
    }
  }
  m_pTimer->setTimer(kFillReplyTimer, kFillReplyMs);
}

void CFillCtl::StopReplyTimer() {
  if (m_pTimer) m_pTimer->killTimer(kFillReplyTimer);
}

void CFillCtl::Post(int command) {
  // Notices for a window that has gone are dropped.
  if (win::Window* owner = win::Window::fromHandle(m_owner)) owner->post(win::WM_COMMAND, command, 0);
}

void CFillCtl::Send(std::string_view command, const std::string& data) {
  m_device.SendCmd(command, data.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(data.data()),
                   static_cast<int>(data.size()));
}

// "%02d%6.*f\r": the bin (or 1) and a weight in the storage unit with its
// decimals, written without regard to the process locale.
std::string CFillCtl::WeightData(int first, const CWtValue& weight) const {
  const int unit = UnitSettings().GetStorageUnit();
  char number[8];
  std::snprintf(number, sizeof number, "%02d", first);
  std::string value = FormatFixed(weight.GetAs(unit), UnitSettings().GetDecimals(unit));
  // Bin 3 with a weight of 500 and no decimals gives "03   500\r": the weight is padded on the
  // left to six characters, and a longer one is not cut.
  if (value.size() < 6) value.insert(0, 6 - value.size(), ' ');
  return number + value + "\r";
}

bool CFillCtl::StartFill(win::Window* owner, bool confirmed) {
  m_owner = owner ? owner->handle() : win::Handle{};
  auto refuse = [owner](int text, int help, const CLangMsgBox::Args& args = {}) {
    CLangMsgBox box(text, args);
    box.SetHelpLine(help);
    box.Show(owner, msgbox::IconExclamation);
    return false;
  };
  // The first check that fails refuses the fill with its own message, before the state changes.
  if (m_byBin < 1 || m_byBin > 16) return refuse(fillmsg::BadBin, fillmsg::BadBinHelp, {int{m_byBin}});
  if (m_byNumDrops < 1 || m_byNumDrops > 10)
    return refuse(fillmsg::BadDrops, fillmsg::BadDropsHelp, {int{m_byNumDrops}});
  if (m_preset.GetValue() == 0.0) return refuse(fillmsg::NoPreset, fillmsg::NoPresetHelp);
  // The preset is converted to the pre-act's own unit and must be strictly greater, so 500 against
  // a pre-act of 500 is refused.
  if (!(m_preset.GetAs(m_fastPreact.GetUnit()) > m_fastPreact.GetValue()))
    return refuse(fillmsg::PresetFast, fillmsg::PresetFastHelp);
  if (!(m_preset.GetAs(m_slowPreact.GetUnit()) > m_slowPreact.GetValue()))
    return refuse(fillmsg::PresetSlow, fillmsg::PresetSlowHelp);
  if (!confirmed) {
    CLangMsgBox box(fillmsg::Confirm);
    box.SetHelpLine(fillmsg::ConfirmHelp);
    if (box.Show(owner, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes) return false;
  }
  m_byRetries = 0;
  // The zeroing path leaves enquiries as they are, because OnZeroWeight must hear of a zero
  // reading before the reset may go out; it switches them off then.
  if (m_profile.bDftZero) {
    SetState(SendZero);
  } else {
    m_device.SetEnqAllowed(false);
    SetState(SendReset);
  }
  m_bStopped = false;
  return true;
}

void CFillCtl::NextStep() {
  auto sendThenWait = [this](std::string_view command, const std::string& data = {}) {
    Send(command, data);
    SetState(m_nState + 1);
    StartReplyTimer();
  };
  switch (m_nState) {
    case SendReset: sendThenWait("FILLRST"); break;
    case SendSpeed: sendThenWait("FILLSPD", m_profile.bTwoSpeed ? "2\r" : "1\r"); break;
    case SendGate: sendThenWait("FILLGATE", m_profile.bGateB ? "2\r" : "1\r"); break;
    case SendFastPreact: sendThenWait("FILLFPRC", WeightData(1, m_fastPreact)); break;
    case SendDrops: sendThenWait("FILLDROP", std::to_string(m_byNumDrops) + "\r"); break;
    case SendPreset: sendThenWait("FILLPRST", WeightData(m_byBin, m_preset)); break;
    case SendSlowPreact: sendThenWait("FILLSPRC", WeightData(m_byBin, m_slowPreact)); break;
    case SendPause: {
      char data[16];
      std::snprintf(data, sizeof data, "%02d\r", static_cast<int>(m_profile.lPauseTime));
      sendThenWait("FILLPST", data);
      break;
    }
    case SendNet:
      // The answer awaited here is net mode reported to OnModeChange, not a FILLDONE, so enquiries
      // must be allowed.
      Send("NET");
      m_device.SetEnqAllowed(true);
      SetState(WaitNet);
      StartReplyTimer();
      break;
    case SendStart: sendThenWait("FILLSTRT"); break;
    case SendStop: sendThenWait("FILLSTOP"); break;
    case SendGross:
      Send("GRS");
      m_device.ForceLastMode(4);  // the next weight string reports a change of mode
      m_device.SetEnqAllowed(true);
      SetState(WaitGross);
      StartReplyTimer();
      break;
    case SendPauseCmd: sendThenWait("FILLPS"); break;
    case SendZero:
      Send("ZRO");
      m_bStateChanged = true;
      SetState(WaitZero);
      StartReplyTimer();
      break;
    default: break;  // waiting, running or at rest
  }
}

// Moves from a finished step to the next sending state. With two speeds the steps run 1, 3, 5, 7,
// 9, 11, 13; with one speed, 4 leads straight to 9, leaving out the gate and the fast pre-act.
void CFillCtl::AfterDone() {
  switch (m_nState) {
    case 2: SetState(SendSpeed); break;
    case WaitSpeed: SetState(m_profile.bTwoSpeed ? SendGate : SendDrops); break;
    case 6: SetState(SendFastPreact); break;
    case 8: SetState(SendDrops); break;
    case 10: SetState(SendPreset); break;
    case 12: SetState(SendSlowPreact); break;
    case WaitSlowPreact:
      // Pause and net are optional steps: the first that applies is taken, otherwise the fill
      // starts.
      SetState(m_device.IsCmd("FILLPST") ? SendPause : m_bNetFill ? SendNet : SendStart);
      break;
    case 16: SetState(m_bNetFill ? SendNet : SendStart); break;
    case WaitStart:
      m_device.SetEnqAllowed(true);
      SetState(Running);
      break;
    case WaitStop:
      // A net fill is put back to gross first, and OnModeChange then posts the Stopped notice.
      if (m_bNetFill) {
        SetState(SendGross);
      } else {
        SetState(Idle);
        m_device.SetEnqAllowed(true);
        Post(fillcmd::Stopped);
      }
      break;
    case Running:  // finished before a running status was seen: done all the same
    case Filling:
    case Discharging:
      if (m_bNetFill && m_device.IsCmd("GRS")) {
        SetState(SendGross);
      } else {
        SetState(m_profile.bDftZero ? ZeroComplete : Complete);
        Post(fillcmd::Done);
      }
      break;
    case WaitPauseCmd:
      Post(fillcmd::Paused);
      m_device.SetEnqAllowed(true);
      SetState(Paused);
      break;
    default: break;
  }
}

void CFillCtl::OnStatus(const std::string& status, const std::uint8_t* message, int length) {
  if (status == "FILLDONE") {
    StopReplyTimer();
    m_byRetries = 0;
    if (m_nState == Running || m_nState == Filling || m_nState == Discharging) {
      // Characters 2-10 (counted from 0, after the reply's two-byte name):
      // the learned pre-acts, fast in four characters, slow in five.
      m_strReply.clear();
      for (int i = 2; i < length && i <= 10; ++i) m_strReply += static_cast<char>(message[i]);
    }
    AfterDone();
    return;
  }
  if (status == "FILLRUN" || status == "FILLDPG") {
    if (IsRunning(m_nState)) SetState(status == "FILLRUN" ? Filling : Discharging);
    return;
  }
  if (status == "FILLRDY") {
    if (m_nState == Filling) {
      Post(fillcmd::Ready);
      SetState(ControllerReady);
    }
    return;
  }
  if (status == "FILLIDLE") {
    // While the switch back to gross is pending, going idle would lose the final Done or Stopped
    // notice.
    if (m_nState != WaitGross) SetState(Idle);
    return;
  }
  if (status == "FILLDRP") {
    if (IsRunning(m_nState)) {
      // DropPause is not a running state, so a repeated FILLDRP posts no second notice.
      SetState(DropPause);
      Post(fillcmd::DropPause);
      m_device.SetEnqAllowed(true);
    }
    return;
  }
  // An error status: the command is sent again, four times at the most.
  if (++m_byRetries >= 4) {
    EndFill();
    return;
  }
  Retry();
}

void CFillCtl::EndFill() {
  StopReplyTimer();
  SetState(Idle);
  m_device.SetEnqAllowed(true);
  Post(fillcmd::Stopped);
}

// One state back makes the next NextStep send the same command again, such as 8 to 7 for the fast
// pre-act. Any state not listed stays as it is.
bool CFillCtl::Retry() {
  switch (m_nState) {
    case 2: case 4: case 6: case 8: case 10: case 12: case 14: case 16: case 20: case 22: case 28:
      SetState(m_nState - 1);
      return true;
    default:
      return false;
  }
}

void CFillCtl::OnReplyTimeout() {
  StopReplyTimer();
  if (++m_byRetries >= 4) {
    EndFill();
    return;
  }
  // Retry does not list WaitZero, so the zero command is repeated from here, after a time-out
  // only.
  if (m_nState == WaitZero) SetState(SendZero);
  else Retry();
}

void CFillCtl::OnModeChange(std::uint8_t mode) {
  if (m_nState == WaitNet && mode == kModeNet) {
    StopReplyTimer();
    m_byRetries = 0;
    // Enquiries were needed only to see net mode arrive; they go off again before the start
    // command.
    m_device.SetEnqAllowed(false);
    SetState(SendStart);
  } else if (m_nState == WaitGross && mode == kModeGross) {
    StopReplyTimer();
    m_byRetries = 0;
    SetState(m_profile.bDftZero ? ZeroComplete : Complete);
    // Aborted and finished net fills both end through this switch to gross; m_bStopped, set by
    // Abort, tells them apart.
    Post(m_bStopped ? fillcmd::Stopped : fillcmd::Done);
  }
}

void CFillCtl::OnZeroWeight() {
  if (m_nState != WaitZero) return;
  StopReplyTimer();
  m_device.SetEnqAllowed(false);
  SetState(SendReset);
}

// Only a filling or discharging controller is asked to pause, and FILLPS goes out at once instead
// of waiting for NextStep. From any other state the fill drops to Idle without a notice, and false
// tells the caller so.
bool CFillCtl::Pause() {
  StopReplyTimer();
  if (m_nState == Filling || m_nState == Discharging) {
    m_device.SetEnqAllowed(false);
    Send("FILLPS");
    SetState(WaitPauseCmd);
    StartReplyTimer();
    return true;
  }
  SetState(Idle);
  m_device.SetEnqAllowed(true);
  return false;
}

// Goes back in at the start command, so the bin's preset and the pre-acts are not sent again.
void CFillCtl::Resume() {
  m_device.SetEnqAllowed(false);
  SetState(SendStart);
}

// The stop command goes out at the next NextStep. Stopped is posted only when the stop sequence
// has ended or the retries have run out.
void CFillCtl::Abort() {
  m_device.SetEnqAllowed(false);
  m_bStopped = true;
  SetState(SendStop);
}
