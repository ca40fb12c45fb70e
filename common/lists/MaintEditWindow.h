#pragma once
// CMaintEditWindow: adds or updates one row of a table in its display form
// (table DSP), opened by a maintenance list over itself. A key that is not
// in the table starts a new row from the table's template row "_D". Saves
// write the system log; a vehicle's changed tare also writes its weight log,
// and a transaction's save corrects the accumulators (through the weighing
// core's services). Tells its owner (the list, or another window that
// opened it) 354 (cancelled, or nothing changed) or 355 (saved); the owner
// then deletes it.
#include <cstdint>
#include <memory>
#include <string>

#include "common/ui/QetWnd.h"
#include "platform/win/CommonControls.h"

class CTblData;
class CDspList;
class CGenMaintWindow;

inline constexpr int kMaintEditId = 52;
inline constexpr int kEditTabsId = 138;
inline constexpr unsigned kTareTimer = 706;
// How long a scale may report a non-zero status before the tare gives up.
inline constexpr int kTareRetryLimitMs = 30000;

class CMaintEditWindow : public CQetWnd {
 public:
  // `key1` and `key2` are the row's raw keys (an order or account and a
  // material, a transaction number and multiple, a vehicle and a multiple);
  // the window quotes them once where it builds a filter.
  CMaintEditWindow(const platform::win::Rect& rect, std::string caption, platform::win::Window* parent,
                   platform::win::Window* ownerList, int table, std::uint8_t devId, std::uint8_t wkstn, std::string key1,
                   std::string key2, std::string idText, int addRight);
  ~CMaintEditWindow() override;

  bool IsAdding() const { return m_nAdding != 0; }
  CTblData* GetRecord() const { return m_pRec.get(); }
  CDspList* GetForm() const;
  int GetTable() const { return m_nTable; }

  void OnEndSelectWnd() override;

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSizeMsg(platform::win::Message& m);
  platform::win::LResult OnDestroyMsg(platform::win::Message& m);
  platform::win::LResult OnTimerMsg(platform::win::Message& m);
  platform::win::LResult OnIgnore(platform::win::Message& m);
  platform::win::LResult OnFieldLeft(platform::win::Message& m);
  platform::win::LResult OnTab(platform::win::NotifyHeader& h);
  void BuildForm();
  void Layout();
  std::string Filter(bool forUpdate) const;
  bool LoadTemplate();
  void OnSave();
  void OnCancel();
  void OnTareCmd();
  void UpdateTare();
  void OnMaterials();
  void OnWeightLog();
  void OnVehicles();
  void OnSound(int id);
  void OnNextPage();
  void OnLanguage();
  void OpenList(int kind, const std::string& initialText);
  void Recalc();

  platform::win::Handle m_hOwnerList;
  platform::win::Window* m_pOwnerList;  // the list or page told 354 and 355
  std::unique_ptr<CTblData> m_pRec;
  std::string m_strIdText;
  std::string m_strCaptionBase;
  std::string m_strKey1, m_strKey2;
  int m_nTable;
  std::uint8_t m_byDevId, m_byWkstn;
  int m_nAdding = 0;
  int m_nAddRight;
  int m_nTabsWidth = 0;
  int m_nTareTimer = 0;
  int m_nTareWaitedMs = 0;
  int m_nClosing = 0;
  bool m_bNoKey = false;  // a key that cannot be a row of the table (not numeric, no add right)
  std::unique_ptr<platform::win::TabControl> m_pTabs;
  int m_nCharWidth = 8, m_nLineHeight = 19;
};
