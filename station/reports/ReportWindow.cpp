/*
 * Shows the lists of built-in and custom reports with their ranges, dates, unit and printer, and
 * previews or prints the selected ones. A run goes from the selected list entries through Run,
 * which builds a filter, fills TRANRPT under a lock, and hands each report to the report module
 * with a file name, scope text and selection formula. The form edits m_sumRpt, while each report
 * keeps its own range in its ReportItem; StoreRange and TakeRange move that range between the two,
 * so the old item must be stored before another is taken. A process is a saved selection, kept as
 * text in table PROCRPT.
 */
#include "station/reports/ReportWindow.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/records/FldItem.h"
#include "common/records/SqlQuote.h"
#include "common/records/TableCatalog.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/ui/PrinterList.h"
#include "common/values/UnitSettings.h"
#include "common/values/WtValue.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/ipc/ShellOpen.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "station/reports/RptDll.h"
#include "station/reports/TranRptLock.h"
#include "reporting/RptExports.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;
using namespace rptwnd;

namespace {

// Language texts of the window.
constexpr int kTxtPrint = 467, kTxtClose = 468, kTxtPreview = 473, kTxtCustomReport = 474, kTxtUpdate = 476,
              kTxtPrintPreview = 480, kTxtStandard = 481, kTxtCustom = 482;
// Numbers 527 to 532 have no constant here: FillBuiltInList works them out from the report codes
// 15 to 20.
constexpr int kTxtLog = 521, kTxtSummary = 522, kTxtDetail = 523, kTxtPie = 524, kTxtTypeAcc = 525,
              kTxtInvoices = 526, kTxtTranLog = 533, kTxtTypeSummary = 534;
constexpr int kMsgPrinterNotFound = 2000, kHelpPrinterNotFound = 2001, kMsgRunProcess = 2002,
              kHelpRunProcess = 2003, kMsgAddProcess = 2004, kHelpAddProcess = 2005;
constexpr int kMsgDeleteProcess = 11110;  // "Report process [%s] has no report selected.\r\nDelete it?"
constexpr int kMsgWindowNotCreated = 180;
// Stands in the printer field for "no printer chosen". Run compares against this exact text and
// then makes no Printer call, so it must stay the same where it is set and where it is tested.
constexpr const char* kDefaultPrinter = "[Default Printer]";
// The leading underscore keeps this file out of the custom list, because FillCustomList skips such
// names. OnCustomReport opens it when there is no single custom report to open.
constexpr const char* kCustomStarter = "_CUST.RPT";

// The major field of data table t in a transaction.
constexpr std::array<const char*, kDataTables> kMajorFields = {
    "VEHID", "MTLID", "ORDID", "ACTID", "TRLID", "OWNID", "GNID1", "GNID2",
    "GNID3", "GNID4", "GNID5", "GNID6", "GNID7", "GNID8", "GNID9", "GNID10"};

// The report unit's decimals and division, as the reports show them.
constexpr std::array<int, WT_UNIT_COUNT> kUnitDecimals = {2, 0, 0, 2, 2};
// Both arrays are indexed by the unit's position in the unit chooser, so their order must follow
// WtUnitText. Index 1, for example, gives 0 decimals and a division of 20.
constexpr std::array<double, WT_UNIT_COUNT> kUnitDivisions = {0.01, 20.0, 10.0, 0.01, 0.01};

// Without a profile no right is held, so a list filled at that time leaves out the reports that
// need one.
bool Right(const char* name) {
  const CTblData* profile = StationGlobals().pProfile;
  return profile && profile->GetBool(name);
}
// The level is 0 without a profile, which fails the "above 50" tests in FillBuiltInList.
int Level() {
  const CTblData* profile = StationGlobals().pProfile;
  return profile ? profile->GetByte("LVL") : 0;
}
// May be null while no settings record is loaded; callers test it or go through SettingOn.
CTblData* Settings() { return SysSettings().pRecord.get(); }
bool SettingOn(const char* key) { return Settings() && Settings()->GetBool(key); }

// Data tables 0 to kDataTables - 1 take the caption from the settings; other numbers fall back to
// GetTableTitle, and a null title becomes an empty text.
std::string TableTitle(int t) {
  if (t >= 0 && t < kDataTables) return SysSettings().dataCaptions[static_cast<std::size_t>(t)];
  const char* title = GetTableTitle(t);
  return title ? title : "";
}

// A text as a literal of the report formulas: single quotes, a quote doubled.
std::string FormulaText(std::string_view text) {
  // The doubling keeps a quote inside an identifier from ending the literal early: 5' bar becomes
  // '5'' bar'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// A transaction number with every digit it has (the shortest text that
// reads back as the same number).
std::string TranNumber(double value) {
  // Fixed notation keeps an exponent out of the formula: 1234567.0 gives 1234567. to_chars writes
  // no terminating zero, so the length has to come from r.ptr.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// For the scope text that the operator reads. The database filter does not use it: BuildTranFilter
// needs month first whatever the setting says.
std::string DateText(const CDateTime& date) {
  switch (SysSettings().byDateFmt) {
    case 2: return date.Format("%d/%m/%Y");
    case 3: return date.Format("%Y/%m/%d");
    default: return date.Format("%m/%d/%Y");
  }
}

// A valid date of value 0 also counts as "no date", so it sets no limit in the filter and does not
// appear in the scope.
bool Dated(const CDateTime& d) { return d.IsValid() && d.GetValue() != 0.0; }

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Settings keys whose values a report never gets: passwords and the mail
// account's credentials.
bool SecretSettingsKey(std::string_view key, const CFldItem* item) {
  // The item's own mark is tested first, then the key's name, so a key for which no field was
  // found is still judged by its name. PASS and PWD count anywhere in the name; the account words
  // count only after a mail prefix.
  if (item && item->IsSecret()) return true;
  const std::string k = Upper(key);
  if (k.find("PASS") != std::string::npos || k.find("PWD") != std::string::npos) return true;
  const bool mail = k.starts_with("SMTP") || k.starts_with("POP") || k.starts_with("MAIL");
  return mail && (k.find("USER") != std::string::npos || k.find("AUTH") != std::string::npos ||
                  k.find("LOGIN") != std::string::npos || k.find("ACCOUNT") != std::string::npos);
}

// Built-in and custom reports share one number range split at kFirstCustomCode, from which
// FillCustomList starts counting.
bool ListedAsBuiltIn(int code) { return code < kFirstCustomCode; }

// The report file of a built-in report code ("" for an unknown code).
std::string BuiltInFile(int code) {
  // Codes from 100 and from 200 carry the data table in their remainder: 103 is the log and 203
  // the summary of table 3. Each group shares one file, and the table reaches the report through
  // the major field and the selection formula. Run puts the prefix before the name returned here.
  if (code >= 100 && code < 100 + kDataTables) return "Log.RPT";
  if (code >= 200 && code < 200 + kDataTables) return "Sum.RPT";
  switch (code) {
    case 11: return "CRNLG.RPT";
    case 12: return "ACDET.RPT";
    case 5: return "ACINV.RPT";
    case 13: return "MSUM.RPT";
    case 14: return "MPIE.RPT";
    case 24: return "TypSum.RPT";
    case 15: return "HTSUM.RPT";
    case 16: return "HTBAR.RPT";
    case 17: return "DTSUM.RPT";
    case 18: return "DTBAR.RPT";
    case 19: return "MTSUM.RPT";
    case 20: return "MTBAR.RPT";
    case 1: return "ACC.RPT";
    default: return {};
  }
}

// These reports are limited by transaction number instead of by an identifier. ShowRangeFields and
// RangeSelection both ask here, so the fields shown and the formula built agree.
bool TranRange(int code) { return code == 11 || (code >= 15 && code <= 20); }

// The data table whose identifiers a built-in report selects on, and the
// table of its major field (-1 none).
int RangeTableOf(int code) {
  // Codes 12 and 5 work on table 3 and code 13 on table 1. Code 107 gives 7, and code 24 gives -1,
  // which hides the identifier fields.
  if (code == 12 || code == 5) return 3;
  if (code == 13) return 1;
  if (code >= 100 && code < 100 + kDataTables) return code - 100;
  if (code >= 200 && code < 200 + kDataTables) return code - 200;
  return -1;
}
// Code 14 groups by table 1 but offers no identifier range, which is why it is handled here and
// not in RangeTableOf.
int MajorTableOf(int code) { return code == 14 ? 1 : RangeTableOf(code); }

bool Contains(std::initializer_list<int> codes, int code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The tokens of a PROC text: blanks part them, a quoted text is one token.
std::vector<std::string> ProcTokens(std::string_view text) {
  // Reads what SaveProcessReports writes: 11 24 * "Day list" gives the four tokens 11, 24, * and
  // Day list. The quotes themselves are dropped.
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      const std::size_t end = text.find('"', i + 1);
      // A quote that is not closed takes the rest of the text as one token, and the scan ends
      // there.
      out.emplace_back(text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      const std::size_t end = std::min(text.find(' ', i), text.size());
      out.emplace_back(text.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// A custom report's list text and range table from its file name.
void CustomName(const std::string& file, ReportItem& item) {
  // The caller has checked that the name has at least five characters and ends in .RPT, so cutting
  // four leaves at least one.
  std::string name = file.substr(0, file.size() - 4);
  // A name ending in _Tnn names its range table. "Loads_T03.RPT" gives table 3 and the text
  // "Loads", and "Loads_T53.RPT" gives 53, which means the ID of table 3's own record instead of
  // the field in the transaction. The size test comes first because the later ones index back from
  // the end.
  if (name.size() >= 5 && name[name.size() - 4] == '_' && std::toupper(static_cast<unsigned char>(name[name.size() - 3])) == 'T' &&
      std::isdigit(static_cast<unsigned char>(name[name.size() - 2])) &&
      std::isdigit(static_cast<unsigned char>(name[name.size() - 1]))) {
    const int t = std::atoi(name.c_str() + name.size() - 2);
    // Other numbers leave rangeTable as the item was made, though the tag is still cut from the
    // text. This check matters later: RangeSelection uses the number as an index into
    // kMajorFields.
    if (t < kDataTables || (t >= 50 && t < 50 + kDataTables)) item.rangeTable = t;
    name.erase(name.size() - 4);
  }
  // "!n!" becomes language text n.
  std::string text;
  // "!521! A" becomes language text 521 followed by " A". An exclamation mark without digits and a
  // closing mark after it is copied as it stands.
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] == '!') {
      std::size_t j = i + 1;
      while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) ++j;
      if (j > i + 1 && j < name.size() && name[j] == '!') {
        text += LangString(std::atoi(name.c_str() + i + 1));
        i = j + 1;
        continue;
      }
    }
    text += name[i++];
  }
  item.text = text;
}

}  // namespace

// ---------------------------------------------------------------- creation

CReportWindow::CReportWindow(std::string process, int tranChoice, bool automatic)
    : m_strProcess(std::move(process)), m_nTranChoice(tranChoice), m_bAutomatic(automatic) {
  // The constructor just stores its arguments and binds the handlers; the form, the controls and
  // the report module come with Create. Both lists share the handlers for selection and double
  // click, so these find the list concerned through the tabs and the counts.
  m_strCaption = "Reports";
  m_font = win::Font::point(140, "Arial Bold", win::FW_BOLD);
  win::MessageMap<CReportWindow>(this)
      .on(win::WM_SIZE, &CReportWindow::OnSizeMsg)
      .on(kRptSettingValue, &CReportWindow::OnSettingValue)
      .on(kRptLanguageText, &CReportWindow::OnLanguageText)
      .on(WM_FIELDLEFT, &CReportWindow::OnFieldLeft)
      .command(kCmdPreview, &CReportWindow::OnPreview)
      .command(kCmdPrint, &CReportWindow::OnPrint)
      .command(kCmdSaveProcess, &CReportWindow::OnSaveProcess)
      .command(kCmdCustomReport, &CReportWindow::OnCustomReport)
      .command(kCmdClosePreview, &CReportWindow::OnClosePreview)
      .command(kCmdRunProcess, &CReportWindow::OnRunProcess)
      .command(ID_VIEW_CANCEL, &CReportWindow::OnEscape)
      .command(ID_REFRESH_LAYOUT, &CReportWindow::OnRelayout)
      .control(win::LBN_SELCHANGE, kBuiltInList, &CReportWindow::OnSelChange)
      .control(win::LBN_SELCHANGE, kCustomList, &CReportWindow::OnSelChange)
      .control(win::LBN_DBLCLK, kBuiltInList, &CReportWindow::OnListDblClk)
      .control(win::LBN_DBLCLK, kCustomList, &CReportWindow::OnListDblClk)
      .notify(win::TCN_SELCHANGE, kTabs, &CReportWindow::OnTabChange);
}

// The order matters: the viewer is closed and the report module shut down while the window still
// exists, and the status bar gets its panes back if a preview was open. The form is dropped next,
// as it works on m_sumRpt, and the window is destroyed before the members go.
CReportWindow::~CReportWindow() {
  if (m_pRptDll) {
    m_pRptDll->Close();
    m_pRptDll->DeInit();
    if (m_bPreview) GiveBackPanes();
    m_pRptDll.reset();
  }
  SetDspList(nullptr);
  destroy();
}

// The record must exist before the form built on it, and the lists must be filled before
// LoadProcessReports can select in them. On a false return nothing but the failed view creation
// has been tried, so m_pRptDll is still null and the destructor passes over it.
bool CReportWindow::Create(win::Window* parent, const win::Rect& rect) {
  if (!CreateView(parent, rect, kViewId)) return false;
  {
    auto dc = getDC();
    dc->selectFont(m_font);
    const win::TextMetrics tm = dc->textMetrics();
    // At least 1, since Layout multiplies column positions by this width and 0 would put every
    // control at the left edge.
    m_nCharWidth = std::max(1, tm.aveCharWidth);
    m_nLineHeight = tm.height + tm.externalLeading + 3;
  }
  setFont(m_font);
  BuildRecord();
  BuildForm();
  BuildControls();
  m_pRptDll = std::make_unique<CRptDll>();
  SetTheRptDll(m_pRptDll.get());
  m_pRptDll->Init();
  if (!m_strProcess.empty()) {
    LoadProcessReports(m_strProcess);
    // Posted, not called, so the run starts from the message loop after Create has returned and
    // the window is complete.
    post(win::WM_COMMAND, kCmdRunProcess);
  }
  UpdateButtons();
  setFocus();
  return true;
}

// The record lives in memory as the form's store and is built once. OnRelayout makes a new form on
// the same record, which is how entries survive a change of layout or language.
void CReportWindow::BuildRecord() {
  m_sumRpt.AddField("FROM", FLD_TIME, 0x20, 11, "FROM");
  m_sumRpt.AddField("TO", FLD_TIME, 0x20, 11, "TO");
  m_sumRpt.AddField("INCL", FLD_BOOL, 0, 11, "INCL");
  m_sumRpt.AddField("PRT", FLD_STRING, 0, 50, "PRT");
  m_sumRpt.AddField("PROC", FLD_STRING, 0, 11, "PROC");
  m_sumRpt.AddField("DIR", FLD_BYTE, 0, 11, "DIR");
  m_sumRpt.AddField("IDFROM", FLD_STRING, 0, 15, "IDFROM");
  m_sumRpt.AddField("IDTO", FLD_STRING, 0, 15, "IDTO");
  m_sumRpt.AddField("TRANFROM", FLD_DOUBLE, 0, 8, "TRANFROM");
  m_sumRpt.AddField("TRANTO", FLD_DOUBLE, 0, 8, "TRANTO");
  CDateTime none;
  // Null dates mean no limit: Dated rejects them, so BuildTranFilter adds no condition for them.
  none.SetStatus(CDateTime::null);
  m_sumRpt.SetTime("FROM", none);
  m_sumRpt.SetTime("TO", none);
  m_sumRpt.SetBool("INCL", true);
  std::string printer = Settings() ? Settings()->GetStr("RPTPRT") : std::string();
  m_sumRpt.SetStr("PRT", printer.empty() ? kDefaultPrinter : printer);
  m_sumRpt.SetStr("PROC", m_strProcess);
}

// Also called by OnRelayout, which replaces a form already in use. m_pForm is a plain pointer to
// the form that SetDspList now owns, so it has to be set again with each new form, before the
// calls below use it.
void CReportWindow::BuildForm() {
  auto form = std::make_unique<CDspList>(&m_sumRpt);
  win::TextMetrics tm;
  {
    auto dc = getDC();
    dc->selectFont(m_font);
    tm = dc->textMetrics();
  }
  form->SetupFields(kForm, tm, Settings());
  m_pForm = form.get();
  SetDspList(std::move(form));
  RefreshTitle();
  RefreshHelpTopic();
  m_pForm->CreateEditPrompts(this);
  m_pForm->Size(clientRect().width(), clientRect().height());
  m_pForm->SelectPage(0);
  m_pForm->ShowValues();
  m_pForm->RefreshChanged();  // a rebuilt form shows what the operator had entered
  // Without the MATIO setting the direction is hidden, and Run then takes 0 for it whatever the
  // record holds.
  if (CDspField* dir = m_pForm->FindField("DIR"); dir && !SettingOn("MATIO")) dir->Show(0);
  // No report is current yet, so the range fields start hidden; OnRelayout brings them back
  // through TakeRange.
  ShowRangeFields(nullptr);
}

void CReportWindow::BuildControls() {
  const std::uint32_t child = win::WS_CHILD | win::WS_VISIBLE | win::WS_TABSTOP;
  // The tabs exist only with this right, so other methods test m_tabs.alive() before they ask for
  // the current tab. The custom list is created in either case, hidden, and stays empty without
  // the right.
  const bool custom = Right("CUSTRPT");
  if (custom) {
    m_tabs.create(this, kTabs, {}, child);
    m_tabs.insertItem(0, LangString(kTxtStandard));
    m_tabs.insertItem(1, LangString(kTxtCustom));
    m_tabs.setCurSel(0);
    m_tabs.setFont(m_font);
  }
  m_builtIn.create(this, kBuiltInList, {},
                   child | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY | win::LBS_EXTENDEDSEL);
  m_custom.create(this, kCustomList, {},
                  (child & ~win::WS_VISIBLE) | win::WS_BORDER | win::WS_VSCROLL | win::LBS_NOTIFY |
                      win::LBS_EXTENDEDSEL | win::LBS_SORT);
  // In simple mode there is no chooser and Run uses a fixed choice instead of reading it.
  if (!SysSettings().bSimple) {
    m_tranChooser.create(this, kTranChooser, {}, child | win::CBS_DROPDOWNLIST | win::WS_VSCROLL);
    for (int i = 0; i < kTranTables; ++i) {
      std::string caption;
      ExtractLangStr(Settings() ? Settings()->GetStr("TRN" + std::to_string(i)) : std::string(), caption,
                     CurrentLanguage());
      if (caption.empty()) caption = SysSettings().tranCaptions[static_cast<std::size_t>(i)];
      m_tranChooser.addString(caption);
    }
    // Added after the kTranTables captions, so its index equals kTranTables. Run and
    // PrepareTranRpt recognise "All" by a choice that is not below that number, so it must stay
    // last.
    m_tranChooser.addString("All");
    m_tranChooser.setCurSel(0);
  }
  m_unitChooser.create(this, kUnitChooser, {}, child | win::CBS_DROPDOWNLIST | win::WS_VSCROLL);
  for (int u = 0; u < WT_UNIT_COUNT; ++u) m_unitChooser.addString(std::string(WtUnitText(u)));
  const int rptUnit = Settings() ? Settings()->GetByte("RPTUNT") : 0;
  // RPTUNT counts from 1 and the chooser from 0: a setting of 3 selects entry 2. A value outside 1
  // to 5, as well as a missing settings record, selects the current unit.
  m_unitChooser.setCurSel(rptUnit >= 1 && rptUnit <= 5 ? rptUnit - 1 : UnitSettings().GetCurrentUnit());
  m_preview.create(this, kCmdPreview, {}, child | win::BS_PUSHBUTTON, LangString(kTxtPreview));
  m_print.create(this, kCmdPrint, {}, child | win::BS_PUSHBUTTON, LangString(kTxtPrint));
  m_saveProcess.create(this, kCmdSaveProcess, {}, child | win::BS_PUSHBUTTON, LangString(kTxtUpdate));
  if (Right("TRG")) {
    m_customReport.create(this, kCmdCustomReport,
                          {65 * m_nCharWidth, 0, 80 * m_nCharWidth, m_nLineHeight * 14 / 10},
                          child | win::BS_PUSHBUTTON, LangString(kTxtCustomReport));
  }
  m_closePreview.create(this, kCmdClosePreview, {}, (child & ~win::WS_VISIBLE) | win::BS_PUSHBUTTON,
                        LangString(kTxtClose));
  m_caption.create(this, kPreviewCaption, {}, win::WS_CHILD, LangString(kTxtPrintPreview));
  for (win::Window* w : std::initializer_list<win::Window*>{&m_builtIn, &m_custom, &m_tranChooser, &m_unitChooser,
                                                            &m_preview, &m_print, &m_saveProcess, &m_customReport,
                                                            &m_closePreview, &m_caption}) {
    // The transaction chooser and the custom report button may not have been created, depending on
    // simple mode and the operator's rights.
    if (!w->alive()) continue;
    w->setFont(m_font);
    w->bringToTop();
  }
  if (m_tabs.alive()) m_tabs.bringToTop();
  FillBuiltInList();
  FillCustomList();
  Layout();
}

// Rights, tables in use and the operator's level decide what is listed. Each list line carries its
// index into m_builtInItems as item data, which ItemOf uses to get back to the report. m_pCurItem
// points into these vectors, so refilling one while a report is current would leave that pointer
// dangling.
void CReportWindow::FillBuiltInList() {
  m_builtInItems.clear();
  const CSysSettings& s = SysSettings();
  const auto add = [&](int code, std::string text) {
    ReportItem item;
    item.code = code;
    item.rangeTable = RangeTableOf(code);
    item.text = std::move(text);
    m_builtInItems.push_back(std::move(item));
  };
  const auto titled = [](int textId, int t) { return formatText(LangString(textId), {TableTitle(t)}); };
  if (Right("CRNLOG")) add(11, LangString(kTxtTranLog));
  for (int t = 0; t < kDataTables; ++t) {
    if (!s.dataInUse[static_cast<std::size_t>(t)]) continue;
    const std::string n = std::to_string(t);
    if (t == 3 && Right("T3S")) {
      add(12, titled(kTxtDetail, 3));
      add(5, titled(kTxtInvoices, 3));
    }
    // Tables 1 and 2 get no log or summary from this general pair. Table 1 has its own reports,
    // codes 13 and 14, below.
    if (t != 1 && t != 2 && Right(("T" + n + "L").c_str())) add(100 + t, titled(kTxtLog, t));
    if (t != 1 && t != 2 && Right(("T" + n + "S").c_str())) add(200 + t, titled(kTxtSummary, t));
    if (t == 1 && Right("T1S")) {
      add(13, titled(kTxtSummary, 1));
      if (Level() > 50) add(14, titled(kTxtPie, 1));
    }
  }
  add(24, LangString(kTxtTypeSummary));
  if (Right("CRNLOG")) {
    // Odd codes need just the CRNLOG right, even ones also a level above 50. The language text
    // follows the code: 15 uses text 527 and 20 uses 532.
    for (int code = 15; code <= 20; ++code)
      if (code % 2 == 1 || Level() > 50) add(code, LangString(527 + code - 15));
  }
  if (s.bTypeAcc && Right("ACCRPT"))
    add(1, formatText(LangString(kTxtTypeAcc), {s.tranCaptions[0], s.tranCaptions[1]}));
  m_builtIn.resetContent();
  for (std::size_t i = 0; i < m_builtInItems.size(); ++i) {
    const int at = m_builtIn.addString(m_builtInItems[i].text);
    m_builtIn.setItemData(at, i);
  }
}

void CReportWindow::FillCustomList() {
  m_customItems.clear();
  m_custom.resetContent();
  if (!Right("CUSTRPT")) return;
  std::error_code ec;
  // Codes are given out in the order the folder is read, so a report's code can change when files
  // are added or removed. Saved processes therefore refer to custom reports by their text.
  int code = kFirstCustomCode;
  for (const auto& e : std::filesystem::directory_iterator(StationConfig().strReportsFolder, ec)) {
    const std::string file = e.path().filename().string();
    // At least one character must stand before .RPT. Names with a leading underscore are left out;
    // the built-in report files and the custom starter have one.
    if (file.size() < 5 || file[0] == '_' || Upper(file.substr(file.size() - 4)) != ".RPT") continue;
    if (!e.is_regular_file(ec)) continue;
    ReportItem item;
    item.code = code++;
    item.file = file;
    CustomName(file, item);
    m_customItems.push_back(std::move(item));
  }
  for (std::size_t i = 0; i < m_customItems.size(); ++i) {
    const int at = m_custom.addString(m_customItems[i].text);
    // The list sorts its lines, so a line's position differs from the vector index. The index goes
    // with the line as item data, set at the position addString returned.
    m_custom.setItemData(at, i);
  }
}

// Positions are in character widths and line heights, so they follow the font. Fractions are
// written as multiply, then divide, to lose less in whole numbers: with h = 21, h * 3 / 2 is 31.
// Both lists share one place, since the tabs show one of them at a time.
void CReportWindow::Layout() {
  const int w = m_nCharWidth, h = m_nLineHeight;
  const win::Rect client = clientRect();
  const int listHeight = client.height() * 8 / 10;
  const auto place = [](win::Window& c, int left, int top, int width, int height) {
    if (c.alive()) c.move({left, top, left + width, top + height});
  };
  place(m_tabs, 2 * w, 0, 34 * w, h * 3 / 2);
  place(m_builtIn, 2 * w, h * 3 / 2, 34 * w, listHeight);
  place(m_custom, 2 * w, h * 3 / 2, 34 * w, listHeight);
  place(m_tranChooser, 38 * w, 0, 15 * w, listHeight);
  place(m_unitChooser, 55 * w, 0, 8 * w, listHeight);
  place(m_preview, 38 * w, h * 21 / 2, 15 * w, h * 3 / 2);
  place(m_print, 38 * w, h * 51 / 4, 15 * w, h * 3 / 2);
  place(m_saveProcess, 52 * w, h * 82 / 10, 10 * w, h * 13 / 10);
  place(m_closePreview, client.width() - 12 * w, 0, 12 * w, h);
  place(m_caption, 0, 0, std::max(0, client.width() - 12 * w), h);
}

// ---------------------------------------------------------------- lists

win::Button* CReportWindow::CommandButton(int id) {
  for (win::Button* b : {&m_preview, &m_print, &m_saveProcess, &m_customReport, &m_closePreview})
    if (b->alive() && b->id() == id) return b;
  return nullptr;
}

// Counts both lists, also the hidden one, as a selection can span the two tabs.
int CReportWindow::SelectedCount() const { return m_builtIn.selCount() + m_custom.selCount(); }

// A preview shows a single report, while printing takes any number from one up. OnPreview and
// OnPrint test the count again.
void CReportWindow::UpdateButtons() {
  const int n = SelectedCount();
  m_preview.enable(n == 1);
  m_print.enable(n >= 1);
}

ReportItem* CReportWindow::ItemOf(win::ListBox& list, int index) {
  // Returns null for an index outside the list, such as -1 when there is no caret line. The
  // pointer goes into the item vector and holds until that vector is filled again.
  if (index < 0 || index >= list.count()) return nullptr;
  auto& items = &list == &m_builtIn ? m_builtInItems : m_customItems;
  const std::size_t i = list.itemData(index);
  return i < items.size() ? &items[i] : nullptr;
}

ReportItem* CReportWindow::FocusItem() {
  // The current report is the line with the caret, which need not be selected: in a list with
  // extended selection, Ctrl can move the caret or take the selection off its line.
  win::ListBox& list = m_tabs.alive() && m_tabs.curSel() == 1 ? m_custom : m_builtIn;
  return ItemOf(list, list.caretIndex());
}

// Writes the range on the form back to the current report. It does nothing, not even ReadChanged,
// without a current report, so callers that need the other fields read the form themselves.
void CReportWindow::StoreRange() {
  if (!m_pCurItem || !m_pForm) return;
  m_pForm->ReadChanged();
  m_pCurItem->idFrom = m_pForm->GetStr("IDFROM");
  m_pCurItem->idTo = m_pForm->GetStr("IDTO");
  m_pCurItem->tranFrom = m_pForm->GetDbl("TRANFROM");
  m_pCurItem->tranTo = m_pForm->GetDbl("TRANTO");
}

// Makes a report current and shows its range. The old report's range is overwritten on the form
// here, so StoreRange must have run before; a null item empties the fields.
void CReportWindow::TakeRange(ReportItem* item) {
  m_pCurItem = item;
  if (m_pForm) {
    m_pForm->SetStr("IDFROM", item ? item->idFrom : std::string());
    m_pForm->SetStr("IDTO", item ? item->idTo : std::string());
    m_pForm->SetDbl("TRANFROM", item ? item->tranFrom : 0.0);
    m_pForm->SetDbl("TRANTO", item ? item->tranTo : 0.0);
  }
  ShowRangeFields(item);
}

void CReportWindow::ShowRangeFields(const ReportItem* item) {
  if (!m_pForm) return;
  // Identifier and transaction fields exclude each other for the built-in codes, because
  // RangeTableOf gives -1 for each code that TranRange accepts.
  const bool ids = item && item->rangeTable >= 0;
  const bool trans = item && ListedAsBuiltIn(item->code) && TranRange(item->code);
  for (const char* name : {"IDFROM", "IDTO"})
    if (CDspField* f = m_pForm->FindField(name)) f->Show(ids ? 1 : 0);
  for (const char* name : {"TRANFROM", "TRANTO"})
    if (CDspField* f = m_pForm->FindField(name)) f->Show(trans ? 1 : 0);
  CDspField* caption = m_pForm->FindField("@S");
  if (!caption) return;
  caption->Show(ids || trans ? 1 : 0);
  // Numbers from 50 name the same tables as those from 0, so 53 takes the title of table 3.
  const int t = ids ? (item->rangeTable >= 50 ? item->rangeTable - 50 : item->rangeTable) : -1;
  m_pForm->SetStr("@S", ids ? TableTitle(t) : trans ? "Tran Num" : "");
}

void CReportWindow::OnSelChange() {
  StoreRange();
  TakeRange(FocusItem());
  UpdateButtons();
}

void CReportWindow::OnListDblClk() {
  if (SelectedCount() == 1) OnPreview();
}

win::LResult CReportWindow::OnTabChange(win::NotifyHeader&) {
  // With Shift or Ctrl held, the selection in both lists stays, so that one run can print reports
  // from both tabs. Otherwise a change of tab starts with nothing selected.
  const bool keep = win::Loop::current().keyHeld(win::VK_SHIFT) || win::Loop::current().keyHeld(win::VK_CONTROL);
  StoreRange();
  if (!keep) {
    m_builtIn.setSel(-1, false);
    m_custom.setSel(-1, false);
  }
  const bool custom = m_tabs.curSel() == 1;
  m_builtIn.show(!custom);
  m_custom.show(custom);
  TakeRange(FocusItem());
  UpdateButtons();
  return 0;
}

// ---------------------------------------------------------------- messages

win::LResult CReportWindow::OnSizeMsg(win::Message&) {
  Layout();
  if (m_pForm) m_pForm->Size(clientRect().width(), clientRect().height());
  // The viewer is sized by the report module, not by Layout, so a new window size has to be passed
  // on while a preview is open.
  if (m_bPreview && m_pRptDll) m_pRptDll->Size(clientRect().width(), clientRect().height());
  return 0;
}

// Answers a settings question from the report side, with the key in wParam as a cp1252 text. A
// refused key or a null pointer gives 0; an unknown key, or a field that is not a string, gives an
// empty text.
win::LResult CReportWindow::OnSettingValue(win::Message& m) {
  if (!m.wParam) return 0;
  const std::string key = platform::sys::cp1252ToUtf8(reinterpret_cast<const char*>(m.wParam));
  CTblData* settings = Settings();
  const CFldItem* item = settings ? settings->FindField(key) : nullptr;
  if (SecretSettingsKey(key, item)) return 0;
  std::string text;
  if (item && item->GetType() == FLD_STRING) text = settings->GetStr(key);
  // The text is kept in a member because the caller gets a bare pointer to it. The next settings
  // or language question overwrites it, so the caller must copy it before asking again.
  m_strAnswer = platform::sys::utf8ToCp1252(text);
  return reinterpret_cast<win::LResult>(m_strAnswer.c_str());
}

win::LResult CReportWindow::OnLanguageText(win::Message& m) {
  if (!m.wParam) return 0;
  // The text number arrives as digits in a string. The answer uses the same member as
  // OnSettingValue, with the same short life.
  const int id = std::atoi(reinterpret_cast<const char*>(m.wParam));
  m_strAnswer = platform::sys::utf8ToCp1252(LangString(id));
  return reinterpret_cast<win::LResult>(m_strAnswer.c_str());
}

win::LResult CReportWindow::OnFieldLeft(win::Message& m) {
  CDspField* proc = m_pForm ? m_pForm->FindField("PROC") : nullptr;
  // The message comes for any field of the form, with the control's id in wParam; leaving a field
  // other than PROC changes nothing here.
  if (!proc || !proc->GetCtl() || proc->GetCtl()->id() != static_cast<int>(m.wParam)) return 0;
  m_pForm->ReadChanged();
  const std::string name = m_pForm->GetStr("PROC");
  if (!name.empty()) LoadProcessReports(name);
  return 0;
}

void CReportWindow::OnEscape() {
  // Acts only while the focus is on this window or inside it, so Escape pressed elsewhere does not
  // open the menu through this view.
  if (win::Window* f = win::Window::focus(); f && (f == this || f->isDescendantOf(this)) && parent())
    parent()->post(win::WM_COMMAND, kCmdSystemMenu);
}

void CReportWindow::OnRelayout() {
  // The old form's entries are read into the item and the record before BuildForm replaces it.
  // ReadChanged follows separately since StoreRange skips it when no report is current.
  StoreRange();
  if (m_pForm) m_pForm->ReadChanged();
  BuildForm();
  if (m_tabs.alive()) {
    m_tabs.setItemText(0, LangString(kTxtStandard));
    m_tabs.setItemText(1, LangString(kTxtCustom));
  }
  m_preview.setText(LangString(kTxtPreview));
  m_print.setText(LangString(kTxtPrint));
  m_saveProcess.setText(LangString(kTxtUpdate));
  if (m_customReport.alive()) m_customReport.setText(LangString(kTxtCustomReport));
  m_closePreview.setText(LangString(kTxtClose));
  // BuildForm has hidden the range fields of the new form; this fills and shows them again for the
  // same report. The lists are not refilled, so m_pCurItem is still good.
  TakeRange(m_pCurItem);
  // A new form comes up visible, but during a preview it has to stay behind the viewer.
  if (m_bPreview) m_pForm->ShowForm(false);
  Layout();
}

// ---------------------------------------------------------------- runs

void CReportWindow::OnPreview() {
  if (SelectedCount() == 1) Run(true);
}

void CReportWindow::OnPrint() {
  if (SelectedCount() >= 1) Run(false);
}

// The dates are whole days. With include on, the range runs from 00:00:00 of the first day to
// 23:59:59 of the last; with it off, both days themselves drop out, so a start on the 7th lets
// rows in from the 8th. Date literals in this SQL are read month first, whatever format the
// operator uses. Direction 0 adds no condition, and an empty result means all rows.
std::string CReportWindow::BuildTranFilter(const CDateTime& from, const CDateTime& to, bool include, int direction) {
  std::vector<std::string> parts;
  if (Dated(from))
    parts.push_back(include ? "[TIMEOUT] >= #" + from.Format("%m/%d/%Y") + " 00:00:00#"
                            : "[TIMEOUT] > #" + from.Format("%m/%d/%Y") + " 23:59:59#");
  if (Dated(to))
    parts.push_back(include ? "[TIMEOUT] <= #" + to.Format("%m/%d/%Y") + " 23:59:59#"
                            : "[TIMEOUT] < #" + to.Format("%m/%d/%Y") + " 00:00:00#");
  if (direction == 1) parts.push_back("[DIRINB] = TRUE");
  else if (direction != 0) parts.push_back("[DIRINB] = FALSE");
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " AND ") + p;
  return out;
}

void CReportWindow::Run(bool preview) {
  // The current report's range may have been edited since it was selected. It must be in its item
  // before RangeScope and RangeSelection read it.
  StoreRange();
  m_pForm->ReadChanged();
  // Outside simple mode, a window opened for a process takes the choice given to the constructor;
  // otherwise the chooser decides, and -1 for no selection becomes 0.
  const int tranChoice = SysSettings().bSimple      ? 4
                         : m_strProcess.empty()     ? std::max(0, m_tranChooser.curSel())
                                                    : m_nTranChoice;
  const CDateTime from = m_pForm->GetTime("FROM"), to = m_pForm->GetTime("TO");
  const bool include = m_pForm->GetBool("INCL");
  const int direction = SettingOn("MATIO") ? m_pForm->GetByte("DIR") : 0;
  const std::string filter = BuildTranFilter(from, to, include, direction);
  // An empty chooser selection (-1) becomes unit 0, since the unit indexes kUnitDecimals and
  // kUnitDivisions below.
  const int unit = std::clamp(m_unitChooser.curSel(), 0, WT_UNIT_COUNT - 1);

  // The report table stays this station's until the last report has read it.
  CTranRptLock lock;
  // Acquired before PrepareTranRpt, because that empties and refills the table which another
  // station's reports may be reading.
  if (!lock.Acquire(this)) return;
  if (!PrepareTranRpt(tranChoice, filter, unit)) return;

  // The scope: the table, the dates, the direction.
  std::string scope = (tranChoice >= kTranTables ? std::string("All")
                                                 : SysSettings().tranCaptions[static_cast<std::size_t>(tranChoice)]) +
                      " Transactions";
  // A single day is shown once, two days as "first - last", and an end without a start as "-
  // last". The days are compared as formatted texts, so a time of day makes no difference.
  if (Dated(from) || Dated(to)) {
    scope += " " + (Dated(from) ? DateText(from) : std::string());
    if (Dated(to) && (!Dated(from) || DateText(from) != DateText(to))) scope += " - " + DateText(to);
  }
  if (direction == 1) scope += " Inbound " + TableTitle(1);
  else if (direction == 2) scope += " Outbound " + TableTitle(1);

  const CStationConfig& cfg = StationConfig();
  // Passed again on each run, since the unit and its decimals may have changed since the last one.
  m_pRptDll->Setup(cfg.strDbFile, cfg.strDbPassword, cfg.strDataFolder, cfg.strReportsFolder,
                   std::string(WtUnitText(unit)), unit, kUnitDecimals[static_cast<std::size_t>(unit)],
                   kUnitDivisions[static_cast<std::size_t>(unit)], SysSettings().byDateFmt, SysSettings().byTimeFmt,
                   m_nLineHeight, cfg.bReportsFolderConfigured ? 1 : 0);

  const std::string printer = m_pForm->GetStr("PRT");
  if (!printer.empty() && printer != kDefaultPrinter) {
    CPrinterList printers;
    // A printer that is not found does not stop the run; no Printer call is made, and an automatic
    // run also shows no message, as nobody may be there to answer it.
    if (const auto* info = printers.FindPrinterInfo(printer)) {
      m_pRptDll->Printer(info->name, info->driver, info->port);
    } else if (!m_bAutomatic) {
      StationLangMessageOver(this, kMsgPrinterNotFound, kHelpPrinterNotFound, msgbox::IconExclamation, {printer});
    }
  }

  win::Loop::current().setBusy(true);
  const bool order = SysSettings().dataInUse[2], units = SettingOn("UNT");
  for (int i : m_builtIn.selItems()) {
    ReportItem* item = ItemOf(m_builtIn, i);
    if (!item) continue;
    const int c = item->code;
    // The file name is an underscore, O if orders (table 2) are in use, U if the UNT setting is
    // on, then the built-in name. With both on, code 12 gives _OUACDET.RPT, code 13 gives
    // _UMSUM.RPT and code 11 gives _CRNLG.RPT. The lists name the codes that get no such letter.
    std::string file = "_";
    if (order && !Contains({11, 13, 14, 16, 18, 20, 1, 15, 17, 19}, c)) file += "O";
    if (units && !Contains({11, 14, 16, 18, 20}, c)) file += "U";
    file += BuiltInFile(c);
    if (!OutputReport(*item, file, scope, preview, MajorTableOf(c))) break;
  }
  for (int i : m_custom.selItems()) {
    ReportItem* item = ItemOf(m_custom, i);
    if (item && !OutputReport(*item, item->file, scope, preview, -1)) break;
  }
  win::Loop::current().setBusy(false);
  UpdateButtons();
}

// Makes TRANRPT, the one source the reports read, from the chosen transactions. RPTOPT decides
// how: 2 makes it a query over the source, 1 builds the table anew each time, and other values
// keep an existing table and replace its rows.
bool CReportWindow::PrepareTranRpt(int tranChoice, const std::string& filter, int unit) {
  dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) {
    StationLangMessageOver(this, langmsg::DatabaseNotOpen, -1, msgbox::Ok | msgbox::IconExclamation);
    return false;
  }
  const std::string source = tranChoice >= kTranTables ? std::string("ALLTRANS") : "TRAN" + std::to_string(tranChoice + 1);
  const int option = Settings() ? Settings()->GetByte("RPTOPT") : 0;
  dao::Workspace& ws = db->workspace();
  try {
    bool query = false;
    // Tables and queries share one set of names in the database, so a TRANRPT of the other kind,
    // left by a run under another option, has to go before this one can be created.
    for (const auto& q : db->queryDefs()) query = query || Upper(q.name) == "TRANRPT";
    if (option == 2) {
      if (db->tableExists("TRANRPT")) db->deleteTable("TRANRPT");
      if (query) db->deleteQueryDef("TRANRPT");
      db->createQueryDef("TRANRPT", "SELECT * FROM [" + source + "]" + (filter.empty() ? "" : " WHERE " + filter));
      return true;
    }
    if (query) db->deleteQueryDef("TRANRPT");
    const bool exists = db->tableExists("TRANRPT");
    if (option == 1 || !exists) {
      if (exists) db->deleteTable("TRANRPT");
      // The new table takes the structure of TRAN1 whichever source is chosen, with just the name
      // changed.
      std::optional<dao::TableDef> def = db->tableDef("TRAN1");
      if (!def) throw dao::DaoError(dao::err::TableNotFound, "The table TRAN1 is missing.", "DAO.Database");
      def->name = "TRANRPT";
      db->createTable(*def);
    }
    // Weights are copied in the report unit, whatever unit each row holds.
    std::vector<std::string> weights;
    {
      CTblData tran(db, "TRAN1");
      tran.Init(30);
      for (const auto& f : tran)
        if (f->GetType() == FLD_WEIGHT) weights.push_back(Upper(f->GetName()));
    }
    std::vector<double> factors;
    // One factor for each unit a row may hold, at that unit's index, leading to the report unit;
    // the entry for the report unit itself converts nothing.
    for (int u = 0; u < WT_UNIT_COUNT; ++u) factors.push_back(WtConvFactor(1.0, u, unit));
    const std::vector<dao::FieldInfo> from = db->fields(source), to = db->fields("TRANRPT");
    std::vector<dao::AppendColumn> columns;
    for (const auto& f : to) {
      const std::string name = Upper(f.name);
      // A column that the source does not have is left out of the copy.
      if (std::none_of(from.begin(), from.end(), [&](const auto& g) { return Upper(g.name) == name; }))
        continue;
      const bool weight = std::find(weights.begin(), weights.end(), name) != weights.end();
      // The unit of weight X is kept in column XT. It gets the report unit as a fixed value,
      // because the weight beside it is converted during the copy; copying the old unit would
      // mislabel the new figure.
      const bool unitColumn = name.size() > 1 && name.back() == 'T' &&
                              std::find(weights.begin(), weights.end(), name.substr(0, name.size() - 1)) != weights.end();
      dao::AppendColumn c;
      c.column = f.name;
      if (weight) {
        c.scaleBy = f.name + "T";
        c.factors = factors;
      } else if (unitColumn) {
        c.fixed = dao::Value(unit);
      }
      columns.push_back(std::move(c));
    }
    // Emptying and filling are one transaction, so a copy that fails leaves the earlier rows in
    // place.
    ws.beginTrans();
    db->deleteRows("TRANRPT", "");
    db->appendRows("TRANRPT", source, filter, columns);
    // The report module is given the path of the database file, so the rows must be flushed to
    // disk before it reads them.
    ws.commitTrans(dao::CommitOption::ForceFlush);
    return true;
  } catch (const dao::DaoError& e) {
    // An error may come before beginTrans, for instance from creating the table, and then there is
    // nothing to roll back.
    if (ws.inTransaction()) ws.rollback();
    StationReportDaoError(e, "TRANRPT", false);
    return false;
  }
}

