#pragma once
// CPostTranWindow: the supervisor's view of the station's accumulators and
// transaction tables. By its kind it edits the accumulator row (0, 2, 3) or
// the settings (1), shows and clears the data tables' accumulators (4), posts
// transactions to the next table and clears the history (5), deletes (10) or
// exports (15) a date range. The owner gets command 273 when the view is
// done and, after an automatic run, 298.
//
// Made by the utilities menu (interactive) and the automatic processes
// (automatic index 0-3), through MakePostTranWindow.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/ui/QetWnd.h"
#include "platform/win/CommonControls.h"

class CDspList;
class CTblData;

inline constexpr int ID_POST_CLOSE = 273;        // to the owner: close this view
inline constexpr int ID_POST_AUTO = 298;         // the automatic run (to itself), then done (to the owner)
inline constexpr int ID_POST_ZERO_PAGE = 228;
inline constexpr int ID_POST_ZERO_ALL = 229;
inline constexpr int ID_POST_TRAN1 = 230;        // 230-233: post TRAN1-TRAN3, clear TRAN4
inline constexpr int ID_POST_CLEAR_TRAN4 = 233;
inline constexpr int ID_POST_CLEAR_TABLES = 239;
inline constexpr int ID_POST_DELETE_RANGE = 245;
inline constexpr int ID_POST_EXPORT_RANGE = 246;
inline constexpr int kPostWindowId = 52;
inline constexpr int kPostTabId = 138;

class CPostTranWindow : public CQetWnd {
 public:
  // `autoIndex` 0-3 makes the view automatic (the page of kind 3, the table of
  // kind 5); `noPrompt` runs it without asking.
  CPostTranWindow(int kind, platform::win::Window* owner, int autoIndex, bool noPrompt);
  ~CPostTranWindow() override;

  // Creates the view (message 180 on failure) and sizes it once, as a new
  // window is sized.
  bool Create(platform::win::Window* parent, const platform::win::Rect& rect);

  // The OM and OMC boxes of the data tables' clearing (kind 4).
  void SetMode(bool om, bool omc);

  int GetKind() const { return m_nKind; }
  bool IsAutomatic() const { return m_nAutoIndex >= 0 && m_nAutoIndex <= 3; }
  CDspList* GetForm() const;
  CTblData* GetRecord() const { return m_pShown; }
  CTblData* GetAccumRecord() const { return m_pAccum.get(); }
  platform::win::TabControl& GetTabs() { return m_tabs; }

 private:
  platform::win::LResult OnCreateMsg(platform::win::Message& m);
  platform::win::LResult OnSizeMsg(platform::win::Message& m);
  platform::win::LResult OnTabChange(platform::win::NotifyHeader& header);
  void OnOk();
  void OnCancel();
  void OnAuto();
  void OnClearTables();
  void OnZeroPage();
  void OnZeroAll();
  void OnPost(int id);
  void OnDeleteRange();
  void OnExportRange();
  void OnRefreshLayout();

  void MakeTempRecord();
  void BuildForm(int page);
  void Layout(int width, int height);
  int LineHeight() const;
  bool Busy() const;
  bool SaveEdit();
  void ShowTotals();
  bool ClearTables();
  void ZeroFields(int page);
  bool CheckTimeoutIndexes();
  void RunPost(int table);
  void EnableRunButtons(bool enable);
  void SelectPage(int page);
  // FROM, TO and INCL read back from the form.
  struct Range {
    double from = 0, to = 0;
    bool incl = false;
  };
  Range ReadRange();
  std::string DefaultExportFile() const;

  int m_nKind;
  platform::win::Handle m_hOwner;
  int m_nAutoIndex;
  bool m_bNoPrompt;
  bool m_bAutoPosted = false;
  std::unique_ptr<CTblData> m_pTemp;    // the kind's own record "TMP"
  std::unique_ptr<CTblData> m_pAccum;   // the first row of ACCUM
  CTblData* m_pShown = nullptr;         // the record the form shows
  platform::win::TabControl m_tabs;
  int m_nTabsWidth = 0;
  int m_nLineHeight = 19;
  platform::win::TextMetrics m_metrics{16, 13, 3, 0, 0, 12, 24};
};

// The folder of range exports: the disk utilities' folder (setting DSKLOC)
// when it is a full path, else the user's documents folder.
std::string PostExportFolder();
// The file a range export may write: `file` with '\\' read as '/', blanks
// trimmed, a relative name taken in PostExportFolder, links resolved; empty
// when it names a folder, the database `databasePath` (or one of its side
// files) or anything inside the program folder.
std::string ExportTargetPath(std::string_view file, std::string_view databasePath);

// The view maker of the command table: makes the view of `kind` over
// `rect` in `parent` for `owner` (which deletes it after command 273, or
// after 298 when automatic). Null when the window could not be made
// (message 180 shown).
CPostTranWindow* MakePostTranWindow(platform::win::Window* parent, const platform::win::Rect& rect, int kind,
                                    platform::win::Window* owner, int autoIndex = -1, bool noPrompt = false);
