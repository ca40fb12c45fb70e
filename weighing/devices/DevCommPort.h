#pragma once
// CDevCommPort: one local weighing device (weight indicator, badge reader or
// terminal, scoreboard) with its channel (serial line, TCP, DDE or none), its
// named commands and status patterns, the cutting of its weight strings and
// the judging of every new weight.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/values/WtValue.h"
#include "weighing/devices/DevSocket.h"

class CTblData;
class CTblSet;
class CCommPort;
class CDdeDll;
class CVideoCapture;
class CDevCommPort;

// Device state bytes.
namespace devstat {
inline constexpr std::uint8_t Motion = 1, CenterZero = 2, BelowZero = 4, OverCap = 8, NoData = 16;
}
namespace wtstate {
inline constexpr std::uint8_t Idle = 0, Arrived = 1, Still = 2, InProcess = 3, Done = 4, Unloaded = 5, BadgeError = 6;
}
namespace devcmd {
inline constexpr unsigned ID_TRAN_WEIGH = 300;       // posted when a still weight starts a transaction
inline constexpr unsigned WM_DELAYSEND = 0x0400 + 376;  // wParam the device id
}
namespace devevent {
inline constexpr int WeightLog = 360;       // vehicle left, with a first still weight
inline constexpr int WeightLogNoStill = 361;
inline constexpr int ConnectionLost = 362;  // a TCP device's connection failed or closed
inline constexpr int Connected = 363;       // and came back
inline constexpr int BadScoreboardFormat = 10001;  // a display format that is no number's: sent as text
}

// What a device needs of the main window that owns it.
class IDevOwner {
 public:
  virtual ~IDevOwner() = default;
  virtual CDevCommPort* FindDeviceById(int id) = 0;
  // Posts WM_COMMAND `command` to the main window (300 for a still weight).
  virtual void PostOwnerCommand(unsigned command) = 0;
  // Posts WM_USER+376 with the device id (a delayed send is due in 200 ms).
  virtual void PostDelaySend(int deviceId) = 0;
  virtual CDdeDll* GetDdeDll() = 0;        // null when ZARAR is not in use
  virtual CVideoCapture* GetCamera() = 0;  // null when the station has no camera
  virtual std::string GetDataFolder() = 0;  // the default data folder, with a trailing '/'
  // A channel's state changed (a connection lost or back): for the status bar.
  virtual void ShowDeviceStatus(CDevCommPort& device, const std::string& text) = 0;
  // Whether `scale` is the scale selected in the header display; a
  // scoreboard shared by several scales follows that one only.
  virtual bool IsSelectedScale(const CDevCommPort& scale) = 0;
};

// The badge transaction that serves a device (built elsewhere).
class IBadgeTran {
 public:
  virtual ~IBadgeTran() = default;
  virtual void BadgeRcvd(int deviceId, CDevCommPort* reader, const std::string& text) = 0;
  virtual void InputRcvd(const std::string& text, bool second) = 0;
  virtual void RestartSequence() = 0;
  virtual void Swipe() = 0;
  virtual void LogRunaway() = 0;
  virtual void Idle() = 0;
};

// The fill controller of a device (built elsewhere).
class IFillCtl {
 public:
  virtual ~IFillCtl() = default;
  virtual int GetState() const = 0;
  virtual bool PollDue() const = 0;  // takes its next step on a poll without data
  virtual void NextStep() = 0;
  virtual void OnModeChange(std::uint8_t mode) = 0;
  virtual void OnStatus(const std::string& status, const std::uint8_t* message, int length) = 0;
  virtual void OnZeroWeight() = 0;
};

// What a fill controller needs of its device (CDevCommPort, or a test's).
class CFillCtl;

// Whether a display format (SBFMT, TERMESTR) has exactly one conversion, for
// one double (%f, %e or %g), "%%" aside.
bool IsOneNumberFormat(std::string_view format);

class IFillDevice {
 public:
  virtual ~IFillDevice() = default;
  virtual bool SendCmd(std::string_view name, const std::uint8_t* data = nullptr, int dataLen = 0) = 0;
  virtual bool IsCmd(std::string_view name) const = 0;
  // Stops or resumes the device's interval enquiries.
  virtual void SetEnqAllowed(bool allowed) = 0;
  // The mode the next weight string is compared with.
  virtual void ForceLastMode(std::uint8_t mode) = 0;
};