std::string CReportWindow::RangeScope(const ReportItem& item) const {
  std::string out;
  // Equal ends give the value once, two ends "A - B", a start alone "A - " and an end alone "- B".
  const auto range = [&](const std::string& a, const std::string& b) {
    if (!a.empty() && a == b) return a;
    std::string r;
    if (!a.empty()) r += a + " - ";
    if (!b.empty()) r += (a.empty() ? "- " : "") + b;
    return r;
  };
  if (item.rangeTable >= 0) {
    const int t = item.rangeTable >= 50 ? item.rangeTable - 50 : item.rangeTable;
    out = TableTitle(t) + " " + range(item.idFrom, item.idTo);
  } else {
    out = " Tran " + range(item.tranFrom != 0 ? TranNumber(item.tranFrom) : std::string(),
                           item.tranTo != 0 ? TranNumber(item.tranTo) : std::string());
  }
  return out;
}

// Builds the record selection formula from the report's own range; the dates and the direction are
// already applied in TRANRPT. Table 3 from 100 with no end gives {TRANRPT.ACTID} >= '100', and
// equal ends give a single "=". An empty result selects everything.
std::string CReportWindow::RangeSelection(const ReportItem& item) const {
  std::vector<std::string> parts;
  if (item.rangeTable >= 0) {
    std::string field;
    // From 50 up, the range applies to the table's own ID field instead of the field in the
    // transaction.
    if (item.rangeTable >= 50) field = std::string("{") + GetTableName(item.rangeTable - 50) + ".ID}";
    else field = std::string("{TRANRPT.") + kMajorFields[static_cast<std::size_t>(item.rangeTable)] + "}";
    if (!item.idFrom.empty() && item.idFrom == item.idTo) {
      parts.push_back(field + " = " + FormulaText(item.idFrom));
    } else {
      if (!item.idFrom.empty()) parts.push_back(field + " >= " + FormulaText(item.idFrom));
      if (!item.idTo.empty()) parts.push_back(field + " <= " + FormulaText(item.idTo));
    }
  } else if (ListedAsBuiltIn(item.code) && TranRange(item.code)) {
    const std::string field = "{TRANRPT.TRANNUM}";
    // 0 stands for no limit, so it adds no condition. Numbers go in without quotes, unlike the
    // identifiers, which are texts.
    if (item.tranFrom != 0 && item.tranFrom == item.tranTo) {
      parts.push_back(field + " = " + TranNumber(item.tranFrom));
    } else {
      if (item.tranFrom != 0) parts.push_back(field + " >= " + TranNumber(item.tranFrom));
      if (item.tranTo != 0) parts.push_back(field + " <= " + TranNumber(item.tranTo));
    }
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " And ") + p;
  return out;
}

