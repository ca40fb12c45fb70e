#pragma once
// CGenMaintWindow: the one window that lists and maintains any catalog table.
// The kind says what it lists: a data, configuration or log table (its
// catalog id), the reprint, void and utility lists of transactions (130, 230,
// 330), the printer list (80), the in-process list (40), the materials of an
// order or account (25, 26) and the weight log of a vehicle (82). With a
// target field it is a chooser that writes the chosen key into that field.
//
// A small form on top (title, ID field, for transaction lists the table
// selector and the date), up to six buttons, and a splitter with the
// owner-data list (columns from table LST) and the record's media view. The
// window answers the list's rows from a cache of 50 rows read by absolute
// position from one dynaset, and a spare row for a single row outside it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/lists/ItemInfo.h"
#include "common/lists/ListSource.h"
#include "common/lists/VListCtrl.h"
#include "common/ui/QetWnd.h"
#include "platform/win/Controls.h"
#include "platform/win/ImageList.h"
#include "platform/win/Menu.h"
#include "platform/win/Splitter.h"

class CTblData;
class CIdRecordset;
class CDspField;
class CDspList;
class CMaintEditWindow;
class CMediaPlay;

// Kinds beside the catalog ids.
namespace listkind {
inline constexpr int Reprint = 130;
inline constexpr int Void = 230;
inline constexpr int TranEdit = 330;
inline constexpr int Printers = 80;
inline constexpr int InProcess = 40;
inline constexpr int OrderMaterials = 25;
inline constexpr int AccountMaterials = 26;
inline constexpr int WeightLog = 82;
inline constexpr int Outbox = 78;
}  // namespace listkind

// Commands of the window and its closing commands.
namespace listcmd {
inline constexpr int Use = 211, Edit = 212, Clear = 213, Delete = 214, Print = 215, Reprint = 216, Void = 217,
                     Close = 218, AddToAllOrders = 219, DeleteKey = 58, NextPage = 352, OpenRecord = 353,
                     EditCancelled = 354, EditSaved = 355, Reselect = 554;
inline constexpr int EndReprint = 331, EndVoid = 332, EndUtility = 270, EndInProcess = 227, EndAutoDelete = 298;
}  // namespace listcmd

inline constexpr unsigned WM_FILLLIST = platform::win::WM_USER + 1000;
inline constexpr int kGenMaintId = 51;
inline constexpr int kListCtrlId = 206;
inline constexpr int kListCacheRows = 50;

class CGenMaintWindow : public CQetWnd, public CVListSource {
 public:
  // `rect` in the owner's client coordinates; `target`: the field a chooser
  // writes into; `initialText`: the order, account, owner or vehicle the
  // list is limited to; `autoMode` 1 or 2: select every row after the first
  // fill and delete them (2 silently); `target2`: the second key's field.
  CGenMaintWindow(const platform::win::Rect& rect, int kind, platform::win::Window* owner, CDspField* target = nullptr,
                  std::string initialText = {}, std::uint8_t autoMode = 0, CDspField* target2 = nullptr);
  ~CGenMaintWindow() override;

  // Made by the owner with `new` and created at once; false (after message
  // 180) when the window could not be created. The owner destroys it when
  // it receives the closing command.
  bool Created() const { return alive(); }

  // ---- what tests and owners look at
  int GetKind() const { return m_nKind; }
  CVListCtrl* GetListCtrl() const { return m_pListCtrl; }
  CDspList* GetForm() const;
  CTblData* GetFormRec() const { return m_pFormRec.get(); }
  CTblData* GetTableRec() const { return m_pTableRec.get(); }
  int GetRowCount() const { return m_nRowCount; }
  int GetCurPage() const { return m_nCurPage; }
  int GetButtonCount() const { return m_nButtonCount; }
  int GetButtonCmd(int i) const { return m_buttonCmds[i]; }
  platform::win::Button* GetButton(int i) const { return m_buttons[i].get(); }
  const CItemInfo* GetPage(int p) const { return m_pages[p].get(); }
  const std::vector<std::string>& GetSelIds() const { return m_selIds; }
  const std::string& GetSelText() const { return m_strSelText; }
  const std::string& GetQueryName() const { return m_strQueryName; }
  CMaintEditWindow* GetEditWnd() const { return m_pEditWnd; }
  bool ChoiceMade() const { return m_nChoiceMade != 0; }
  // Rows read from the recordset since the window was made.
  long GetRowsRead() const { return m_nRowsRead; }
  const std::string& GetTitle() const { return m_strTitle; }
  // The ID field's text.
  std::string GetIdText();
  void SetIdText(const std::string& text);

  // ---- the list's source
  void OnCacheHint(int id, int from, int to) override;
  int OnFindItem(int id, const std::string& text) override;
  void GetCellText(int id, int row, int column, unsigned mask, int& image, unsigned& state, std::string& text,
                   int size) override;
  std::uintptr_t GetItemData(int row) override;
  void OnColumnClick(int id, int newColumn, int oldColumn) override;
  void OnClick() override { ComputeSelection(); }
  void OnDblClick() override;
  void OnKeyDown(int vk) override;
  void OnContextMenu(platform::win::Point screen) override;

  void OnUnitChange() override;

