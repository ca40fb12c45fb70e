#pragma once
// CBadgeTran: the unattended weighing of one scale. A badge read beside the
// scale names the vehicle (and a material after a comma); the object waits
// for a still gross weight and stores a first pass as an open transaction or
// completes the vehicle's transaction through its own engine, driving the
// reader's and the scoreboards' commands and the scale's weight state. At an
// attended scale the badge is only handed to the main window.
//
// CBadgeTranList is the main window's list of them: one a scale number,
// built and bound during the device set-up.
//
// Everything runs on the user-interface thread; the object's invisible
// window owns its timers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/QetWnd.h"
#include "common/values/WtValue.h"
#include "weighing/devices/DevCommPort.h"

class CTranUtl;
class CTblData;
class CDevList;
struct CDevReading;
class CHdrWtInfo;
class CHdrWindow;
class CSeqPrompt;
class CSeqStep;

namespace badgetimer {
inline constexpr unsigned Process = 709;  // 500 ms while waiting for a still weight
inline constexpr unsigned Exit = 725;     // the reader's exit delay
inline constexpr unsigned SeqStep = 713;  // one shot: the prompt sequence's next step
inline constexpr unsigned kNextMs = 50;
inline constexpr unsigned kProcessMs = 500, kDefaultExitMs = 15000;
}  // namespace badgetimer

namespace badgeevent {
inline constexpr int WrongState = 230, BadgeNotFound = 231, VehicleNotFound = 232, NegativeNet = 233;
inline constexpr int InboundLight = 234, OutboundHeavy = 235, InboundHeavy = 236, OutboundLight = 237;
inline constexpr int NotGross = 238, Runaway = 244, AverageTare = 260;
// The prompt sequence's tare steps.
inline constexpr int TareOutside = 340, TareLogCleared = 341, TareNotLogged = 342, GraceRaised = 343;
// Our own: a weighing the engine did not store, or a badge that could not be
// served (no scale device, no window).
inline constexpr int NotStored = 10003;
}  // namespace badgeevent

// Posted to the owner for a badge at an attended scale: wParam the scale
// number, lParam 0. The owner finds the object by its number (CBadgeTranList).
inline constexpr unsigned WM_BDGATTEND = 0x0400 + 375;

class CBadgeTran : public CQetWnd, public IBadgeTran {
 public:
  // `engine`: the engine to use (tests give their own); none builds the
  // ordinary one over the station database.
  CBadgeTran(platform::win::Window* owner, std::uint8_t scale, std::unique_ptr<CTranUtl> engine = nullptr);
  ~CBadgeTran() override;

  void SetScaleDev(CDevCommPort* scaleDev);
  void SetReader(CDevCommPort* reader) { m_pReader = reader; }
  void SetHdrDisplay(CHdrWtInfo* display, CHdrWindow* header, std::uint8_t index);

  // ---- from the devices and the main window
  void BadgeRcvd(int byWtInd, CDevCommPort* reader, const std::string& text) override;
  void InputRcvd(const std::string& text, bool second) override;
  void RestartSequence() override;
  void Swipe() override;
  void LogRunaway() override;
  void Idle() override;
  void ResetReader();

  // ---- the weighing
  void ProcessBadge();
  void CompleteTran(const CWtValue& weight);

  // ---- the prompt sequence of a terminal (TERMTYP 0)
  void StartTR810Seq();
  // Runs the sequence to its next waiting step; true when it ran out.
  bool NextPrompt();
  void ShowPrompt();
  void UpdateLiveValues();
  CSeqPrompt* GetSequence() const { return m_pSeq.get(); }

  // The badge as CBadgeTran reads a text (framing and conversion), for the
  // given reader's CONVERT, MASK and SHIFT.
  static std::string UnframeBadge(const std::string& text);
  static std::string ConvertBadge(const std::string& text, const CDevCommPort* reader);