// Sends one report to the module and returns whether it was accepted. A major table from 0 up adds
// the field, prompt and description that the report groups by; custom reports come with -1, so
// those three stay empty.
bool CReportWindow::OutputReport(ReportItem& item, const std::string& file, const std::string& baseScope,
                                 bool preview, int major) {
  const std::string scope = baseScope + " " + RangeScope(item);
  m_strLastScope = scope;
  std::string mjrFld, mjrPrompt, mjrDesc;
  if (major >= 0 && major < kDataTables) {
    mjrFld = std::string("{TRANRPT.") + kMajorFields[static_cast<std::size_t>(major)] + "}";
    mjrPrompt = TableTitle(major);
    // Table 4 is described by its identifier alone, with no lookup in another table.
    if (major == 4) {
      mjrDesc = mjrFld;
    } else {
      // The setting T<n>TBL can put another table in place of the usual one for the description;
      // an empty setting leaves the usual name.
      std::string table = Settings() ? Settings()->GetStr("T" + std::to_string(major) + "TBL") : std::string();
      if (table.empty()) table = GetTableName(major);
      const std::string desc =
          "{" + table + "." + (major == 2 || major == 3 || major == 5 ? "NAME" : "DESC") + "}";
      // Evaluated by the report for each record: no identifier gives "(No Entry)", an identifier
      // without a description gives just the identifier, and otherwise both are joined with a
      // dash.
      mjrDesc = formatText("If IsNull(%s) Then \"(No Entry)\" Else If IsNull(%s) Then %s Else %s + \" - \" + %s",
                           {mjrFld, desc, mjrFld, mjrFld, desc});
    }
  }
  const bool done = m_pRptDll->Output(file, item.text, scope, mjrPrompt, mjrFld, mjrDesc, preview,
                                      RangeSelection(item), 1, this) == 1;
  if (done && preview) {
    // The viewer takes the window below the caption line: the window's own
    // controls wait behind it, those on the caption line hidden.
    ShowOwnControls(false);
    m_caption.setText(formatText("%s - %s", {LangString(kTxtPrintPreview), item.text}));
    m_caption.show(true);
    m_caption.bringToTop();
    m_closePreview.show(true);
    m_closePreview.bringToTop();
    m_pForm->ShowForm(false);
    // Panes are taken over once per preview. A second take-over would record them as already
    // switched off, and closing the preview would then leave them off.
    if (!m_bPreview) TakeOverPanes();
    m_bPreview = true;
  }
  return done;
}