  // ---- the list (also called by the record operations)
  void FillList();
  void RebuildList();
  // The columns of the current page, its sort column, and the fill.
  void RefillList();
  // mode 0: no layout saved; 1: the layout; 2: with the default page.
  void ClearList(int mode);
  void BuildListColumns();
  void ComputeSelection();
  // Saves the current page's layout into LST; `withDefault` marks it default.
  void SaveLayout(bool withDefault);

  // ---- the record operations behind the buttons
  void OnClearAccum();
  void OnDeleteWithTrans();
  void OnVoid();
  void OnReprint();
  void OnPrintList();
  void OnOrderMaterials();
  void AutoDeleteAll();

 private:
  struct CacheRow {
    std::vector<std::unique_ptr<CListCell>> cells;
    std::int32_t mark = 0;
    std::string key, key2, key3;   // the row's stored key values, as text
    std::int64_t bookmark = -1;    // the row's identity in its table
  };

  // creation
  platform::win::LResult OnCreate(platform::win::Message& m);
  void InitDsp();
  void ReadPages();
  void CreateButtons();
  void CreateSplitter();
  platform::win::LResult OnSizeMsg(platform::win::Message& m);
  void Layout();
  platform::win::LResult OnDestroyMsg(platform::win::Message& m);
  platform::win::LResult OnFillListMsg(platform::win::Message& m);
  platform::win::LResult OnFieldChanged(platform::win::Message& m);
  void OnUse();
  void OnEditCmd();
  void OnCloseCmd();
  void OnEnter();
  void OnEsc();
  void OnDeleteKeyCmd();
  void OnNextPage();
  void OnOpenRecord();
  void OnEditClosed();
  void OnLanguage();
  void UpdateWeightPane();
  bool Right(const char* name) const;

  // the row cache
  void MakeCache(int rows);
  void FreeRows();
  void ReadRow(CacheRow& row);
  CacheRow* RowAt(int row);
  std::string KeyOfRow(const CacheRow& row) const;
  bool OpenRecordset();
  void MarkSortHeader(int column, bool marked);
  void FillPrinters();
  void Reselect();
  void FindAsYouType();
  void TranTableChanged();

  // operations (GenMaintOps.cpp)
  std::string RowFilter(const std::string& key) const;
  bool ClearOne(const std::string& key);
  bool DeleteOne(CIdRecordset& rs, const std::string& key, std::int64_t bookmark, std::vector<std::string>& mediaKeys);
  void DeleteMedia(const std::string& key);
  std::string KeysShown(const std::string& keys) const;
  int KeyTable() const;
  // The fields of a row's key and second key as the list uses them.
  std::pair<const char*, const char*> KeyFields() const;

  int m_nKind;
  platform::win::Handle m_hOwner;
  CDspField* m_pTargetField;
  CDspField* m_pTargetField2;
  std::string m_strInitialText;
  std::uint8_t m_byAutoOnce;
  int m_nSilentDelete = 0;
  int m_nAddRight = 1;
  int m_nTranTable = 0;
  std::uint8_t m_byDateMode = 0;
  CDateTime m_listDate;
  std::string m_strQueryName;
  std::string m_strTitle;

  std::unique_ptr<CTblData> m_pFormRec;
  std::unique_ptr<CTblData> m_pTableRec;
  std::unique_ptr<CItemInfo> m_pages[5];
  int m_nPageCount = 0;
  int m_nCurPage = 0;
  int m_nDefaultPage = 0;
  int m_splitWidth[5] = {};

  std::unique_ptr<platform::win::Button> m_buttons[7];
  int m_buttonCmds[7] = {};
  int m_nButtonCount = 0;
  std::unique_ptr<platform::win::Menu> m_popupMenu;

  platform::win::Splitter* m_pSplitter = nullptr;
  CVListCtrl* m_pListCtrl = nullptr;
  CMediaPlay* m_pMediaPane = nullptr;
  std::unique_ptr<platform::win::ImageList> m_pLargeImages, m_pSmallImages;

  std::unique_ptr<CIdRecordset> m_pRecordset;
  std::vector<CacheRow> m_rows;  // cacheRows + 1 (the spare row last)
  int m_nFirstCached = -1, m_nLastCached = -1, m_nCacheRows = 0;
  int m_nSpareRow = -1;          // the list row the spare row holds
  int m_nRowCount = 0;
  long m_nRowsRead = 0;
  bool m_bInvalidTypeShown = false;

  std::vector<std::string> m_selIds;
  std::vector<std::int64_t> m_selBookmarks;  // the selected rows' identities, in m_selIds order
  std::string m_strSelText;
  int m_nChoiceMade = 0;
  int m_nIdFieldIndex = -1;
  std::string m_strLastPrefix;
  int m_nAutoSelRow = -1;
  int m_nCharWidth = 8, m_nLineHeight = 19;

  CMaintEditWindow* m_pEditWnd = nullptr;
};

// ---- entry points for the views and the main window
// Opens the maintenance list of catalog table `kind` (or a list kind above)
// over `owner`'s client area; the owner receives the closing command
// (226 for tables) and destroys the window then. Null when it could not be made.
CGenMaintWindow* OpenMaintList(platform::win::Window* owner, int kind, const std::string& initialText = {});
// Makes the views' table chooser (CQetWnd's WM_NEWSELWND) open this list:
// the chooser starts on the field's value and writes the chosen key into it.
void InstallListChooser();
