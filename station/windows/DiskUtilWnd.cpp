/*
 * Exports tables to text files and imports them, by hand or from a stored export process. Each
 * list entry is a number whose range picks the path: tables, transaction tables, and custom
 * formats from 230 and from 300. The entries come from the operator's rights, and m_files keeps a
 * file name for each while the single file field shows that of m_nCurrent, so the field must be
 * stored before the current entry changes. Run resolves the folder and passes each selected entry
 * to its import or export method. Opened with a process name, the window loads that process, posts
 * itself the run command and reports the result to its owner.
 */
#include "station/windows/DiskUtilWnd.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "common/ascii/Tokenizer.h"
#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/core/StatusLine.h"
#include "common/records/FldItem.h"
#include "common/records/SqlQuote.h"
#include "common/expr/TblSet.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/ProgressDlg.h"
#include "common/ui/RecordExport.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Format.h"
#include "platform/win/DeviceContext.h"
#include "station/windows/RecordImport.h"
#include "station/windows/StationWindows.h"
#include "station/windows/SysLogWindow.h"
#include "weighing/output/OutputTran.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

constexpr int kMsgCounts = 3008, kHelpExportCounts = 3007, kHelpImportCounts = 3005;
constexpr int kMsgProcessMissing = 3010, kHelpProcessMissing = 3011;
constexpr int kMsgPerformExports = 3014, kHelpPerformExports = 3015;
constexpr int kMsgDeleteProcess = 11020, kHelpDeleteProcess = 11021;
constexpr int kMsgBraceInName = 11022, kHelpBraceInName = 11023;
constexpr int kTextExport = 478, kTextImport = 477, kTextOperation = 483, kTextDelete = 484, kTextUpdate = 476;
constexpr int kStatusExporting = 3101, kStatusImporting = 3111;
// A form field's edit control has this number plus the field's position as its id.
constexpr int kFieldControlBase = 600;

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for negative values, which a plain char can hold for
  // letters outside ASCII.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// No profile, or a profile without the field, means no right.
bool Right(const std::string& name) {
  const CTblData* p = StationGlobals().pProfile;
  return p && p->FindField(name) && p->GetBool(name);
}

std::string CfgText(std::string_view key) {
  CTblData* cfg = SysSettings().pRecord.get();
  return cfg && cfg->FindField(key) ? cfg->GetStr(key) : std::string();
}

// No bounds check here or in DataCaption: callers pass 0 to 3 here, and there a number below
// kDataTables.
std::string TranCaption(int n) { return SysSettings().tranCaptions[static_cast<std::size_t>(n)]; }
std::string DataCaption(int n) { return SysSettings().dataCaptions[static_cast<std::size_t>(n)]; }

// The first id and the file name prefix of the custom transaction formats.
struct CustomFormat {
  int base;
  const char* table;
  const char* prefix;
  const char* label;
};
// Each format owns five ids: base plus 0 to 3 for one transaction table, and base plus 4 for all
// of them together.
constexpr CustomFormat kCustom[] = {
    {230, "ASCD", "C", " Trans. (Custom)"},
    {240, "ASCD2", "CB", " Trans. (Custom 2)"},
    {250, "ASCD3", "CC", " Trans. (Custom 3)"},
};
// Entry 243 finds the row with base 240, and the caller's 243 - 240 = 3 then names the transaction
// table. Null means the id is not a custom transaction format.
const CustomFormat* CustomOf(int id) {
  for (const CustomFormat& c : kCustom)
    if (id >= c.base && id <= c.base + 4) return &c;
  return nullptr;
}

// Every part is padded to two digits, so the text has six characters and names sort by day within
// a century.
std::string YyMmDd(const CDateTime& d) {
  return formatText("%02d%02d%02d", d.GetYear() % 100, d.GetMonth(), d.GetDay());
}

}  // namespace

// ---- entries

std::string CDiskUtilWnd::EntryLabel(int id) {
  // The ranges do not overlap, so an id matches one branch at most. An id without a catalog title
  // shows as its number.
  if (id >= 30 && id <= 33) return TranCaption(id - 30) + " Transactions";
  if (id == 34) return "All Transactions";
  if (id >= 0 && id < kDataTables) return DataCaption(id);
  if (const CustomFormat* c = CustomOf(id)) {
    const int n = id - c->base;
    return n == 4 ? std::string("All") + c->label : TranCaption(n) + c->label;
  }
  if (id >= 300 && id < 300 + kDataTables) return DataCaption(id - 300) + " (Custom)";
  const char* title = GetTableTitle(id);
  return title ? title : std::to_string(id);
}

