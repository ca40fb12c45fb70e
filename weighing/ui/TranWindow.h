#pragma once
// CTranWindow: the operator's transaction screen. A view over the
// transaction record of its own engine, built from display form 51
// (attended: weights from a scale through its header display) or 52
// (manual: the operator keys gross and tare). The operator keys or recalls
// a vehicle and the related IDs, sees the live gross, tare, net and charges,
// and weighs: a first pass into INP, or a completion into TRAN1 with its
// ticket; at a scale with a fill controller the window fills the vehicle to
// a preset first.
//
// Files: TranWindow.cpp (the window, its form, keys, choosers, activation),
// TranEntry.cpp (IDs left and looked up, readiness), TranTotals.cpp (live
// weights and charges), TranWeigh.cpp (weighing, first pass, completion),
// TranFill.cpp (fills).
//
// Everything runs on the user-interface thread; waits re-arm timer 705.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/ui/QetWnd.h"
#include "common/values/DateTime.h"
#include "common/values/WtValue.h"
#include "platform/win/Controls.h"

class CDspList;
class CDspField;
class CTblData;
class CDevCommPort;
class CFillCtl;
class CHdrWtInfo;
class COutputTranUtl;
class CTranFormLink;
struct CTranResult;

namespace tranwnd {
// Commands and messages.
inline constexpr int ID_FIRST_PASS_LIST = 274;
inline constexpr int ID_CLEAR_TRAN = 296;
inline constexpr int ID_WEIGH = 300;
inline constexpr int ID_SYSTEM_MENU = 305;
inline constexpr int ID_ATTENDED = 306;   // main window: the attended window(s)
inline constexpr int ID_MANUAL = 330;     // main window: the manual window
inline constexpr int ID_END_LIST = 227;   // the first-pass list closed
inline constexpr int ID_NEXT_PAGE = 352;
inline constexpr int ID_REMOTE_NUMBER = 661;
inline constexpr int kWindowId = 5;
// Timers.
inline constexpr unsigned kWeighTimer = 705;     // one shot: the next weighing step
inline constexpr unsigned kTotalsTimer = 708;    // 500 ms: live weights
inline constexpr unsigned kTallyTimer = 723;     // 10 s: the weigh request's answer
inline constexpr unsigned kCreditTimer = 714;    // the no-credit account edit's flashing
inline constexpr unsigned kTotalsMs = 500, kTallyMs = 10000, kCreditMs = 300;
inline constexpr int kMaxRetries = 15;
// Status-bar panes.
inline constexpr int kPaneWeigh = 5, kPaneUnit = 6, kPaneList = 10, kPaneScale = 2;
// Forms.
inline constexpr int kFormAttended = 51, kFormManual = 52, kFormMaterials = 340;
// Chooser kinds beyond the catalog ids.
inline constexpr int kChooserOrderMaterials = 25, kChooserAccountMaterials = 26, kChooserFirstPasses = 40;
}  // namespace tranwnd

// Texts of the window.
namespace tranmsg {
inline constexpr int NoDevice = 700, NoData = 702, NotGross = 704, TallyError = 708, BelowZero = 710,
                     OverCapacity = 712, TallyTimeout = 714, NotFound = 722, Motion = 724, NegativeNet = 740,
                     ScaleNotEmpty = 746, ExpiredUsed = 792, TareExpired = 794, TareWarning = 796;
inline constexpr int FillCapacity = 902, FillMaxWeight = 904, FillOrderWeight = 906, FillAbort = 908,
                     FillStopped = 910, FillComplete = 912;
inline constexpr int ProgressFirstPass = 874, ProgressComplete = 875, ProgressMotion = 876, ProgressStoring = 877;
inline constexpr int StoredWeight = 896, FirstPassButton = 1150;
inline constexpr int CreateError = 180, FailedToOpen = 131;
// Our own: the list window is not there; another completion is under way.
inline constexpr int NoChooser = 10700, CompletionBusy = 10702;
// The lines of "@VI".
inline constexpr int LineFirstPass = 10704, LineTempFirstPass = 10705, LineManual = 10706, LineTare = 10707;
}  // namespace tranmsg
namespace tranevent {
inline constexpr int FillCancelled = 240;
}

// What the window needs of the main window around it.
class ITranWindowHost {
 public:
  virtual ~ITranWindowHost() = default;
  // The logged-in operator (ID and name).
  virtual std::string OperatorId() = 0;
  virtual std::string OperatorName() = 0;
  // The transaction number of the last station record from another station.
  virtual double RemoteTranNumber() = 0;
  // Posts a command to the main window (305: the system menu).
  virtual void PostMainCommand(int command) = 0;
};

