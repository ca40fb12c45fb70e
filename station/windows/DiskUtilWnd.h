#pragma once
// CDiskUtilWnd: tables and transactions exported to files and tables
// imported from them, for the entries the operator's rights allow. Plain
// entries write and read record export files; the custom entries write the
// ASCII layouts of the formats ASCD, ASCD2, ASCD3 and ASCA. A selection with
// its file names, folder and header switch is kept under a name as an
// export process (PROCEXP) and run again by hand or by an automatic process.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/QetWnd.h"
#include "common/values/DateTime.h"
#include "platform/win/Controls.h"

class CTblData;

inline constexpr int kDiskUtilForm = 301;
inline constexpr int kDiskUtilWindowId = 5;
inline constexpr int kEntryListId = 114;
// lParam of the command 298 an automatic run posts when a file failed.
inline constexpr long kStepFailed = 1;
namespace diskctl {
inline constexpr int Group = 25, Export = 261, Import = 262, DeleteExisting = 263, Run = 264, Update = 265;
inline constexpr int CdWrite = 251;
}  // namespace diskctl

class CDiskUtilWnd : public CQetWnd {
 public:
  // `process`: the export process to load and run at once (empty: none);
  // `quiet`: run it without asking and show no counts.
  CDiskUtilWnd(std::string process, bool quiet);
  ~CDiskUtilWnd() override;

  bool Create(const platform::win::Rect& rect, platform::win::Window* owner);
  void SetDateRange(const std::string& from, const std::string& to, bool include) override;

  // ---- entries
  const std::vector<int>& ExportIds() const { return m_export; }
  const std::vector<int>& ImportIds() const { return m_import; }
  static std::string EntryLabel(int id);
  // The default file name of an entry on `today`; `forProcess`: the name a
  // saved process compares with.
  static std::string DefaultFileName(int id, const CDateTime& today);
  std::string FileName(int id) const;
  void SetFileName(int id, const std::string& name) { m_files[id] = name; }

  // ---- operation and selection
  void SetOperation(bool import);
  bool IsImport() const { return m_bImport; }
  void Select(int id, bool on);
  std::vector<int> SelectedIds() const;
  platform::win::ListBox& List() { return m_list; }
  platform::win::Button& DeleteExisting() { return m_delete; }

  // The folder of a run: "[CDWRITE]" the disc-burning area, "[DATE]"
  // today; made when missing; ends with '/' unless empty.
  static std::string ResolveFolder(const std::string& loc, const CDateTime& today);
  // Runs the selected entries; the rows written or read. LastRunFailed:
  // a file of the run could not be opened (the entry's own message was shown).
  long Run();
  bool LastRunFailed() const { return m_bFailed; }
  // The process text of the selection; false (with a message) when a file
  // name cannot be kept in it.
  bool ProcessText(std::string& text);
  bool SaveProcess(bool isNew, const std::string& name);
  bool LoadProcess(const std::string& name);

  CTblData& Record() { return *m_pRecord; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnSetFocus(platform::win::Message& m);
  platform::win::LResult OnDestroyMsg(platform::win::Message& m);
  platform::win::LResult OnFieldLeft(platform::win::Message& m);
  void OnExportChosen() { SetOperation(false); }
  void OnImportChosen() { SetOperation(true); }
  void OnRun() { Run(); }
  void OnUpdateProcess();
  void OnAutoRun();
  void OnCdWrite();
  void OnSelChange();
  void OnRelayout();
  void BuildEntryLists();
  void BuildControls();
  void LayOut();
  void FillList();
  void StoreFile();
  void ShowFile();
  void UpdateRunButton();
  std::string FormStr(const std::string& name);
  void SetFormStr(const std::string& name, const std::string& value);
  long ExportTable(int id, const std::string& path);
  long ImportTable(int id, const std::string& path);
  long ExportCustomTrans(int n, const char* format, const std::string& path);
  long ExportCustomTable(int n, const std::string& path);
  std::string DateFilter(const char* field);

  platform::win::Window* m_pOwner = nullptr;
  std::string m_strProcess;
  bool m_bQuiet;
  bool m_bImport = false;
  bool m_bFailed = false;
  int m_nCurrent = 30;
  std::vector<int> m_import, m_export;
  std::map<int, std::string> m_files;
  std::unique_ptr<CTblData> m_pRecord;
  platform::win::ListBox m_list;
  platform::win::Button m_group, m_radioExport, m_radioImport, m_delete, m_run, m_update;
  int m_nCw = 8, m_nCh = 19;
};

// Opens the disk utilities window over `rect` as a child of `owner`.
std::unique_ptr<CDiskUtilWnd> OpenDiskUtilWnd(const platform::win::Rect& rect, platform::win::Window* owner,
                                              const std::string& process = {}, bool quiet = false);