// Transaction exports carry the day in the name, so each day gets a file of its own: entry 32
// gives "T2", the six digits and ".ASC". Table exports have no date and keep one name.
std::string CDiskUtilWnd::DefaultFileName(int id, const CDateTime& today) {
  const std::string ymd = YyMmDd(today);
  if (id >= 30 && id <= 34) return "T" + std::to_string(id - 30) + ymd + ".ASC";
  if (id >= 0 && id < kDataTables) {
    // A data table can be given a file name in the settings (T0TBL, T1TBL and so on); an empty
    // setting falls back to the table's name.
    std::string name = CfgText(formatText("T%dTBL", id));
    if (name.empty()) name = GetTableName(id);
    return Upper(name) + ".ASC";
  }
  if (const CustomFormat* c = CustomOf(id)) return c->prefix + std::to_string(id - c->base) + ymd + ".ASC";
  if (id >= 300 && id < 300 + kDataTables) return std::string("C") + GetTableName(id - 300) + ".ASC";
  return std::string(GetTableName(id)) + ".ASC";
}

// A stored name wins, even an empty one. The default is worked out from today's date only for an
// entry that m_files does not hold.
std::string CDiskUtilWnd::FileName(int id) const {
  const auto it = m_files.find(id);
  return it == m_files.end() ? DefaultFileName(id, CDateTime::GetCurrentTime()) : it->second;
}

// Pass 0 fills the import list from the rights ending in R, pass 1 the export list from those
// ending in B. The custom formats are added to the export list alone.
void CDiskUtilWnd::BuildEntryLists() {
  m_import.clear();
  m_export.clear();
  const bool simple = SysSettings().bSimple;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int>& list = pass == 0 ? m_import : m_export;
    const char c = pass == 0 ? 'R' : 'B';
    if (simple) {
      // Simple mode has one right for transactions: import offers the first table, export the
      // combined entry.
      if (Right(formatText("TR0%c", c))) list.push_back(pass == 0 ? 30 : 34);
    } else {
      int granted = 0;
      for (int n = 0; n < kTranTables; ++n)
        if (Right(formatText("TR%d%c", n, c))) {
          list.push_back(30 + n);
          ++granted;
        }
      // The combined entry would show every table's transactions, so it needs the right to all of
      // them; it is offered for export only.
      if (pass == 1 && granted == kTranTables) list.push_back(34);
    }
    if (Right(formatText("D%c", c))) {
      for (int n = 0; n < kDataTables; ++n)
        if (SysSettings().dataInUse[static_cast<std::size_t>(n)]) list.push_back(n);
      // The other tables of the catalog; the transaction tables go by their own rights.
      for (int i = 0; i < catalog::RowCount(); ++i) {
        const int id = catalog::Rows()[i].id;
        // Data tables were added above when in use, so the catalog loop passes over them to avoid
        // listing them twice.
        if (id < kDataTables || (id >= 30 && id <= 34) || id == 36 || id == 37 || id == 39) continue;
        list.push_back(id);
      }
    }
  }
  for (const CustomFormat& f : kCustom) {
    if (simple) {
      if (Right("TR0B")) m_export.push_back(f.base + 4);
      continue;
    }
    int granted = 0;
    for (int n = 0; n < kTranTables; ++n)
      if (Right(formatText("TR%dB", n))) {
        m_export.push_back(f.base + n);
        ++granted;
      }
    if (granted == kTranTables) m_export.push_back(f.base + 4);
  }
  if (Right("DB"))
    for (int n = 0; n < kDataTables; ++n)
      if (SysSettings().dataInUse[static_cast<std::size_t>(n)]) m_export.push_back(300 + n);
}

// ---- the window

