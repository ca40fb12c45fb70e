#pragma once
// The load-out (fill) controller of a weight indicator whose profile has
// FILL set: a state machine that sends the profile's fill commands one by
// one with their data, waits for the controller's status replies, and tells
// the transaction window that started the fill what happened through window
// commands 2001-2008.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/values/WtValue.h"
#include "platform/win/Message.h"
#include "weighing/devices/DevCommPort.h"

namespace platform::win {
class Window;
}

namespace fillcmd {
inline constexpr int Done = 2001;     // the reply text holds the learned pre-acts
inline constexpr int Paused = 2002;   // asks whether to abort
inline constexpr int Stopped = 2003;  // ended without completing
inline constexpr int Ready = 2004;
inline constexpr int DropPause = 2008;  // wait the pause time, then resume
}  // namespace fillcmd

namespace fillmsg {
inline constexpr int Confirm = 900, ConfirmHelp = 901;
inline constexpr int BadBin = 914, BadBinHelp = 915, BadDrops = 916, BadDropsHelp = 917, NoPreset = 918,
                     NoPresetHelp = 919, PresetFast = 920, PresetFastHelp = 921, PresetSlow = 922,
                     PresetSlowHelp = 923;
}  // namespace fillmsg

inline constexpr unsigned kFillReplyTimer = 711;
inline constexpr unsigned kFillReplyMs = 3000;

class CFillCtl : public IFillCtl {
 public:
  // The profile's values: FILLPSTM, FILL2SP, FILLAB, FILLDFT.
  struct Profile {
    std::int32_t lPauseTime = 30;
    bool bTwoSpeed = false;
    bool bGateB = true;
    bool bDftZero = false;
  };

  CFillCtl(IFillDevice& device, const Profile& profile);
  ~CFillCtl() override;
  CFillCtl(const CFillCtl&) = delete;
  CFillCtl& operator=(const CFillCtl&) = delete;

  // The fill's parameters, set by the transaction window before StartFill.
  std::uint8_t m_byBin = 1;
  std::uint8_t m_byNumDrops = 1;
  CWtValue m_preset{10000.0, WTU_POUND};
  CWtValue m_fastPreact{0.0, WTU_POUND};
  CWtValue m_slowPreact{0.0, WTU_POUND};
  bool m_bNetFill = false;

  // Checks the parameters (messages 914-923), asks 900 unless confirmed, and
  // starts the fill for `owner`; true when it started.
  bool StartFill(platform::win::Window* owner, bool confirmed);
  bool Pause();
  void Resume();
  void Abort();
  void OnReplyTimeout();

  // IFillCtl: the device's poll.
  int GetState() const override { return m_nState; }
  bool PollDue() const override { return m_nState != 0; }
  void NextStep() override;
  void OnModeChange(std::uint8_t mode) override;
  void OnStatus(const std::string& status, const std::uint8_t* message, int length) override;
  void OnZeroWeight() override;

  // Set whenever the state changes (and when the zero command goes out); the
  // main window's poll clears it when it shows the state.
  bool StateChanged() const { return m_bStateChanged; }
  void ClearStateChanged() { m_bStateChanged = false; }
  bool StoppedByOperator() const { return m_bStopped; }
  int RetryCount() const { return m_byRetries; }
  // Characters 2-10 (from 0) of the last FILLDONE message of a running
  // fill: the learned pre-acts.
  const std::string& ReplyText() const { return m_strReply; }
  const Profile& GetProfile() const { return m_profile; }

 private:
  class TimerWindow;
  void SetState(int state);
  void Send(std::string_view command, const std::string& data = {});
  void StartReplyTimer();
  void StopReplyTimer();
  void Post(int command);
  void EndFill();  // after the fourth error or time-out
  bool Retry();    // a waiting state back to its sending state; false when none
  void AfterDone();
  std::string WeightData(int first, const CWtValue& weight) const;

  IFillDevice& m_device;
  Profile m_profile;
  platform::win::Handle m_owner;
  std::unique_ptr<TimerWindow> m_pTimer;
  int m_nState = 0;
  int m_nLastState = 0;
  bool m_bStateChanged = false;
  bool m_bStopped = false;
  std::uint8_t m_byRetries = 0;
  std::string m_strReply;
};
