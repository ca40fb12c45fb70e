#pragma once
// CAutoProcWnd: the end-of-period run of one transaction table's automatic
// process (table PROC, one row per table): export, reports, clearing of the
// accumulators, posting, review of in-process transactions and the printed
// system log, each step in a window of its own, one after the other.
#include <memory>
#include <string>

#include "common/ui/QetWnd.h"
#include "platform/win/Controls.h"
#include "station/windows/StationWindows.h"

class CTblData;

inline constexpr int kAutoProcForm = 303;
inline constexpr int kAutoProcWindowId = 52;
namespace autoctl {
inline constexpr int Process = 242, Close = 218, Run = 240, Update = 241;
}
inline constexpr int kAutoSteps = 7;

class CAutoProcWnd : public CQetWnd {
 public:
  explicit CAutoProcWnd(const CStationObjects& objects);
  ~CAutoProcWnd() override;

  bool Create(const platform::win::Rect& rect, platform::win::Window* owner);

  // Loads and shows the process of the chosen list item.
  void ShowProcess();
  void OnRun();
  void OnUpdate();
  int CurrentProcess() const { return m_nProcess; }
  int StepIndex() const { return m_nStep; }
  bool Running() const { return m_bRunning; }
  platform::win::Window* StepWindow() const { return m_pStep.get(); }
  platform::win::ComboBox& Processes() { return m_combo; }
  platform::win::Button& RunButton() { return m_run; }
  platform::win::Button& UpdateButton() { return m_update; }
  CTblData& Record() { return *m_pProc; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnStepDoneMsg(platform::win::Message& m);
  void OnChosen();
  void OnClose();
  void OnRelayout();
  void BuildControls();
  void ApplyExcludeToday();
  void RunProcess();
  void StepDone(bool failed);
  void Finish(bool stamp);
  bool Right(const char* kind) const;

  CStationObjects m_objects;
  platform::win::Window* m_pOwner = nullptr;
  std::unique_ptr<CTblData> m_pProc;
  platform::win::ComboBox m_combo;
  platform::win::Button m_close, m_run, m_update;
  std::unique_ptr<platform::win::Window> m_pStep;
  int m_nProcess = 0;
  int m_nStep = 0;
  bool m_bRunning = false;
  std::string m_strFrom, m_strTo;
  bool m_bInclude = true, m_bQuiet = false;
  int m_nCw = 8, m_nCh = 19;
};

// Opens the automatic process window (command 360) over `rect`.
std::unique_ptr<CAutoProcWnd> OpenAutoProcWnd(const CStationObjects& objects, const platform::win::Rect& rect,
                                              platform::win::Window* owner);