CDiskUtilWnd::CDiskUtilWnd(std::string process, bool quiet) : m_strProcess(std::move(process)), m_bQuiet(quiet) {
  win::MessageMap<CDiskUtilWnd>(this)
      .on(win::WM_CREATE, &CDiskUtilWnd::OnCreate)
      .on(win::WM_SIZE, &CDiskUtilWnd::OnSize)
      .on(win::WM_SETFOCUS, &CDiskUtilWnd::OnSetFocus)
      .on(win::WM_DESTROY, &CDiskUtilWnd::OnDestroyMsg)
      .on(WM_FIELDLEFT, &CDiskUtilWnd::OnFieldLeft)
      .command(diskctl::Export, &CDiskUtilWnd::OnExportChosen)
      .command(diskctl::Import, &CDiskUtilWnd::OnImportChosen)
      .command(diskctl::Run, &CDiskUtilWnd::OnRun)
      .command(diskctl::Update, &CDiskUtilWnd::OnUpdateProcess)
      .command(stationcmd::WorkDone, &CDiskUtilWnd::OnAutoRun)
      .command(diskctl::CdWrite, &CDiskUtilWnd::OnCdWrite)
      .control(win::LBN_SELCHANGE, kEntryListId, &CDiskUtilWnd::OnSelChange)
      .command(ID_REFRESH_LAYOUT, &CDiskUtilWnd::OnRelayout);
}

// The window is destroyed while the form and members still exist, because OnDestroyMsg reads the
// folder field from them. The form goes afterwards.
CDiskUtilWnd::~CDiskUtilWnd() {
  destroy();
  SetDspList(nullptr);
}

bool CDiskUtilWnd::Create(const win::Rect& rect, win::Window* owner) {
  m_pOwner = owner;
  return CreateView(owner, rect, kDiskUtilWindowId);
}

// The record must exist before BuildControls makes a form on it, and the controls before
// SetOperation fills the list.
win::LResult CDiskUtilWnd::OnCreate(win::Message&) {
  BuildEntryLists();
  m_pRecord = std::make_unique<CTblData>(StationGlobals().pDatabase, "DSKUTL");
  CTblData& r = *m_pRecord;
  r.AddField("NOHDR", FLD_BOOL, 0, 11, "No Header");
  r.AddField("FROM", FLD_TIME, 0x20, 11, "From");
  r.AddField("TO", FLD_TIME, 0x20, 11, "To");
  r.AddField("INCL", FLD_BOOL, 0, 11, "Inclusive");
  r.AddField("PROC", FLD_STRING, 0, 11, "Process");
  r.AddField("LOC", FLD_STRING, 0, 200, "Folder");
  r.AddField("FILE", FLD_STRING, 0, 200, "File");
  r.SetBool("INCL", true);
  r.SetStr("PROC", m_strProcess);
  // An empty folder setting is the documents folder.
  std::string loc = CfgText("DSKLOC");
  r.SetStr("LOC", loc.empty() ? platform::sys::documentsFolder() : loc);
  BuildControls();
  SetOperation(false);
  if (!m_strProcess.empty()) {
    LoadProcess(m_strProcess);
    // Posted rather than called, so the run starts after creation has finished. It is posted even
    // if the process could not be loaded, so the owner still gets its answer.
    post(win::WM_COMMAND, stationcmd::WorkDone);
  }
  return 0;
}