class CDevCommPort : public CDevSocketOwner, public IFillDevice {
 public:
  static constexpr int kMsgSize = 250;
  static constexpr int kSockBufSize = 8192;
  static constexpr int kMaxCmdBytes = 201, kMaxPatternBytes = 15, kMaxEnqBytes = 50, kMaxStopBytes = 10;
  static constexpr std::size_t kMaxDelayed = 1024;
  static constexpr int kMaxSendBytes = 255;
  // Room for a scoreboard command's bytes (a longer command is not used).
  static constexpr int kSbCmdRoom = 200, kSbChargeRoom = 100;

  // Builds the device from its DEV row and DEVPROF profile and opens its
  // channel. `owner` may be null (a device on its own, in tests).
  CDevCommPort(std::uint8_t id, std::uint8_t type, std::uint8_t commType, const CTblData& dev, const CTblData& prof,
               IDevOwner* owner);
  ~CDevCommPort() override;
  CDevCommPort(const CDevCommPort&) = delete;
  CDevCommPort& operator=(const CDevCommPort&) = delete;

  // ---- set-up by the main window
  void SetStatusChars(std::uint8_t mpos, std::string_view mchr, std::uint8_t zpos, std::string_view zchr,
                      std::uint8_t bpos, std::string_view bchr, std::uint8_t opos, std::string_view ochr);
  void SetUnitChar(int unit, std::uint8_t pos, std::string_view chr);
  void SetModeChars(std::uint8_t gpos, std::string_view gchr, std::uint8_t tpos, std::string_view tchr,
                    std::uint8_t npos, std::string_view nchr);
  void LoadCmdTable(const CTblData& rec, const char* const* names, int count);
  void LoadStatusTable(const CTblData& rec, const char* const* names, int count);
  void AddChildDevNode(CDevCommPort* child);
  void RemoveChildDevNode(CDevCommPort* child);
  // Leaves its parent's children and lets go of its own children, so that
  // neither side keeps a pointer to the other once one of them is destroyed
  // (a child linked under several parents is taken out of the others' by
  // their RemoveChildDevNode).
  void DetachFromRelatives();
  void SetBadgeTran(IBadgeTran* tran) { m_pBadgeTran = tran; }
  void SetFillCtl(IFillCtl* fill) { m_pFill = fill; }
  // The fill controller the device made for a profile with FILL (null without).
  CFillCtl* GetFillCtl() const { return m_pOwnFill.get(); }
  // The fields the main window copies from the rows.
  std::uint8_t m_byProfType = 0, m_byRelDev = 0, m_byAttend = 0, m_byDir = 0, m_byDde = 0;
  std::uint8_t m_byHdrIndex = 255;
  std::uint8_t m_byConvert = 0;
  std::int32_t m_nMask = 0, m_nShift = 0;
  std::int32_t m_nSbTmMin = 100, m_nSbTmAlw = 300, m_nBtmExit = 15000;
  bool m_bSndBdg = false;
  std::string m_strSndBdgWav[4];
  std::uint8_t m_bySndBdgCnt[4] = {};

  // ---- identity
  std::uint8_t GetId() const { return m_byId; }
  std::uint8_t GetType() const { return m_byType; }
  std::uint8_t GetCommType() const { return m_byCommType; }
  bool HasChannel() const;
  bool IsDemand() const { return m_bDmd; }
  std::int32_t GetInterval() const { return m_nIntv; }
  // Whether the main window runs the interval timer 600 + index for the
  // device: DMD set, and never for a device without a channel kind (3).
  bool WantsIntervalTimer() const { return m_bDmd && m_byCommType != 3; }

