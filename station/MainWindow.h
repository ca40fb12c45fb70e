#pragma once
// CMainWindow: the weighing program's frame. It opens the station database,
// brings the workstation's devices to life and shows every scale's weight in
// the header, reads the station records of other workstations, logs the
// configured operator in, and shuts all of it down in order on WM_CLOSE.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dao/Database.h"
#include "platform/win/Window.h"
#include "station/StationRecordReader.h"

class CDevList;
class CHdrWindow;
class CMsgStatusBar;
class CSysLog;
class CTblData;

// Timers and messages of the main window.
namespace mainwnd {
inline constexpr unsigned kMailslotTimer = 701;  // 100 ms: the own mailslot
inline constexpr unsigned kPollTimer = 702;      // 100 ms: every device
inline constexpr unsigned kIntervalTimer = 600;  // + device index: periodic enquiry
inline constexpr unsigned kDelaySendTimer = 2600;  // + device id: held-back output
inline constexpr unsigned kDelaySendMs = 200;
inline constexpr int kStatusBarId = 1234;
inline constexpr int kMaxScales = 8;
// Rounds of held-back output a device gets at shut-down before it is deleted.
inline constexpr int kShutdownDelayRounds = 20;
}  // namespace mainwnd

namespace maincmd {
inline constexpr int PostLogin = 299;
inline constexpr int Exit = 301;
inline constexpr int NextScale = 302;
inline constexpr int InitDevices = 365;
}  // namespace maincmd

// System log events of the main window.
namespace mainevent {
inline constexpr int Start = 201;
inline constexpr int Exit = 202;
inline constexpr int AutoLogin = 207;
inline constexpr int TimeChanged = 219;
inline constexpr int DivisionIgnored = 10007;
}  // namespace mainevent

class CMainWindow : public platform::win::Window, private IStationRecordSink {
 public:
  CMainWindow();
  ~CMainWindow() override;

  // Creates the frame (which runs the whole creation) and shows it.
  bool CreateFrame(int showCommand);

  CHdrWindow* Header() const { return m_pHeader.get(); }
  CDevList* Devices() const { return m_pDevices.get(); }
  CMsgStatusBar* StatusBar() const { return m_pStatusBar.get(); }
  bool IsDatabaseOpen() const { return m_db.isOpen(); }
  // The program queued for the way out (a launcher kind, 0 none).
  void SetExitProgram(std::uint8_t kind, std::string arguments);

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnClose(platform::win::Message& m);
  platform::win::LResult OnDestroy(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnCommand(platform::win::Message& m);
  platform::win::LResult OnDelaySend(platform::win::Message& m);
  platform::win::LResult OnTimeChange(platform::win::Message& m);
  platform::win::LResult OnGetMinMaxInfo(platform::win::Message& m);

  void CreateStatusBar();
  void SetupDevices();
  void LoginAtStart();
  bool LogIn(const std::string& operatorId);
  void OnPostLogin();
  void OnInitDevices();
  void ReadScale(int index);
  void ReadMailslot();
  void NextScale();
  void LayOut();
  void FreeGlobalObjects();

  // IStationRecordSink
  void RemoteWeight(std::uint8_t slot, const CStationRecord& record) override;
  void RemoteNoData(std::uint8_t slot) override;
  void ZeroRequest(std::uint8_t device) override;
  void TranStored(std::uint8_t device, std::optional<double> tran) override;
  void TranNumber() override {}
  void TerminalDone(std::uint8_t device) override;
  void DeviceText(std::uint8_t device, const std::string& text) override;
  void AnswerPresence() override;
  void Log(int event, const std::string& text) override;

  platform::dao::Database m_db;
  std::unique_ptr<CSysLog> m_pSysLog;
  std::unique_ptr<CTblData> m_pOper, m_pProfile, m_pMem;
  bool m_bLoggedIn = false;
  std::unique_ptr<CMsgStatusBar> m_pStatusBar;
  std::unique_ptr<CHdrWindow> m_pHeader;
  std::unique_ptr<CDevList> m_pDevices;
  CStationRecordReader m_reader{*this};
  bool m_bKeptLogin = false, m_bAutoLogin = false;
  bool m_bMultiTrn = false;
  std::uint8_t m_byExitProgram = 0;
  std::string m_strExitArgs;
  bool m_bClosing = false;
};