// Needs m_pRecord. Runs again after a layout change, so it takes the chosen operation from
// m_bImport instead of assuming export.
void CDiskUtilWnd::BuildControls() {
  auto dc = getDC();
  const win::TextMetrics tm = dc->textMetrics();
  m_nCw = tm.aveCharWidth > 0 ? tm.aveCharWidth : 8;
  m_nCh = tm.height + tm.externalLeading + 3;
  auto form = std::make_unique<CDspList>(m_pRecord.get());
  form->SetupFields(kDiskUtilForm, tm, SysSettings().pRecord.get());
  CDspList* dsp = form.get();
  SetDspList(std::move(form));
  RefreshTitle();
  RefreshHelpTopic();
  dsp->SetBkBrush(m_pBrush);
  dsp->CreateEditPrompts(this);
  const int cw = m_nCw, ch = m_nCh;
  // Positions are in character cells, cut to whole pixels. With cells of 8 by 19, at(31, 13, 48,
  // 14.5) becomes 248, 247, 384, 275.
  auto at = [&](double l, double t, double r, double b) {
    return win::Rect{static_cast<int>(l * cw), static_cast<int>(t * ch), static_cast<int>(r * cw),
                     static_cast<int>(b * ch)};
  };
  const std::uint32_t child = win::WS_CHILD | win::WS_VISIBLE;
  m_list.create(this, kEntryListId, win::Rect{0, 0, 10, 10},
                child | win::WS_BORDER | win::WS_VSCROLL | win::LBS_EXTENDEDSEL | win::LBS_NOTIFY |
                    win::LBS_NOINTEGRALHEIGHT);
  m_group.create(this, diskctl::Group, at(31, 0, 61, 2.2), child | win::BS_GROUPBOX, LangString(kTextOperation));
  m_radioExport.create(this, diskctl::Export, at(33, 0.9, 45, 2), child | win::WS_GROUP | win::BS_AUTORADIOBUTTON,
                       LangString(kTextExport));
  m_radioImport.create(this, diskctl::Import, at(47, 0.9, 59, 2), child | win::BS_AUTORADIOBUTTON,
                       LangString(kTextImport));
  m_delete.create(this, diskctl::DeleteExisting, at(31, 2.2, 61, 3.2), child | win::BS_AUTOCHECKBOX,
                  LangString(kTextDelete));
  m_run.create(this, diskctl::Run, at(31, 13, 48, 14.5), child | win::BS_PUSHBUTTON, LangString(kTextExport));
  m_update.create(this, diskctl::Update, at(45, 11.2, 55, 12.5), child | win::BS_PUSHBUTTON, LangString(kTextUpdate));
  m_radioExport.setCheck(m_bImport ? 0 : 1);
  m_radioImport.setCheck(m_bImport ? 1 : 0);
  LayOut();
  dsp->SelectPage(0);
  dsp->ShowValues();
}

void CDiskUtilWnd::LayOut() {
  const win::Rect c = clientRect();
  if (CDspList* dsp = ViewDspList(*this)) dsp->Size(c.width(), c.height());
  // The list runs from column 2 to column 28 and takes nine tenths of the window's height.
  if (m_list.alive()) m_list.move(win::Rect{2 * m_nCw, 0, 28 * m_nCw, static_cast<int>(0.9 * c.height())});
}

win::LResult CDiskUtilWnd::OnSize(win::Message&) {
  LayOut();
  return 0;
}

win::LResult CDiskUtilWnd::OnSetFocus(win::Message&) {
  if (m_list.alive()) m_list.setFocus();
  return 0;
}

// Reads from the form while there is one, and otherwise from the record beneath it.
std::string CDiskUtilWnd::FormStr(const std::string& name) {
  if (IViewForm* f = GetDspList()) return f->GetStr(name);
  return m_pRecord->GetStrCur(name);
}

void CDiskUtilWnd::SetFormStr(const std::string& name, const std::string& value) {
  if (CDspList* dsp = ViewDspList(*this)) dsp->SetStr(name, value);
  else m_pRecord->SetStr(name, value);
}

// A text that does not parse, an empty one included, becomes the empty date. Without a form
// nothing is set.
void CDiskUtilWnd::SetDateRange(const std::string& from, const std::string& to, bool include) {
  CDateTime f, t;
  if (!f.ParseDateTime(from)) f = EmptyDateTime();
  if (!t.ParseDateTime(to)) t = EmptyDateTime();
  if (CDspList* dsp = ViewDspList(*this)) {
    dsp->SetTimeValue("FROM", f);
    dsp->SetTimeValue("TO", t);
    dsp->SetBoolValue("INCL", include);
  }
}

// The header and date fields and the delete box each belong to one direction, so they are shown or
// hidden here. Refilling the list comes last, since it depends on m_bImport.
void CDiskUtilWnd::SetOperation(bool import) {
  m_bImport = import;
  m_radioExport.setCheck(import ? 0 : 1);
  m_radioImport.setCheck(import ? 1 : 0);
  m_delete.show(import);
  m_run.setText(LangString(import ? kTextImport : kTextExport));
  if (CDspList* dsp = ViewDspList(*this))
    for (const char* name : {"NOHDR", "FROM", "TO", "INCL"})
      if (CDspField* f = dsp->FindField(name)) f->Show(!import);
  FillList();
}