// ---------------------------------------------------------------- preview

void CReportWindow::ShowOwnControls(bool show) {
  // These four are tested for being alive, since some are created only with certain rights or
  // outside simple mode. The lists and the three buttons below always exist after BuildControls.
  for (win::Window* w : std::initializer_list<win::Window*>{&m_tabs, &m_tranChooser, &m_unitChooser, &m_customReport})
    if (w->alive()) w->show(show);
  // On the way back only the list of the current tab may show, as the two lie on the same spot.
  const bool custom = m_tabs.alive() && m_tabs.curSel() == 1;
  m_builtIn.show(show && !custom);
  m_custom.show(show && custom);
  for (win::Window* w : std::initializer_list<win::Window*>{&m_preview, &m_print, &m_saveProcess}) w->show(show);
}

// Records which status bar panes are active and which one blinks, then turns them off for the
// preview. The blinking pane must be read before SetBlink(-1) clears it.
void CReportWindow::TakeOverPanes() {
  CMsgStatusBar* bar = StationStatusBar();
  m_keptPanes.assign(CMsgStatusBar::kPanes, false);
  m_nKeptBlink = -1;
  if (!bar) return;
  if (bar->IsBlinking()) m_nKeptBlink = bar->GetBlinkPane();
  bar->SetBlink(-1);
  for (int p = 0; p < CMsgStatusBar::kPanes; ++p) {
    m_keptPanes[static_cast<std::size_t>(p)] = bar->IsPaneActive(p);
    bar->SetPaneActive(p, false);
  }
}

