#pragma once
// CMainWindow: the weighing program's frame. It opens the station database,
// brings the workstation's devices to life and shows every scale's weight in
// the header, reads the station records of other workstations, logs the
// configured operator in, and shuts all of it down in order on WM_CLOSE.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/app/StationFrame.h"
#include "platform/win/Menu.h"
#include "station/Commands.h"
#include "station/StationRecordReader.h"

class CBadgeTranList;
class CDevCommPort;
class CDevList;
class CHdrWindow;
class CVideoCapture;
class CTblSet;

// Timers and messages of the main window.
namespace mainwnd {
inline constexpr unsigned kMailslotTimer = CStationFrame::kMailslotTimer;  // 100 ms: the own mailslot
inline constexpr unsigned kPollTimer = 702;      // 100 ms: every device
inline constexpr unsigned kIntervalTimer = 600;  // + device index: periodic enquiry
inline constexpr unsigned kDelaySendTimer = 2600;  // + device id: held-back output
inline constexpr unsigned kDelaySendMs = 200;
inline constexpr int kStatusBarId = CStationFrame::kStatusBarId;
inline constexpr int kMaxScales = 8;
// Rounds of held-back output a device gets at shut-down before it is deleted.
inline constexpr int kShutdownDelayRounds = 20;
}  // namespace mainwnd

// System log events of the main window.
namespace mainevent {
inline constexpr int Start = 201;
inline constexpr int Exit = 202;
inline constexpr int AutoLogin = 207;
inline constexpr int ResumedLogin = 239;
inline constexpr int TimeChanged = 219;
inline constexpr int DivisionIgnored = 10007;
inline constexpr int UnknownCommand = 10040;  // a command nobody provides was chosen
}  // namespace mainevent

class CMainWindow : public CStationFrame, private IStationRecordSink {
 public:
  CMainWindow();
  ~CMainWindow() override;

  // Creates the frame (which runs the whole creation) and shows it.
  bool CreateFrame(int showCommand);

  CHdrWindow* Header() const { return m_pHeader.get(); }
  // The camera, made at start when the configuration's capture mask is set.
  CVideoCapture* Camera() const { return m_pCamera.get(); }
  CDevList* Devices() const { return m_pDevices.get(); }
  CBadgeTranList* BadgeTrans() const { return m_pBadges.get(); }
  // The program queued for the way out (a launcher kind, 0 none).
  void SetExitProgram(std::uint8_t kind, std::string arguments);
  std::uint8_t ExitProgram() const { return m_byExitProgram; }
  const std::string& ExitArguments() const { return m_strExitArgs; }

  // ---- logins
  bool IsLoggedIn() const { return m_bLoggedIn; }
  // Logs the operator in (OPER row `operatorId`, its profile); the caller
  // then posts command 299. False when the operator or the profile is missing.
  bool LogIn(const std::string& operatorId);
  const std::string& OperatorId() const { return m_strOperId; }
  // The operator and profile records a login window fills (OPER, OPPROF);
  // the post-login start takes the operator from there when the login
  // happened in such a window.
  CTblData* OperRecord() const { return m_pOper.get(); }
  CTblData* ProfileRecord() const { return m_pProfile.get(); }
  const std::string& OperatorName() const { return m_strOperName; }

  // ---- views
  // The client area above the status bar; `belowHeader`: from 20% of its height.
  platform::win::Rect WorkArea(bool belowHeader) const;
  // The command whose view is open (0 none) and its first window.
  int CurrentViewCommand() const { return m_nViewCommand; }
  platform::win::Window* CurrentView() const;
  platform::win::Window* ReprintList() const { return m_reprint.window.get(); }
  platform::win::Window* VoidList() const { return m_void.window.get(); }
  // Closes every view (not the reprint and void lists).
  void DestroyViews();
  // A manual badge for the current scale's badge transaction (at most 18
  // characters); dropped when that scale has none.
  void ManualBadge(const std::string& text);
  // Whether a command has what it needs in this program (its view or
  // handler registered); the rights are not asked.
  bool IsCommandAvailable(int command) const;
  // Whether the logged-in operator may run the command now.
  bool IsCommandEnabled(int command) const;

  // ---- menu and panes
  platform::win::Menu* MenuBar() const { return m_pMenu.get(); }
  // Builds menu `menuNumber` of the current language from table MENU and
  // makes it the owner's menu bar; false (the menu stays) when there is none.
  bool LoadMenuIndirect(int menuNumber, platform::win::Window* owner);
  void UpdateMenuState();

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnClose(platform::win::Message& m);
  platform::win::LResult OnCommand(platform::win::Message& m);
  platform::win::LResult OnDelaySend(platform::win::Message& m);

  platform::win::LResult OnBdgAttend(platform::win::Message& m);
  platform::win::LResult OnSetFocus(platform::win::Message& m);
  platform::win::LResult OnOtherMessage(platform::win::Message& m);
  platform::win::LResult OnTimeQuery(platform::win::Message& m);
  void OnUpdateCommand(platform::win::Window::CommandState& state);

  void SetPanes();
  void CreateBuiltInMenu();
  void SetupDevices();
  void LoginAtStart();
  void OnPostLogin();
  void OnInitDevices();
  void RunCommand(int command);
  bool OpenView(int command, int table = -1);
  void OpenTranWindows(bool multi);
  void OpenList(int command);
  void CloseList(int command);
  void LogOut();
  void ForwardToTran(int command);
  void SendOn(int command);
  void Zero();
  void OpenReadMe();
  void NextLanguage();
  bool NotThere(int command);
  void BuildCalcSet();
  void ReadScale(int index);
  void ReadMailslot() override;
  void NextScale();
  void LayOut() override;
  void FreeGlobalObjects();
  void ReleaseCamera();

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

  std::string m_strOperId, m_strOperName;
  std::string m_strSessionMarker;
  std::unique_ptr<CBadgeTranList> m_pBadges;
  std::unique_ptr<CTblSet> m_pCalcSet;
  std::unique_ptr<platform::win::Menu> m_pMenu;
  platform::win::AcceleratorTable m_keys;
  // The open view (several windows for the transaction windows), the
  // command that opened it, and the reprint and void lists over it.
  std::vector<CMadeView> m_views;
  std::vector<std::uint8_t> m_viewScales;  // the scale of each transaction window
  int m_nViewCommand = 0;
  CMadeView m_reprint, m_void;
  platform::win::Handle m_hListFocus;
  std::unique_ptr<CHdrWindow> m_pHeader;
  std::unique_ptr<CVideoCapture> m_pCamera;
  std::unique_ptr<CDevList> m_pDevices;
  CStationRecordReader m_reader{*this};
  bool m_bKeptLogin = false, m_bAutoLogin = false;
  bool m_bMultiTrn = false;
  std::uint8_t m_byExitProgram = 0;
  std::string m_strExitArgs;
};