void CDiskUtilWnd::FillList() {
  // The selection has to be read before the list is cleared. It is set again by id, because
  // positions differ between the two lists.
  const std::vector<int> selected = SelectedIds();
  m_list.resetContent();
  const CDateTime today = CDateTime::GetCurrentTime();
  for (int id : m_bImport ? m_import : m_export) {
    const int at = m_list.addString(EntryLabel(id));
    m_list.setItemData(at, static_cast<std::uintptr_t>(id));
    // Every listed entry goes back to its default name, so names typed before a change of
    // operation are not kept.
    m_files[id] = DefaultFileName(id, today);
  }
  for (int id : selected) Select(id, true);
  // The file field shows the current entry's name, so that storing it back
  // never blanks an entry's name.
  ShowFile();
  UpdateRunButton();
}

// Searches by id, as list positions change with the rights. An id that is not listed is ignored.
void CDiskUtilWnd::Select(int id, bool on) {
  for (int i = 0; i < m_list.count(); ++i)
    if (static_cast<int>(m_list.itemData(i)) == id) m_list.setSel(i, on);
  UpdateRunButton();
}

std::vector<int> CDiskUtilWnd::SelectedIds() const {
  std::vector<int> ids;
  if (!m_list.alive()) return ids;
  for (int i : m_list.selItems()) ids.push_back(static_cast<int>(m_list.itemData(i)));
  return ids;
}

void CDiskUtilWnd::UpdateRunButton() {
  if (m_run.alive()) m_run.enable(m_list.selCount() > 0);
}

// Files the field's text under the current entry, so m_nCurrent must still be the entry the field
// was shown for.
void CDiskUtilWnd::StoreFile() { m_files[m_nCurrent] = FormStr("FILE"); }
void CDiskUtilWnd::ShowFile() { SetFormStr("FILE", FileName(m_nCurrent)); }

void CDiskUtilWnd::OnSelChange() {
  UpdateRunButton();
  // The text is stored under the old entry before m_nCurrent moves on; the other order would give
  // the new entry the old one's file name.
  StoreFile();
  const int caret = m_list.caretIndex();
  // With several entries selected, the field follows the one that has the caret.
  if (caret >= 0) m_nCurrent = static_cast<int>(m_list.itemData(caret));
  ShowFile();
}

// The placeholders stay in the field and are replaced at each run, so a stored process gets the
// folder of the day it runs.
void CDiskUtilWnd::OnCdWrite() { SetFormStr("LOC", "[CDWRITE]\\[DATE]"); }

// ---- runs

std::string CDiskUtilWnd::ResolveFolder(const std::string& loc, const CDateTime& today) {
  std::string folder = loc;
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.starts_with("[CDWRITE]")) {
    // Without a disc-burning area the files go to the documents folder.
    std::string area = platform::sys::cdBurnFolder();
    if (area.empty()) area = platform::sys::documentsFolder();
    // The tag has nine characters and a separator follows, so the rest starts at 10. With an area
    // of X:/BURN, "[CDWRITE]/[DATE]" becomes "X:/BURN/[DATE]". The length test keeps substr within
    // the text when the tag stands alone.
    folder = area + "/" + (folder.size() > 10 ? folder.substr(10) : std::string());
  }
  if (const std::size_t d = folder.find("[DATE]"); d != std::string::npos)
    folder.replace(d, 6, today.Format("%Y-%m-%d"));
  if (folder.empty()) return folder;
  std::error_code ec;
  // Creates the last level only, and an error is ignored here. A folder that cannot be used shows
  // up when Run tries the files.
  std::filesystem::create_directory(folder, ec);
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string CDiskUtilWnd::DateFilter(const char* field) {
  // Takes edits still in the form into the record first, since the range is read from the record.
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  const CTblData& r = *m_pRecord;
  return DateRangeFilter(field, r.GetTimeCur("FROM"), r.GetTimeCur("TO"), r.GetBoolCur("INCL"));
}