void CReportWindow::GiveBackPanes() {
  CMsgStatusBar* bar = StationStatusBar();
  if (!bar) return;
  // The panes come first, because the blink is restored only on a pane that is active again.
  for (int p = 0; p < CMsgStatusBar::kPanes && p < static_cast<int>(m_keptPanes.size()); ++p)
    bar->SetPaneActive(p, m_keptPanes[static_cast<std::size_t>(p)]);
  if (m_nKeptBlink >= 0 && bar->IsPaneActive(m_nKeptBlink)) bar->SetBlink(m_nKeptBlink);
  m_nKeptBlink = -1;
}

void CReportWindow::OnClosePreview() {
  // If the module does not close the viewer, nothing changes, and the window stays in preview with
  // its own controls hidden.
  if (!m_bPreview || !m_pRptDll || m_pRptDll->Close() != 1) return;
  m_bPreview = false;
  m_closePreview.show(false);
  m_caption.show(false);
  ShowOwnControls(true);
  UpdateButtons();
  m_pForm->ShowForm(true);
  GiveBackPanes();
}

// ---------------------------------------------------------------- processes

bool CReportWindow::LoadProcessReports(const std::string& process) {
  CTblData row(StationGlobals().pDatabase, "PROCRPT");
  row.Init(63);
  const bool found = row.Load("[ID] = '" + SqlQuote(process) + "'");
  m_builtIn.setSel(-1, false);
  m_custom.setSel(-1, false);
  if (found) {
    bool custom = false;
    for (const std::string& token : ProcTokens(row.GetStr("PROC"))) {
      if (token == "*") {
        custom = true;
        continue;
      }
      if (!custom) {
        const int code = std::atoi(token.c_str());
        for (int i = 0; i < m_builtIn.count(); ++i)
          if (const ReportItem* item = ItemOf(m_builtIn, i); item && item->code == code) m_builtIn.setSel(i, true);
      } else {
        for (int i = 0; i < m_custom.count(); ++i)
          if (const ReportItem* item = ItemOf(m_custom, i); item && item->text == token) m_custom.setSel(i, true);
      }
    }
  }
  UpdateButtons();
  if (found) return true;
  if (m_bAutomatic) return false;
  if (StationLangMessageOver(this, kMsgAddProcess, kHelpAddProcess, msgbox::YesNo | msgbox::IconQuestion,
                             {process}) == msgbox::IdYes) {
    SaveProcessReports(process);
  }
  return false;
}