  // ---- the profile's and row's roles, for the transaction, badge and shell code
  bool IsBadgeIndicator() const { return m_bBdgInd; }   // BDGIND
  bool IsBadgeInProcess() const { return m_bBdgProc; }  // BDGPROC
  bool IsTrafficLight() const { return m_bTrf; }        // TRF
  bool IsPrinterPickUp() const { return m_bPrtPu; }     // PRTPU
  bool PrintsTickets() const { return m_bPrtTkt; }      // PRTTKT
  bool PrintsInbound() const { return m_bPrtInb; }      // PRTINB
  bool IsTerminal() const { return m_bTermInd; }        // TERMIND
  std::uint8_t GetTermType() const { return m_byTermTyp; }  // TERMTYP
  const CWtValue& GetCapacity() const { return m_wtCap; }    // CAP in CAPUNT
  std::uint8_t GetLogWt() const { return m_byLogWt; }        // LOGWT
  bool IsFill() const { return m_bFill; }                    // FILL
  const std::string& GetDdeTopic() const { return m_strDdeTopic; }  // DDETOPIC
  CDevCommPort* GetParent() const { return m_pParent; }
  const std::vector<CDevCommPort*>& GetChildren() const { return m_children; }
  // Whether `child` belongs under the device with id `parentId` by its RELDEV.
  static bool IsChildOf(std::uint8_t relDev, std::uint8_t parentId);

  // ---- commands
  bool SendCmd(std::string_view name, const std::uint8_t* data = nullptr, int dataLen = 0) override;
  bool IsCmd(std::string_view name) const override;
  void SetEnqAllowed(bool allowed) override { m_bEnqAllowed = allowed; }
  void ForceLastMode(std::uint8_t mode) override { m_byLastMode = mode; }
  int GetCmdValue(std::string_view name) const;
  int GetCmd(std::string_view name, std::uint8_t* buffer, int capacity) const;
  // The command's text as the profile stores it (not decoded); empty when
  // the device has no such command.
  std::string GetCmdText(std::string_view name) const;
  const char* MatchStatus(const std::uint8_t* message, int length) const;

  // ---- output
  void SendByte(std::uint8_t byte);
  void SendStr(std::string_view text);
  void SendBytes(const std::uint8_t* bytes, int count, const std::uint8_t* data, int dataLen);
  void SendData(const std::uint8_t* bytes, int count, const std::uint8_t* data, int dataLen);
  void SendDDEBuf();
  // Sends the text held back for the delayed send (control codes in it are
  // acted on, so a further delayed-send pair defers its rest again).
  void DelaySend();
  const std::string& GetDelayed() const { return m_strDelayed; }
  void Enquire();

  // ---- input: one poll
  int ReadDev(std::uint8_t* buffer, int size, std::uint8_t& kind, std::uint8_t& status, std::uint8_t& unit,
              std::uint8_t& mode, std::uint8_t& wtState, std::string& wtText);
  // The framing and cutting of bytes as they arrive (what ReadDev does with
  // the channel's bytes); the last completed message's length, 0 when none.
  int ParseBytes(const std::uint8_t* bytes, std::size_t count, std::uint8_t* buffer, int size, std::uint8_t& kind,
                 std::uint8_t& status, std::uint8_t& unit, std::uint8_t& mode, std::uint8_t& wtState,
                 std::string& wtText);
  void NewWeight();

  // ---- transaction state
  void SetState(std::uint8_t state);
  void ResetState();
  void ExitChildDevices();
  void SwipeChildDevices();
  void ClearChildMessages();

  // ---- scoreboards and echoing terminals
  // Brings the children up to date after a weight string of this device.
  void UpdateChildDevices();
  // On a child: shows the parent's weight, or a message in its turn.
  void ShowWeight(const CDevCommPort& parent);
  // Sends the command `name` of every scoreboard child; with a set, the
  // command holds the formulas of message texts 1 and 2 ('|' between).
  // True when at least one child had the command.
  bool SendChildSB(std::string_view name, CTblSet* set);
  // Shows the charges of a stored transaction on the scoreboards until the
  // load changes: kind 1 cash, 2 no charge, 255 inbound, else account.
  void ShowChildCharges(int kind, CTblSet* set);
  // Whether the scoreboard children show weights (SBBLANK when not).
  void SetChildValue(bool show);
  bool IsShowingCharges() const { return m_bShowCharges; }
  bool GetShowWeights() const { return m_bShowWeights; }
  // A terminal's echo of the parent's weight (the prompt sequences switch it).
  void SetEcho(bool on) { m_bEcho = on; }
  bool GetEcho() const { return m_bEcho; }
  const std::string& GetMessage(int index) const { return m_strMsg[index & 1]; }