long CDiskUtilWnd::Run() {
  // A name just typed is still only in the field, so it is stored before the entries are read.
  StoreFile();
  // Cleared at the start, or a stop from an earlier run would end this one before its first entry.
  StationStopFlag() = false;
  ShowProgress(LangString(m_bImport ? kTextImport : kTextExport), true, 0, 0);
  const std::string folder = ResolveFolder(FormStr("LOC"), CDateTime::GetCurrentTime());
  long rows = 0;
  int tables = 0;
  // The check in the loop opens export files in append mode: that creates a missing file but does
  // not empty an existing one. A failed entry does not stop those after it.
  m_bFailed = false;
  for (int id : SelectedIds()) {
    if (StationStopFlag()) break;
    ++tables;
    std::string name = FileName(id);
    std::replace(name.begin(), name.end(), '\\', '/');
    // A name that starts with a slash or backslash is a path of its own, and the folder is not put
    // before it.
    const std::string path = name.starts_with("/") ? name : folder + name;
    // A file the entry cannot open fails the run; the entry reports it.
    if (m_bImport ? !std::ifstream(path).is_open() : !std::ofstream(path, std::ios::app).is_open()) m_bFailed = true;
    // The custom ids are tested first because ExportTable takes whatever is left.
    if (m_bImport) rows += ImportTable(id, path);
    else if (id >= 300 && id < 300 + kDataTables) rows += ExportCustomTable(id - 300, path);
    else if (const CustomFormat* c = CustomOf(id)) rows += ExportCustomTrans(id - c->base, c->table, path);
    else rows += ExportTable(id, path);
  }
  CloseProgress(100);
  if (!m_bQuiet) {
    StationLangMessageOver(this, kMsgCounts, m_bImport ? kHelpImportCounts : kHelpExportCounts,
                           msgbox::IconInformation,
                           {rows, LangString(rows == 1 ? 401 : 402), tables, LangString(tables == 1 ? 403 : 404),
                            LangString(m_bImport ? 406 : 405)});
  }
  return rows;
}

long CDiskUtilWnd::ExportTable(int id, const std::string& path) {
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  const bool noHeader = m_pRecord->GetBoolCur("NOHDR");
  std::string filter;
  // The date range applies to transactions and table 75, each by its own time field. Other tables
  // are exported whole.
  if (id >= 30 && id <= 34) filter = DateFilter("TIMEOUT");
  else if (id == 75) filter = DateFilter("TIME");
  // The combined entry has no table of its own: it borrows the TRAN1 record for its fields and
  // reads its rows from the ALLTRANS query.
  const std::string table = id == 34 ? std::string("TRAN1") : std::string(GetTableName(id));
  if (table.empty()) return 0;
  CTblData record(StationGlobals().pDatabase, table);
  record.Init(id == 34 ? 30 : id);
  if (IStatusLine* line = StationStatusLine())
    line->ShowStatusText(formatText(LangString(kStatusExporting, langtype::HelpLine), EntryLabel(id)));
  return ExportRecords(record, path, filter, noHeader, id == 34 ? "ALLTRANS" : "");
}

long CDiskUtilWnd::ImportTable(int id, const std::string& path) {
  const char* table = GetTableName(id);
  // The combined entry is refused, as there is no single table its rows could go to.
  if (!table || !*table || id == 34) return 0;
  CTblData record(StationGlobals().pDatabase, table);
  record.Init(id);
  CImportOptions o;
  o.pParent = this;
  o.pSysLog = StationGlobals().pSysLog;
  o.bDeleteExisting = m_delete.check() != 0;
  o.progressText = formatText(LangString(kStatusImporting, langtype::HelpLine), EntryLabel(id));
  return ImportRecords(record, path, o);
}