// Stores the selection as one text, built-in codes first and custom reports after a "*": codes 11
// and 24 with the custom report "Day list" give 11 24 * "Day list". The quotes keep a text with
// blanks together when ProcTokens reads it.
bool CReportWindow::SaveProcessReports(const std::string& process) {
  std::string proc;
  for (int i : m_builtIn.selItems())
    if (const ReportItem* item = ItemOf(m_builtIn, i)) proc += std::to_string(item->code) + " ";
  const std::vector<int> custom = m_custom.selItems();
  if (!custom.empty()) {
    proc += "* ";
    for (int i : custom)
      if (const ReportItem* item = ItemOf(m_custom, i)) proc += "\"" + item->text + "\" ";
  }
  CTblData row(StationGlobals().pDatabase, "PROCRPT");
  row.Init(63);
  const std::string filter = "[ID] = '" + SqlQuote(process) + "'";
  const bool exists = row.Load(filter);
  std::string change;
  if (proc.empty()) {
    if (!exists) return true;
    // Nothing selected: the process's row goes only when the operator says so.
    if (StationLangMessageOver(this, kMsgDeleteProcess, kMsgDeleteProcess, msgbox::YesNo | msgbox::IconQuestion,
                               {process}) != msgbox::IdYes)
      return false;
    return row.Delete(filter, false);
  }
  // An existing row gets the new text alone; a new row also needs its ID, which is set after the
  // update branch has returned.
  row.SetStrNew("PROC", proc);
  if (exists) return row.Update(filter, StationGlobals().pSysLog, change, false);
  row.SetStrNew("ID", process);
  return row.AddNew(StationGlobals().pSysLog, change, false);
}