  // ---- tally printer
  void SetTally(std::uint8_t offPos, std::string_view offChr, std::uint8_t prtPos, std::string_view prtChr);
  void SetTallyMem(std::string_view enq, std::int32_t wtLen, std::int32_t seqStart, std::int32_t seqStop);
  // Clears the printed flag and has the next plain enquiry ask for the
  // ticket's sequence number.
  void RequestTallySeq();
  bool IsTallyOffline() const { return m_bTallyOffline; }
  bool IsTallyPrinted() const { return m_bTallyPrinted; }
  const CWtValue& GetTallyPrinted() const { return m_wtTallyPrinted; }
  std::int32_t GetTallySeq() const { return m_nTallySeq; }
  void SetTallySeq(std::int32_t seq) { m_nTallySeq = seq; }
  bool IsWaitingTallySeq() const { return m_bWaitTallySeq; }

  // ---- state read by the owner
  const CWtValue& GetWeight() const { return m_wtCur; }
  std::uint8_t GetStatus() const { return m_byStatus; }
  std::uint8_t GetUnit() const { return m_byUnit; }
  std::uint8_t GetMode() const { return m_byMode; }
  std::uint8_t GetState() const { return m_byWtState; }
  const CWtValue& GetDoneWeight() const { return m_wtDone; }
  const CWtValue& GetThres() const { return m_wtThres; }
  const CWtValue& GetOffScale() const { return m_wtOffScale; }
  std::uint8_t GetStopOff() const { return m_byStopOff; }
  bool IsBeamBroken() const { return m_bBeamBroken; }
  std::uint8_t GetBeamNumber() const { return m_byBeamNum; }
  std::string m_strLogText;  // set by the transaction engine when it stores a transaction of this scale
  bool IsConnected() const { return m_bConnected; }
  const std::string& GetSocketError() const { return m_strSockError; }
  CCommPort* GetPort() const { return m_pPort.get(); }
  // The next reconnection attempt's delay (ms), doubling up to 30 s.
  unsigned GetReconnectDelay() const { return m_nReconnectMs; }

 private:
  struct Cmd {
    std::string name;
    std::string bytes;  // decoded from the command notation
    std::string text;   // as stored: the formula of a scoreboard's formula commands
  };
  struct Pattern {
    std::string status;
    std::string bytes;
  };
  struct Marker {
    std::uint8_t pos = 0;
    int chr = -1;  // -1: no marker (empty text)
  };
  static Marker MakeMarker(std::uint8_t pos, std::string_view text);
  bool MarkerAt(const Marker& m, int dot) const;
  static std::string Decoded(const CTblData& rec, std::string_view field, std::size_t capacity);
  const Cmd* FindCmd(std::string_view name) const;
  void OpenSocket();
  void ScheduleReconnect();
  void ConnectionLost(int error);
  void CloseSocket();
  void Emit(std::uint8_t byte, bool checksum, std::uint8_t& sum);
  void WeightComplete(std::uint8_t* buffer, int size, int& result, std::uint8_t& kind, std::uint8_t& status,
                      std::uint8_t& unit, std::uint8_t& mode, std::uint8_t& wtState, std::string& wtText);
  void OtherComplete(std::uint8_t* buffer, int size, int& result, std::uint8_t& kind);
  void Capture(int kind);
  void SendBytesNow(const std::uint8_t* bytes, int count, const std::uint8_t* data, int dataLen);
  bool IsScoreboard() const { return m_byProfType == 2; }
  // A child's message text from a formula over `set`; false when it gives no String.
  static bool EvalText(CTblSet& set, std::string_view formula, std::string& text);

  void OnConnect(int error) override;
  void OnSend(int error) override;
  void OnReceive(int error) override;
  void OnClose(int error) override;

  IDevOwner* m_pOwner;
  std::uint8_t m_byId, m_byType, m_byCommType;