long CDiskUtilWnd::ExportCustomTrans(int n, const char* format, const std::string& path) {
  COutputTranUtl util(StationGlobals().pDatabase, SysSettings().pRecord.get(), StationGlobals().pSysLog, this,
                      static_cast<std::uint8_t>(n), false, false);
  CTblData tot(StationGlobals().pDatabase, "TOT");
  tot.Init(30);
  tot.AddField("TMP", FLD_DOUBLE, 0, 10, "TMP");
  util.m_pSet->AddTable(&tot);
  util.m_pSet->LoadAsc(format);
  std::string filter = DateFilter("TIMEOUT");
  const std::string& own = util.m_pSet->GetAscFilter();
  // The format's own filter narrows the date range. With just one of the two present it stands
  // alone, so no stray And is left.
  if (!own.empty()) filter = filter.empty() ? own : filter + " And " + own;
  const std::uint8_t flags = util.m_pSet->GetAscFilterFlags() & 0x18;
  // The two bits choose a suffix for the query name: 0x08 gives D, 0x18 M, 0x10 W, and neither
  // gives none. For table 1 with both bits set the name is TRAN2M.
  const char* group = flags == 0x08 ? "D" : flags == 0x18 ? "M" : flags == 0x10 ? "W" : "";
  const std::string base = n == 4 ? std::string("ALLTRANS") : formatText("TRAN%d", n + 1);
  // A plain single table needs no query name. The number given to the constructor already selects
  // it.
  if (*group || n == 4) util.m_pTran->SetQueryName(base + group);
  if (!util.OpenSets(filter, util.m_pSet->GetAscSort())) return 0;
  const long rows = util.ExportTrans(this, path);
  // Reached only when OpenSets succeeded, so each opened set is closed once the rows are written.
  util.CloseSets();
  return rows;
}

long CDiskUtilWnd::ExportCustomTable(int n, const std::string& path) {
  COutputTranUtl util(StationGlobals().pDatabase, SysSettings().pRecord.get(), StationGlobals().pSysLog, this, 0,
                      false, false);
  util.m_pSet->LoadAsc("ASCA", n);
  return util.ExportTableAscii(n, this, path);
}

// ---- export processes

bool CDiskUtilWnd::ProcessText(std::string& text) {
  text.clear();
  const CDateTime today = CDateTime::GetCurrentTime();
  auto refused = [this](const std::string& name) {
    StationLangMessageOver(this, kMsgBraceInName, kHelpBraceInName, msgbox::IconExclamation, {name});
    return false;
  };
  for (int id : SelectedIds()) {
    const std::string file = Upper(FileName(id));
    // A default name is left out so that it is worked out afresh on each load. Stored as text, a
    // transaction file would keep the day the process was saved.
    if (file == Upper(DefaultFileName(id, today))) {
      text += formatText("%d ", id);
      continue;
    }
    // Braces mark where a stored name begins and ends, so a name or folder containing one could
    // not be read back.
    if (file.find_first_of("{}") != std::string::npos) return refused(FileName(id));
    text += formatText("{%d,%s} ", id, file);
  }
  const std::string loc = FormStr("LOC");
  if (loc.find_first_of("{}") != std::string::npos) return refused(loc);
  text += formatText("{999,%s} ", loc);
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  text += formatText(" 998,%d", m_pRecord->GetBoolCur("NOHDR") ? 1 : 0);
  return true;
}

// Returns false when a name is refused, the operator declines or the record is not found.
// Otherwise the result is that of the database call.
bool CDiskUtilWnd::SaveProcess(bool isNew, const std::string& name) {
  StoreFile();
  std::string text;
  if (!ProcessText(text)) return false;
  CTblData proc(StationGlobals().pDatabase, "PROCEXP");
  proc.Init(64);
  const std::string filter = formatText("[ID] = '%s'", SqlQuote(name));
  std::string change;
  if (isNew) {
    proc.SetStr("ID", name);
    proc.SetStr("PROC", text);
    return proc.AddNew(StationGlobals().pSysLog, change, false);
  }
  // Updating a process with nothing selected is taken as a wish to delete it, after a question.
  if (SelectedIds().empty()) {
    if (StationLangMessageOver(this, kMsgDeleteProcess, kHelpDeleteProcess, msgbox::YesNo | msgbox::IconQuestion,
                               {name}) != msgbox::IdYes)
      return false;
    return proc.Delete(filter, false);
  }
  if (!proc.Load(filter)) return false;
  proc.SetStrNew("PROC", text);
  return proc.Update(filter, StationGlobals().pSysLog, change, false);
}