// The list windows the transaction window opens over its form: a chooser of
// kind `kind` (a catalog table id, 25 the order's materials, 26 the
// account's materials, 40 the first passes) filling `owner`'s client area,
// its choice written into the form field `field` (control id 600 + n) and
// `field2` (-1 none) of `owner`'s form, starting at `initial`, posting
// `closeCommand` (226 or 227) to `owner` when it closes. The maintenance
// list's module installs the maker; without one no list opens and the
// window says so (text 10700).
using TranListFactory = std::function<std::unique_ptr<platform::win::Window>(
    platform::win::Window& owner, int kind, int field, int field2, const std::string& initial, int closeCommand)>;
void SetTranListFactory(TranListFactory factory);

// How the window builds its engine (tests give their own); none: the
// engine with tickets and ASCII output over the station database.
using TranEngineFactory = std::function<std::unique_ptr<COutputTranUtl>(platform::win::Window* owner, bool fill)>;
void SetTranEngineFactory(TranEngineFactory factory);

class CTranWindow : public CQetWnd {
 public:
  enum Mode { Attended = 0, Manual = 1 };

  // `rect` in the parent's client coordinates; the window's top edge goes
  // down to 20% of its height, below the header displays. `pDev` is the
  // scale device (null when the display has none), `hdrIndex` and `scale`
  // the header display and its scale number, `pHdr` that display's weight.
  CTranWindow(const platform::win::Rect& rect, int mode, CDevCommPort* pDev, std::uint8_t hdrIndex,
              std::uint8_t scale, CHdrWtInfo* pHdr, ITranWindowHost* pHost);
  ~CTranWindow() override;

  // Creates the window under `parent`; false after message 180.
  bool Create(platform::win::Window* parent);
  bool Created() const { return m_bCreated; }

  // ---- the main window's calls
  void SetActive(bool active);
  bool IsActive() const { return m_bActive; }
  void AttendBadge(const std::string& badge);
  void ClearTran();
  void OnWeigh();

  // ---- CQetWnd
  bool preTranslate(platform::win::Message& m) override;
  void OnUnitChange() override;
  void OnEndSelectWnd() override;

  // ---- entry and lookups
  void OnFieldLeft(int controlId);
  void OnVehicleEntered();
  void LookupField(int controlId);
  void CheckCredit();
  bool CheckTareExpiry(bool warn);
  void UpdateReady();
  bool IsReady() const { return m_bReady; }

  // ---- live weights and charges
  void ShowTotals(bool show);
  void UpdateLiveWeights();
  void CalcCharges();
  void ShowManualNet(bool force);
  bool TotalsShown() const { return m_bTotalsShown; }

  // ---- weighing
  void WeighStep();
  // A stable weight, or false (failed, or waiting: timer 705 re-armed).
  bool TakeWeight(bool fillWeighing, CWtValue& weight);
  void FirstPass();
  void Complete();
  // True when the store worked.
  bool CompleteTran(const CWtValue& weight);

  // ---- fills
  void StartFill();
  void OnFillDone();
  void JogStep();
  void OnFillAbortQuestion();
  void OnFillStopped();
  void OnDropPause();
  // The station's running fills (shared by every transaction window).
  static int RunningFills();
  static void ResetRunningFills();

  // Whether a weighing step waits on timer 705.
  bool WeighPending() const { return m_bWeighArmed; }

  // ---- state, for the main window and tests
  int GetMode() const { return m_nMode; }
  std::uint8_t GetScale() const { return m_byScale; }
  std::uint8_t GetHdrIndex() const { return m_byHdrIndex; }
  COutputTranUtl& Engine() { return *m_pEngine; }
  CDspList* Form() const { return m_pForm; }
  CDspList* SecondForm() const { return m_pForm2.get(); }
  platform::win::Window* Chooser() const { return m_pChooser.get(); }
  platform::win::Window* FirstPassList() const { return m_pList.get(); }
  const platform::win::Brush* Background() const { return m_pBrush; }
  int BackgroundItem() const { return m_nColourItem; }
  bool m_bRecalled = false;
  bool m_bFirstPassVeh = false;
  bool m_bVehFound = false;
  bool m_bFillCapable = false;
  bool m_bFillTicked = false;
  bool m_bFillRunning = false, m_bFillDone = false, m_bCompleteAfterFill = false;
  bool m_bJogPending = false;
  CWtValue m_fillTare{0.0, WTU_POUND};
  bool m_bWeighRequest = false;
  std::uint8_t m_byLastDir = 0xFF;
  int m_nRetries = 0;

