#pragma once
// The reports window: the view in which the operator chooses built-in and
// custom reports, a date range, a direction, a range of identifiers or
// transaction numbers per report, the unit, the transaction table and the
// printer, and previews one report inside the window or prints several.
// Before each run it fills the report table TRANRPT from the transaction
// tables; it answers the report library's questions for settings and
// language texts, and edits and runs the report selections of automatic
// processes (table PROCRPT).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/records/TblData.h"
#include "common/ui/QetWnd.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"

class CDspList;
class CRptDll;

// Commands and controls of the reports window.
namespace rptwnd {
inline constexpr int kViewId = 5;
inline constexpr int kForm = 300;
inline constexpr int kCmdPreview = 267;
inline constexpr int kCmdPrint = 268;
inline constexpr int kCmdSaveProcess = 225;
inline constexpr int kCmdCustomReport = 266;
inline constexpr int kCmdClosePreview = 140;
inline constexpr int kCmdRunProcess = 298;
inline constexpr int kCmdSystemMenu = 305;
inline constexpr int kBuiltInList = 131;
inline constexpr int kTranChooser = 132;
inline constexpr int kUnitChooser = 133;
inline constexpr int kTabs = 138;
inline constexpr int kCustomList = 139;
inline constexpr int kPreviewCaption = 130;
// Built-in report codes the window treats apart.
inline constexpr int kFirstCustomCode = 4000;
}  // namespace rptwnd

// One listed report and the range the operator gave it.
struct ReportItem {
  int code = 0;
  int rangeTable = -1;  // 0-15 a data table, 50-65 a catalog table by its ID; -1 none
  double tranFrom = 0, tranTo = 0;
  std::string idFrom, idTo;
  std::string file;     // custom reports: the file name
  std::string text;     // the list text
};

class CReportWindow : public CQetWnd {
 public:
  // `process`: the report process whose selection is edited (empty for the
  // ordinary reports command); `tranChoice`: the process's transaction table
  // (0-3 one table, 4 or more all); `automatic`: a process run that asks
  // nothing.
  CReportWindow(std::string process, int tranChoice, bool automatic);
  ~CReportWindow() override;

  // Creates the window as child 5 of `parent`, builds its record, form and
  // controls, binds the report library and, with a process, loads its
  // selection and posts 298 to itself. False after message 180.
  bool Create(platform::win::Window* parent, const platform::win::Rect& rect);

  // ---- what the commands do (public for the owner and the tests)
  void OnPreview();
  void OnPrint();
  void OnSaveProcess();
  void OnCustomReport();
  void OnClosePreview();
  void OnRunProcess();
  bool LoadProcessReports(const std::string& process);
  bool SaveProcessReports(const std::string& process);

  // The filter of the transaction rows: dates and direction.
  static std::string BuildTranFilter(const CDateTime& from, const CDateTime& to, bool include, int direction);
  // The range part of the scope text and the selection formula of one item.
  std::string RangeScope(const ReportItem& item) const;
  std::string RangeSelection(const ReportItem& item) const;

  // ---- state
  platform::win::ListBox& BuiltInList() { return m_builtIn; }
  platform::win::ListBox& CustomList() { return m_custom; }
  platform::win::TabControl& Tabs() { return m_tabs; }
  platform::win::ComboBox& TranChooser() { return m_tranChooser; }
  platform::win::ComboBox& UnitChooser() { return m_unitChooser; }
  platform::win::Button* CommandButton(int id);
  platform::win::Static& PreviewCaption() { return m_caption; }
  CDspList* Form() const { return m_pForm; }
  CTblData& Record() { return m_sumRpt; }
  bool InPreview() const { return m_bPreview; }
  const std::vector<ReportItem>& BuiltInItems() const { return m_builtInItems; }
  const std::vector<ReportItem>& CustomItems() const { return m_customItems; }
  // The scope text of the last report output.
  const std::string& LastScope() const { return m_strLastScope; }

 private:
  void BuildRecord();
  void BuildForm();
  void BuildControls();
  void FillBuiltInList();
  void FillCustomList();
  void Layout();
  void UpdateButtons();
  int SelectedCount() const;
  ReportItem* ItemOf(platform::win::ListBox& list, int index);
  ReportItem* FocusItem();
  void StoreRange();
  void TakeRange(ReportItem* item);
  void ShowRangeFields(const ReportItem* item);
  void Run(bool preview);
  bool PrepareTranRpt(int tranChoice, const std::string& filter, int unit);
  bool OutputReport(ReportItem& item, const std::string& file, const std::string& baseScope, bool preview,
                    int major);
  void ShowOwnControls(bool show);
  void TakeOverPanes();
  void GiveBackPanes();

  platform::win::LResult OnCreateMsg(platform::win::Message& m);
  platform::win::LResult OnSizeMsg(platform::win::Message& m);
  platform::win::LResult OnSettingValue(platform::win::Message& m);
  platform::win::LResult OnLanguageText(platform::win::Message& m);
  platform::win::LResult OnFieldLeft(platform::win::Message& m);
  platform::win::LResult OnTabChange(platform::win::NotifyHeader& header);
  void OnSelChange();
  void OnListDblClk();
  void OnEscape();
  void OnRelayout();

  std::string m_strProcess;
  int m_nTranChoice;
  bool m_bAutomatic;
  CTblData m_sumRpt{nullptr, "SUMRPT"};
  CDspList* m_pForm = nullptr;  // owned by the view
  std::unique_ptr<CRptDll> m_pRptDll;
  platform::win::TabControl m_tabs;
  platform::win::ListBox m_builtIn, m_custom;
  platform::win::ComboBox m_tranChooser, m_unitChooser;
  platform::win::Button m_preview, m_print, m_saveProcess, m_customReport, m_closePreview;
  platform::win::Static m_caption;
  platform::win::Font m_font;
  int m_nCharWidth = 9, m_nLineHeight = 22;
  std::vector<ReportItem> m_builtInItems, m_customItems;
  ReportItem* m_pCurItem = nullptr;
  bool m_bPreview = false;
  std::vector<bool> m_keptPanes;
  int m_nKeptBlink = -1;
  std::string m_strAnswer;  // the last answer to the report library, valid until the next question
  std::string m_strLastScope;
};

// The view maker of the reports window: makes it over `rect` of `parent`
// (the main window's client area), owned by `parent` (deleted with its
// window). Null when it could not be made (message 180 was shown).
CReportWindow* MakeReportWindow(platform::win::Window* parent, const platform::win::Rect& rect,
                                const std::string& process = {}, int tranChoice = 0, bool automatic = false);