// False means nothing was loaded, even when the operator agreed to create the process. In that
// case the present selection is saved under the name.
bool CDiskUtilWnd::LoadProcess(const std::string& name) {
  CTblData proc(StationGlobals().pDatabase, "PROCEXP");
  proc.Init(64);
  if (!proc.Load(formatText("[ID] = '%s'", SqlQuote(name)))) {
    if (StationLangMessageOver(this, kMsgProcessMissing, kHelpProcessMissing, msgbox::YesNo | msgbox::IconQuestion,
                               {name}) == msgbox::IdYes)
      SaveProcess(true, name);
    return false;
  }
  // Index -1 addresses all entries of a Win32 list box, so the old selection is gone before the
  // stored one is set.
  m_list.setSel(-1, false);
  CTokenizer tok{proc.GetStr("PROC"), 0};
  for (std::string t = NextTokenBraced(tok); !t.empty(); t = NextTokenBraced(tok)) {
    // atoi stops at the comma, so "30,DAY.ASC" gives 30, and a bare number gives itself with an
    // empty value.
    const int number = std::atoi(t.c_str());
    // Splits at the first comma, so further commas stay part of the name or folder.
    const std::size_t comma = t.find(',');
    const std::string value = comma == std::string::npos ? std::string() : t.substr(comma + 1);
    if (number == 999) SetFormStr("LOC", value);
    else if (number == 998) {
      if (CDspList* dsp = ViewDspList(*this)) dsp->SetBoolValue("NOHDR", std::atoi(value.c_str()) != 0);
    } else {
      Select(number, true);
      // An empty value leaves the default name that FillList put there.
      if (!value.empty()) m_files[number] = value;
    }
  }
  ShowFile();
  UpdateRunButton();
  return true;
}

void CDiskUtilWnd::OnUpdateProcess() {
  const std::string name = FormStr("PROC");
  if (!name.empty()) SaveProcess(false, name);
}

win::LResult CDiskUtilWnd::OnFieldLeft(win::Message& m) {
  CDspList* dsp = ViewDspList(*this);
  int position = -1;
  if (!dsp || !dsp->FindField("PROC", &position)) return 0;
  // Leaving any other field is ignored. With PROC at position 4, only control 604 loads a process.
  if (static_cast<int>(m.wParam) != kFieldControlBase + position) return 0;
  const std::string name = FormStr("PROC");
  if (!name.empty()) LoadProcess(name);
  return 0;
}

void CDiskUtilWnd::OnAutoRun() {
  if (m_bQuiet || StationLangMessageOver(this, kMsgPerformExports, kHelpPerformExports,
                                         msgbox::YesNo | msgbox::IconQuestion) == msgbox::IdYes)
    Run();
  // The owner hears back even if the operator said No, because a sequence of steps would otherwise
  // wait on this window. kStepFailed goes along when a file could not be opened.
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, stationcmd::WorkDone, m_bFailed ? kStepFailed : 0);
}

void CDiskUtilWnd::OnRelayout() {
  // Values still in the form are saved to the record before the form is dropped; the new one is
  // built on the same record.
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  for (win::Window* w : std::initializer_list<win::Window*>{&m_list, &m_group, &m_radioExport, &m_radioImport,
                                                            &m_delete, &m_run, &m_update})
    w->destroy();
  // The controls and form must be gone before BuildControls creates them again with the new
  // character size.
  SetDspList(nullptr);
  BuildControls();
  SetOperation(m_bImport);
}

win::LResult CDiskUtilWnd::OnDestroyMsg(win::Message&) {
  // A changed folder becomes the station's setting.
  CTblData* cfg = SysSettings().pRecord.get();
  if (!cfg || !cfg->FindField("DSKLOC") || !m_pRecord) return 0;
  const std::string loc = FormStr("LOC");
  const std::string setting = cfg->GetStr("DSKLOC");
  // An empty setting stands for the documents folder, so leaving that default alone writes
  // nothing.
  if (loc == (setting.empty() ? platform::sys::documentsFolder() : setting)) return 0;
  cfg->SetStrNew("DSKLOC", loc);
  std::string change = "45 1";
  cfg->Update(kSettingsFilter, StationGlobals().pSysLog, change, false);
  return 0;
}

// Null when the window could not be created; otherwise the caller owns it.
std::unique_ptr<CDiskUtilWnd> OpenDiskUtilWnd(const win::Rect& rect, win::Window* owner, const std::string& process,
                                              bool quiet) {
  auto w = std::make_unique<CDiskUtilWnd>(process, quiet);
  if (!w->Create(rect, owner)) return nullptr;
  return w;
}