 private:
  // creation and layout
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnTimer(platform::win::Message& m);
  platform::win::LResult OnDestroy(platform::win::Message& m);
  platform::win::LResult OnClose(platform::win::Message& m);
  platform::win::LResult OnFieldLeftMsg(platform::win::Message& m);
  platform::win::LResult OnChooserMsg(platform::win::Message& m);
  platform::win::LResult OnCtlColor(platform::win::Message& m);
  void OnEscape();
  void OnCommandFirstPassList();
  void OnCommandEndList();
  void OnCommandNextPage();
  void OnCommandRemoteNumber();
  void OnCommandRelayout();
  void OnCommandWeigh() { OnWeigh(); }
  void OnCommandClear() { ClearTran(); }
  bool BuildForm();
  void BuildSecondForm();
  void AddBuiltInCalc();
  void Layout();
  void SetBrush();
  void RecordKeyIds();
  void ShowNextNumber();
  void EnablePanes();
  void FocusVehicle();
  void ShowForms(bool show);
  void OpenChooser(int controlId);
  void ProcessAsLeft(int controlId);

  // entry
  void OnOrderEntered();
  void OnAccountEntered();
  void OnMaterialEntered();
  void OnRecallNumber();
  void ShowRecalled();
  void Recalled();
  void LookupRelated();
  void LookupKey(const std::string& name, unsigned flags);
  unsigned TableFlags(int table, bool clearRequired) const;
  void CopyMaterialFill();
  CWtValue StoredTareSum() const;
  CWtValue TrailerTareSum() const;
  std::string KeyName(int controlId) const;

  // weighing
  void ArmWeigh(unsigned ms);
  void StopWeigh();
  void WeighFailed(int messageId);
  void FailWith(int messageId, unsigned icon);
  bool CompletionBusyElsewhere();
  void StoreRefused(const CTranResult& r);
  void AfterStore(bool final);
  CWtValue ToWeighingUnit(const CWtValue& w) const;

  // fills
  void CountFillUp();
  void CountFillDown();
  static void SaveAndDisablePanes();
  static void RestorePanes();

  // helpers
  CTblData* Table(int n) const;
  bool InUse(int table) const;
  bool TrailerInUse(int k) const;
  std::string Text(const std::string& name);
  void SetText(const std::string& name, const std::string& text);
  void ShowField(const std::string& name, bool show);
  void RefreshForm();
  void SetPane(int pane, bool active);
  void BlinkPane(int pane);
  std::string SecondUnitText(const CWtValue& net, bool withName) const;
  int SecondUnit() const;

  ITranWindowHost* m_pHost;
  platform::win::Rect m_rect;
  int m_nMode;
  CDevCommPort* m_pDev;
  CFillCtl* m_pFill = nullptr;
  std::uint8_t m_byHdrIndex, m_byScale;
  CHdrWtInfo* m_pHdr;
  bool m_bCreated = false;
  std::unique_ptr<COutputTranUtl> m_pEngine;
  CDspList* m_pForm = nullptr;  // owned by the view (CQetWnd)
  std::unique_ptr<CDspList> m_pForm2;
  std::unique_ptr<CTranFormLink> m_pLink;
  std::unique_ptr<platform::win::Window> m_pChooser;
  std::unique_ptr<platform::win::Window> m_pList;
  std::unique_ptr<platform::win::Button> m_pButton;
  std::array<int, 16> m_nKeyIds{};
  std::array<int, 2> m_nTrlIds{};
  int m_nRclId = -1;
  int m_nChooserTarget = -1;
  int m_nCharWidth = 8, m_nLineHeight = 19;
  bool m_bActive = false;
  bool m_bReady = false;
  bool m_bTotalsShown = false;
  std::string m_strLastVeh, m_strLastAcct;
  platform::win::Handle m_hSavedFocus;
  CDateTime m_manualDate;
  CWtValue m_lastNet{-1e300, WTU_POUND};
  bool m_bDestroyed = false;
  platform::win::Brush m_brush;
  int m_nColourItem = 0;
  CDspField* m_pActId = nullptr;
  bool m_bWeighArmed = false;
  bool m_bFillCounted = false;  // this window's fill is in the station's count
};

// The view maker of the main window: an attended (mode 0) or manual (1)
// transaction window over `parent`'s client rectangle `rect`. Null when its
// creation failed (message 180 shown): the main window keeps no such window.
std::unique_ptr<CTranWindow> MakeTranWindow(platform::win::Window* parent, const platform::win::Rect& rect,
                                            int mode, CDevCommPort* pDev, std::uint8_t hdrIndex,
                                            std::uint8_t scale, CHdrWtInfo* pHdr, ITranWindowHost* pHost);