  // channel
  std::string m_strPort;
  std::unique_ptr<CCommPort> m_pPort;
  std::string m_strIpAddr;
  std::int32_t m_nIpPort = 0;
  std::unique_ptr<CDevSocket> m_pSocket;
  bool m_bConnected = false;
  bool m_bLostShown = false;
  bool m_bCreateShown = false;  // "Socket create error" shown, until connected again
  std::vector<std::uint8_t> m_sockBuf;
  int m_nSockFill = 0;
  std::string m_strSockError;
  unsigned m_nReconnectMs = 1000;
  std::string m_strDdeTopic;
  std::uint8_t m_ddeBuf[256] = {};
  int m_nDdeCount = 0, m_nDdeLimit = 1;
  std::string m_strDelayed;
  bool m_bClosing = false;

  // layout
  std::string m_enq, m_wtStart, m_wtStop, m_othStop;
  std::int32_t m_nValStart = 0, m_nValStop = 0, m_nWtLen = 0;
  bool m_bDpOffset = false, m_bZspr = false;
  std::uint8_t m_byInsDec = 0, m_byStopOff = 0;
  Marker m_status[4];  // M, Z, B, O
  Marker m_unitMk[WT_UNIT_COUNT];
  Marker m_modeMk[3];  // G, T, N

  // options
  bool m_bFill = false, m_bBdgInd = false, m_bBdgProc = false, m_bTrf = false, m_bPrtPu = false;
  bool m_bPrtTkt = false, m_bPrtInb = false, m_bTermInd = false, m_bTermEcho = false;
  std::uint8_t m_byTermTyp = 255;
  bool m_bBeam = false;
  Marker m_beam;
  bool m_bTally = false, m_bTmem = false;
  Marker m_tallyOff, m_tallyPrt;
  std::string m_tenq;
  std::int32_t m_nTWtLen = 0, m_nTSeqStart = 0, m_nTSeqStop = 0;
  std::uint8_t m_byLogWt = 0;
  bool m_bDmd = false;
  std::int32_t m_nIntv = 0;

  // weights
  CWtValue m_wtCap{0, WTU_POUND}, m_wtThres{1500, WTU_POUND}, m_wtWtChg{0, WTU_POUND}, m_wtOffScale{1500, WTU_POUND};
  bool m_bThres = true;
  CWtValue m_wtCur{0, WTU_POUND}, m_wtDone{0, WTU_POUND}, m_wtHigh{0, WTU_POUND}, m_wtFirstStill{0, WTU_POUND};
  CWtValue m_wtTallyPrinted{0, WTU_POUND};
  std::uint8_t m_byStatus = 0, m_byUnit = WTU_POUND, m_byMode = 0, m_byLastMode = 0, m_byWtState = 0;
  bool m_bBeamBroken = false;
  std::uint8_t m_byBeamNum = 0;
  bool m_bTallyOffline = false, m_bTallyPrinted = false;
  std::int32_t m_nTallySeq = 0;

  // scoreboard (as a child) and the parent's charges
  std::string m_strMsg[2];
  std::uint8_t m_byRotation = 0, m_byPhase = 0, m_byMsgIndex = 0;
  CWtValue m_wtLastShown{-999.9, WTU_POUND};
  std::uint64_t m_nLastShow = 0;
  bool m_bShown = false;
  bool m_bShowWeights = true, m_bEcho = true;
  bool m_bShowCharges = false;

  // parse state
  std::uint8_t m_byMsgKind = 0;
  int m_nPos = 0;
  std::uint8_t m_msg[kMsgSize] = {};
  std::uint8_t m_byCountdown = 255;
  int m_nNoData = 0;

  // enquiry
  bool m_bEnqToggle = false;
  std::uint64_t m_nLastEnq = 0;
  bool m_bHaveEnq = false;
  bool m_bEnqAllowed = true, m_bTallyEnqArmed = false, m_bWaitTallySeq = false;

  std::vector<Cmd> m_cmds;
  bool m_bBadFormatLogged = false;
  std::uint64_t m_nTallyWaitStart = 0;
  static constexpr std::uint64_t kTallyWaitMs = 10000;  // a scoreboard format that is no number's format
  std::vector<Pattern> m_patterns;
  std::vector<CDevCommPort*> m_children;
  CDevCommPort* m_pParent = nullptr;
  IBadgeTran* m_pBadgeTran = nullptr;
  IFillCtl* m_pFill = nullptr;
  std::unique_ptr<CFillCtl> m_pOwnFill;
};