  std::uint8_t GetScaleNumber() const { return m_byScale; }
  CTranUtl& Engine() { return *m_pEngine; }
  CDevCommPort* GetScaleDev() const { return m_pScale; }
  CDevCommPort* GetReader() const { return m_pReader; }
  bool HasWindow() const { return m_bWindow; }

  bool m_bVehKnown = true;
  bool m_bSecondPass = false;
  std::uint8_t m_byWtScale = 0;
  std::string m_strVehId;
  std::string m_strMtlId;
  bool m_bAttended = false;
  std::string m_strBdg;
  std::string m_strKey;
  std::unique_ptr<CSeqPrompt> m_pSeq;
  unsigned m_nStepTimer = 0;
  std::string m_strEntryLog;  // the terminal's entries: the text of the runaway event
  unsigned m_nExitTimer = 0;
  char m_cRestartKey = 0;
  bool m_bUseAvgTare = false;  // a step asked for the vehicle's average tare

 private:
  void ReaderCmd(const char* name);
  void TrfCmd(const char* name);
  void ScoreboardCmd(const char* name);
  // ERR, weight state 6, SBERR and the log row.
  void Fail(int event, const std::string& data);
  void Log(int event, const std::string& data);
  void ShowBadgeLine(const std::string& text);
  bool FindOpenTran(const std::string& key);
  bool CheckLoad(const CWtValue& weight, bool secondPass);
  // What follows a stored weighing: TRFDONE, the sequence, the exit delay.
  void AfterStored();
  // A store the engine did not make.
  void NotStored(int status, int reason);
  void OnExitTimer();
  void StartProcessTimer();
  void StepTimer(unsigned ms);
  void ActOnStep(CSeqStep& step);
  void StepKind48(const CSeqStep& step);
  bool IdentifyVehicle(int table, const std::string& entry);
  void SendText(const std::string& formula);
  // Sets the MEM field's new value when the memory record has it.
  static CTblData* Mem();

  platform::win::Window* m_pOwner;
  CDevCommPort* m_pScale = nullptr;
  CDevCommPort* m_pReader = nullptr;
  std::uint8_t m_byScale;
  std::unique_ptr<CTranUtl> m_pEngine;
  CHdrWtInfo* m_pHdr = nullptr;
  CHdrWindow* m_pHeader = nullptr;
  std::uint8_t m_byHdrIndex = 0;
  bool m_bWindow = false;
};

// The main window's badge transactions.
class CBadgeTranList {
 public:
  CBadgeTranList() = default;
  CBadgeTranList(const CBadgeTranList&) = delete;
  CBadgeTranList& operator=(const CBadgeTranList&) = delete;

  // The object of `scale`, made when there is none (then bound to `reader`);
  // a second request binds no reader.
  CBadgeTran* Create(platform::win::Window* owner, std::uint8_t scale, CDevCommPort* reader);
  CBadgeTran* Find(std::uint8_t scale) const;
  // The device set-up's badge part over the devices made: an object for each
  // reader (by its RELDEV; message 624 when that is 0) and for each
  // badge-reading indicator, each then bound to its scale device, its header
  // display and the device's ATTEND, and put idle. Routes the list's badges.
  void Setup(CDevList& devices, platform::win::Window* owner, CHdrWindow* header);
  void ResetReaders();
  // One poll of the device at `index` as the main window's timer makes it
  // (CDevList::ReadScale); a terminal scale whose kept weight state goes
  // from 0 to 1 or 2 starts its prompt sequence. Returns the kind read (and
  // the reading, when asked).
  std::uint8_t ReadScale(CDevList& devices, int index, CDevReading* reading = nullptr);
  // Builds the engines (tests give their own).
  std::function<std::unique_ptr<CTranUtl>()> makeEngine;
  std::size_t Count() const { return m_items.size(); }

 private:
  std::vector<std::unique_ptr<CBadgeTran>> m_items;
  std::uint8_t m_kept[256] = {};  // weight state kept for each device id
};