void CReportWindow::OnSaveProcess() {
  m_pForm->ReadChanged();
  const std::string name = m_pForm->GetStr("PROC");
  if (!name.empty()) SaveProcessReports(name);
}

void CReportWindow::OnRunProcess() {
  // An automatic run prints without asking.
  if (m_bAutomatic || StationLangMessageOver(this, kMsgRunProcess, kHelpRunProcess,
                                             msgbox::YesNo | msgbox::IconQuestion) == msgbox::IdYes)
    OnPrint();
  // The parent is told whether or not anything was printed, so it can go on with its process after
  // a "no" too.
  if (parent()) parent()->post(win::WM_COMMAND, kCmdRunProcess);
}

void CReportWindow::OnCustomReport() {
  const std::vector<int> chosen = m_custom.selItems();
  // With none or several custom reports selected there is no single file to open, so the starter
  // is opened instead.
  const ReportItem* item = chosen.size() == 1 ? ItemOf(m_custom, chosen[0]) : nullptr;
  const std::string file = item ? item->file : kCustomStarter;
  // Folder and file are joined as they are, so the configured folder has to end with a separator.
  platform::ipc::shellOpen(StationConfig().strReportsFolder + file);
}

// Returns null if the window cannot be created. The object is deleted by hand in that case, as
// automatic deletion is switched on only after Create succeeds; from then on the window deletes
// itself and the caller must not.
CReportWindow* MakeReportWindow(win::Window* parent, const win::Rect& rect, const std::string& process,
                                int tranChoice, bool automatic) {
  auto* w = new CReportWindow(process, tranChoice, automatic);
  if (!w->Create(parent, rect)) {
    delete w;
    return nullptr;
  }
  w->setAutoDelete(true);
  return w;
}
