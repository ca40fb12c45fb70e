/*
 * Turns SYSLOG rows into readable lines, shown in a rich edit and, on request, sent to the report
 * printer in the same pass. The form's values live in the m_pScreen record: BuildFilter makes a
 * filter string of them, PrintSysLog opens the recordset with it, and FormatEvent words each row.
 * The filter last used stays in m_strFilter, so a field change queries again only when it alters
 * that text. BuildForm has to run before a listing because it creates the rich edit; a relayout
 * tears the form down and runs it again.
 */
#include "station/windows/SysLogWindow.h"

#include "common/ascii/Tokenizer.h"
#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/forms/DspWnd.h"
#include "common/records/FldItem.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/print/Printers.h"
#include "platform/print/qt/PdfJob.h"
#include "platform/sys/Format.h"
#include "platform/win/DeviceContext.h"
#include "platform/win/Loop.h"
#include "station/windows/StationWindows.h"

namespace win = platform::win;
namespace print = platform::print;
using platform::sys::FormatArg;
using platform::sys::formatText;

namespace {

constexpr int kMsgPrintLog = 1062, kHelpPrintLog = 1063;
constexpr int kMsgPrinterNotFound = 2000, kHelpPrinterNotFound = 2001;
constexpr int kEventLogin = 207;
constexpr win::Color kLoginColour = 0x800000;  // navy
constexpr std::string_view kDefaultPrinter = "[Default Printer]";

// A date counts as given only when it is valid and neither the empty date nor value 0;
// DateRangeFilter leaves out the side of a date that fails this.
bool Present(const CDateTime& d) { return d.IsValid() && !(d == EmptyDateTime()) && d.GetValue() != 0.0; }

// Empty both when there is no settings record and when the record lacks the field, so
// OpenReportPrinter turns to the default printer in either case.
std::string CfgText(std::string_view key) {
  CTblData* cfg = SysSettings().pRecord.get();
  return cfg && cfg->FindField(key) ? cfg->GetStr(key) : std::string();
}

std::string DataCaption(int n) { return SysSettings().dataCaptions[static_cast<std::size_t>(n)]; }

// Argument 1 of an event's wording as the reader knows it.
std::string TranslateTable(int event, const std::string& arg) {
  char* end = nullptr;
  const long id = std::strtol(arg.c_str(), &end, 10);
  // The empty check is needed because strtol on an empty string also stops at the terminator and
  // would pass as id 0. Text with a tail, such as "12a", is returned as it is.
  if (arg.empty() || *end != '\0') return arg;
  switch (event) {
    case 210: case 211: case 212: case 214:
      return id >= 0 && id < kTranTables ? SysSettings().tranCaptions[static_cast<std::size_t>(id)] : arg;
    case 213: case 217: case 218: case 221: case 222:
      if (id >= 0 && id < kDataTables) return DataCaption(static_cast<int>(id));
      // These ids index the transaction captions with an offset of 30: id 31 gives tranCaptions[1]
      // followed by " transaction".
      if (id >= 30 && id <= 33) return SysSettings().tranCaptions[static_cast<std::size_t>(id - 30)] + " transaction";
      switch (id) {
        case 25: return DataCaption(2) + " " + DataCaption(1);
        case 29: return "Check";
        case 40: return "In-process";
        case 45: return "Configuration";
        case 55: return "Operator";
        case 60: return "Operator Profile";
        case 65: return "Device";
        case 70: return "Device Profile";
        default: return arg;
      }
    case 220: {
      static const char* const kinds[] = {"Regular Ticket Format", "Alternate Ticket Format",
                                          "Inbound Ticket Format", "Log Ticket Format"};
      return id >= 0 && id <= 3 ? kinds[id] : arg;
    }
    default:
      return arg;
  }
}

// A change item ("NAME:value") of a secret field shows only its name.
std::string MaskedItem(const std::string& token) {
  // Without a colon the whole token becomes the name, since substr accepts npos as a length. A
  // secret name gets the mask even then.
  const std::size_t colon = token.find(':');
  const std::string name = token.substr(0, colon);
  if (IsSecretFieldName(name) || token.starts_with("PASSW")) return name + ": " + std::string(SECRET_MASK);
  return token;
}

// The printed list: headings on every page, a new page before a line that
// would reach the page height.
class LogPrint {
 public:
  explicit LogPrint(print::PageJob& job) : m_job(job), m_dc(job.context()) {
    // Selected before the metrics are read, since page breaks and tab stops are computed from this
    // font's sizes.
    m_dc.selectFont(win::Font::point(100, "Arial"));
    const win::TextMetrics tm = m_dc.textMetrics();
    m_nLine = tm.height + tm.externalLeading;
    m_nCw = tm.aveCharWidth;
    m_nHeight = m_job.pageSize().cy;
    m_strFacility = CfgText("FCL");
    m_strStation = CfgText("STN");
  }
  bool Start() {
    if (!m_job.startDoc("System Log")) return false;
    return NewPage();
  }
  // A listing line: its pieces up to each LF (CR dropped), each on a line.
  void Text(const std::string& line) {
    // A piece is drawn only when its LF is reached, so the text passed in must end with one, as
    // the row format in PrintSysLog does.
    std::string piece;
    for (char c : line) {
      if (c == '\r') continue;
      if (c != '\n') {
        piece += c;
        continue;
      }
      // With a line height of 20 and a page height of 100, a piece at 80 already goes to the next
      // page, because 80 + 20 reaches the limit.
      if (m_nY + m_nLine >= m_nHeight) {
        m_job.endPage();
        NewPage();
      }
      // The stops match the tabs in a listing line: the certified flag starts at 25 average
      // character widths, the event text at 28, and the detail items, which FormatEvent begins
      // with three tabs, at 29.
      m_dc.tabbedTextOut({0, m_nY}, piece, {25 * m_nCw, 28 * m_nCw, 29 * m_nCw}, 0);
      m_nY += m_nLine;
      piece.clear();
    }
  }
  bool Finish() {
    if (!m_job.endPage()) return false;
    return static_cast<bool>(m_job.endDoc());
  }

 private:
  bool NewPage() {
    if (!m_job.startPage()) return false;
    m_nY = 0;
    ++m_nPage;
    m_dc.textOut({0, m_nY}, formatText("System Log    %-25.25s  Station: %-10.10s     Page: %3d", m_strFacility,
                                       m_strStation, m_nPage));
    m_nY += 2 * m_nLine;
    m_dc.tabbedTextOut({0, m_nY}, "\tDate\tTime\tWkStn\tWt/Pr\tEvent",
                       {3 * m_nCw, 12 * m_nCw, 18 * m_nCw, 25 * m_nCw, 42 * m_nCw}, 0);
    // With a line height of 20 the title takes 40 and the column headings 30, so the rows of a
    // page start at 70.
    m_nY += m_nLine * 3 / 2;
    return true;
  }

  print::PageJob& m_job;
  win::DeviceContext& m_dc;
  int m_nLine = 0, m_nCw = 0, m_nHeight = 0, m_nY = 0, m_nPage = 0;
  std::string m_strFacility, m_strStation;
};

// The report printer's page job: RPTPRT, "[Default Printer]" the system's
// default; a printer that does not open gives way to the default one.
std::unique_ptr<print::PageJob> OpenReportPrinter(win::Window* owner) {
  std::string name = CfgText("RPTPRT");
  const std::optional<print::PrinterInfo> fallback = print::defaultPrinter();
  if (name.empty() || name == kDefaultPrinter) {
    if (!fallback) {
      StationMessage("You have no default printer!", AppTitle(), msgbox::Ok);
      StationLangMessageOver(owner, kMsgPrinterNotFound, kHelpPrinterNotFound, msgbox::IconExclamation,
                             {std::string(kDefaultPrinter)});
      return nullptr;
    }
    name = fallback->name;
  }
  print::PrintStatus status;
  if (auto job = print::qt::openPageJob(name, print::PageSetup{}, status)) return job;
  StationLangMessageOver(owner, kMsgPrinterNotFound, kHelpPrinterNotFound, msgbox::IconExclamation, {name});
  // A second attempt needs a different printer; when the one that failed is the default itself,
  // the caller gets null after a single message.
  if (!fallback || fallback->name == name) return nullptr;
  return print::qt::openPageJob(fallback->name, print::PageSetup{}, status);
}

}  // namespace

// Works in whole days. From 03/01/2024 to 03/05/2024 inclusive runs from 00:00:00 on the 1st to
// 23:59:59 on the 5th; exclusive asks for later than 23:59:59 on the 1st and earlier than 00:00:00
// on the 5th, so only the 2nd to the 4th remain. With neither date the result is empty.
std::string DateRangeFilter(const std::string& field, const CDateTime& from, const CDateTime& to, bool include) {
  std::string filter;
  if (Present(from)) {
    filter = formatText(include ? "[%s] >= #%s 00:00:00#" : "[%s] > #%s 23:59:59#", field, from.Format("%m/%d/%Y"));
  }
  if (Present(to)) {
    if (!filter.empty()) filter += " And ";
    filter += formatText(include ? "[%s] <= #%s 23:59:59#" : "[%s] < #%s 00:00:00#", field, to.Format("%m/%d/%Y"));
  }
  return filter;
}

// ---- the list control

win::LResult CLogRichEdit::defaultProc(win::Message& m) {
  // The answer claims arrows and characters but not Tab, which stays available for moving between
  // the dialog's controls.
  if (m.id == win::WM_GETDLGCODE) return 129;
  return RichEdit::defaultProc(m);
}

// ---- the window

CSysLogWindow::CSysLogWindow(bool queryAtOnce, bool quiet) : m_bQueryAtOnce(queryAtOnce), m_bQuiet(quiet) {
  m_nTextFlags = 0x20;
  win::MessageMap<CSysLogWindow>(this)
      .on(win::WM_CREATE, &CSysLogWindow::OnCreate)
      .on(win::WM_SIZE, &CSysLogWindow::OnSize)
      .on(WM_FIELDCHANGED, &CSysLogWindow::OnFieldChanged)
      .command(stationcmd::Print, &CSysLogWindow::OnPrint)
      .command(stationcmd::Close, &CSysLogWindow::OnClose)
      .command(ID_VIEW_CANCEL, &CSysLogWindow::OnCancel)
      .command(ID_REFRESH_LAYOUT, &CSysLogWindow::OnRelayout);
}

// The form was built on the m_pScreen record, so it is dropped here, while that record still
// exists; members are destroyed only after this body has run.
CSysLogWindow::~CSysLogWindow() { SetDspList(nullptr); }

bool CSysLogWindow::Create(const win::Rect& rect, win::Window* owner) {
  // Kept as a plain pointer for OnClose, so the owner has to outlive this window.
  m_pOwner = owner;
  return CreateView(owner, rect, kSysLogWindowId);
}

win::LResult CSysLogWindow::OnCreate(win::Message&) {
  m_pScreen = std::make_unique<CTblData>(StationGlobals().pDatabase, "LOGSCRN");
  m_pScreen->AddField("FROM", FLD_TIME, 0x20, 11, "From");
  m_pScreen->AddField("TO", FLD_TIME, 0x20, 11, "To");
  m_pScreen->AddField("INCL", FLD_BOOL, 0, 11, "Inclusive");
  m_pScreen->AddField("WKSTN", FLD_BYTE, 0, 3, "Workstation");
  m_pScreen->AddField("NTEP", FLD_BOOL, 0, 11, "Certified");
  // The range starts three days back. Only the date part reaches the filter, so a window opened on
  // the 10th at noon lists from the 7th at 00:00:00.
  m_pScreen->SetTime("FROM", CDateTime::GetCurrentTime() - CDateTimeSpan(3.0));
  m_pScreen->SetBool("INCL", true);
  auto dc = getDC();
  const win::TextMetrics tm = dc->textMetrics();
  m_nLineHeight = tm.height + tm.externalLeading + 3;
  m_nCharWidth = tm.aveCharWidth > 0 ? tm.aveCharWidth : 8;
  BuildForm();
  // Comes after BuildForm, because the listing reads the form's values and writes to the rich
  // edit.
  if (m_bQueryAtOnce) PrintSysLog(false);
  return 0;
}

void CSysLogWindow::BuildForm() {
  auto form = std::make_unique<CDspList>(m_pScreen.get());
  auto dc = getDC();
  form->SetupFields(kSysLogForm, dc->textMetrics(), SysSettings().pRecord.get());
  CDspList* dsp = form.get();
  SetDspList(std::move(form));
  RefreshTitle();
  RefreshHelpTopic();
  m_nTextFlags = 0x20;
  dsp->SetBkBrush(m_pBrush);
  dsp->CreateEditPrompts(this);
  // The list goes inside the form's frame when there is one, which is why OnRelayout destroys it
  // before it drops the form.
  win::Window* parent = dsp->GetFrame() ? static_cast<win::Window*>(dsp->GetFrame()) : this;
  m_edit.create(parent, kLogRichEditId, win::Rect{0, 0, 10, 10},
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_VSCROLL | win::WS_HSCROLL |
                    win::WS_TABSTOP | win::WS_CLIPSIBLINGS | win::ES_MULTILINE | win::ES_READONLY |
                    win::ES_AUTOVSCROLL | win::ES_AUTOHSCROLL);
  // Tab stops in twips: 15 twips a pixel at the screen's 96 dots an inch.
  m_edit.setTabStops({375 * m_nCharWidth, 435 * m_nCharWidth, 450 * m_nCharWidth});
  LayOut();
  dsp->SelectPage(0);
  dsp->ShowValues();
}

void CSysLogWindow::LayOut() {
  const win::Rect c = clientRect();
  if (CDspList* dsp = ViewDspList(*this)) dsp->Size(c.width(), c.height());
  // A size message can arrive while the list does not exist, so it is moved only when alive.
  if (m_edit.alive()) {
    // With a line height of 19 and a client height of 400, the list starts at 81 and is 400 - 102
    // = 298 high, leaving 21 pixels below it. The max keeps a very small window from giving a
    // negative height.
    const int top = static_cast<int>(4.3 * m_nLineHeight);
    const int height = c.height() - static_cast<int>(5.4 * m_nLineHeight);
    m_edit.move(win::Rect{0, top, c.width(), top + std::max(0, height)});
  }
}

win::LResult CSysLogWindow::OnSize(win::Message&) {
  LayOut();
  return 0;
}

void CSysLogWindow::OnRelayout() {
  // Pending edits go into the record first; the record outlives the form, so the new form shows
  // the same values.
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  m_edit.destroy();
  SetDspList(nullptr);
  BuildForm();
}

void CSysLogWindow::SetDateRange(const std::string& from, const std::string& to, bool include) {
  CDateTime f, t;
  // Text that does not parse becomes the empty date, which leaves that side of the range open
  // instead of failing the call.
  if (!f.ParseDateTime(from)) f = EmptyDateTime();
  if (!t.ParseDateTime(to)) t = EmptyDateTime();
  if (CDspList* dsp = ViewDspList(*this)) {
    dsp->SetTimeValue("FROM", f);
    dsp->SetTimeValue("TO", t);
    dsp->SetBoolValue("INCL", include);
  } else if (m_pScreen) {
    m_pScreen->SetTime("FROM", f);
    m_pScreen->SetTime("TO", t);
    m_pScreen->SetBool("INCL", include);
  }
}

std::string CSysLogWindow::BuildFilter() {
  if (!m_pScreen) return {};
  // Brings values still being edited into the record, since the conditions below are read from the
  // record and not from the controls.
  if (CDspList* dsp = ViewDspList(*this)) dsp->ReadChanged();
  const CTblData& s = *m_pScreen;
  std::string filter = DateRangeFilter("TIME", s.GetTimeCur("FROM"), s.GetTimeCur("TO"), s.GetBoolCur("INCL"));
  // Workstation 0 stands for all of them and adds no condition. Each later condition puts " And "
  // in front only when something precedes it, so the filter never starts with a joiner.
  if (const std::uint8_t w = s.GetByteCur("WKSTN"); w != 0) {
    if (!filter.empty()) filter += " And ";
    filter += formatText("[WKSTN] = %d", w);
  }
  // Unticked means no restriction: certified and other events are both listed.
  if (s.GetBoolCur("NTEP")) {
    if (!filter.empty()) filter += " And ";
    filter += "[NTEP] = TRUE";
  }
  return filter;
}

std::string CSysLogWindow::FormatEvent(int event, const std::string& desc) {
  const std::string wording = LangString(event, langtype::SysLog);
  if (wording.size() < 2) return {};
  int n = 0;
  // Counts the placeholders, which decides how the tokens of DESC are divided: with two "%s" and
  // four tokens, the first two fill the wording and the other two become detail lines.
  for (std::size_t at = wording.find("%s"); at != std::string::npos; at = wording.find("%s", at + 2)) ++n;
  CTokenizer tok{desc, 0};
  std::vector<FormatArg> args;
  for (int i = 0; i < 6; ++i) {
    std::string t = NextTokenBraced(tok);
    if (i == 0) t = TranslateTable(event, t);
    if (i == 1 && event == 230) {
      if (t == "0") t = "Idle";
      else if (t == "3") t = "Process";
      else if (t == "4") t = "Exit";
    }
    args.emplace_back(std::move(t));
  }
  // Only the first n of the six collected arguments are passed on. A wording with no placeholder,
  // or with more than six, is used unformatted.
  std::string text = n >= 1 && n <= 6 ? formatText(wording, std::vector<FormatArg>(args.begin(), args.begin() + n))
                                       : wording;
  // The items after the wording's arguments: one a line, secrets masked.
  tok.pos = 0;
  // Reading restarts at the beginning of DESC, and this loop steps over the tokens the wording has
  // already used.
  for (int i = 0; i < n && !NextTokenBraced(tok).empty(); ++i) {
  }
  for (std::string t = NextTokenBraced(tok); !t.empty(); t = NextTokenBraced(tok)) text += "\r\n\t\t\t" + MaskedItem(t);
  return text;
}

bool CSysLogWindow::PrintSysLog(bool print) {
  platform::dao::Database* db = StationGlobals().pDatabase;
  if (!db || !db->isOpen()) return false;
  CTblData row(db, "SYSLOG");
  row.Init(75);
  // Stored before the query runs, so OnFieldChanged compares against the filter of the latest
  // attempt.
  m_strFilter = BuildFilter();
  CIdRecordset rs(*db, row);
  rs.SetFilter(m_strFilter);
  rs.SetSort("[TIME]");
  try {
    rs.Open("SYSLOG");
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "SYSLOG", false);
    return false;
  }
  // Declared before the printer object, which holds a reference to the job; destruction in reverse
  // order ends that use first.
  std::unique_ptr<print::PageJob> job;
  std::unique_ptr<LogPrint> printer;
  // The printer is opened before the list is cleared, so a printer failure leaves the previous
  // listing on screen.
  if (print) {
    job = OpenReportPrinter(this);
    if (!job) return false;
    printer = std::make_unique<LogPrint>(*job);
    if (!printer->Start()) {
      StationMessage("Could not print the system log", AppTitle(), msgbox::Ok | msgbox::IconExclamation);
      return false;
    }
  }
  win::WaitCursor wait;
  m_edit.setText("");
  const std::string timeFormat = DateFormats().strDate + " %H:%M:%S";
  bool ok = true;
  try {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const int event = row.GetLong("EVENT");
      const std::string line = formatText("%s %3d\t%s\t%s\r\n", row.GetTime("TIME").Format(timeFormat),
                                          row.GetByte("WKSTN"), row.GetBool("NTEP") ? "1" : "0",
                                          FormatEvent(event, row.GetStr("DESC")));
      // A fresh format for each row, set before the append, keeps the login colour from carrying
      // over to the rows after it.
      win::CharFormat format;
      if (event == kEventLogin) format = win::CharFormat{false, kLoginColour};
      m_edit.setSelectionFormat(format);
      m_edit.append(line);
      if (printer) printer->Text(line);
    }
  } catch (const platform::dao::DaoError& e) {
    // Rows read before the error stay in the list, and a print job in progress is still finished
    // below with what it has; the result is false all the same.
    StationReportDaoError(e, "SYSLOG", false);
    ok = false;
  }
  rs.Close();
  if (printer && !printer->Finish()) {
    StationMessage("Could not print the system log", AppTitle(), msgbox::Ok | msgbox::IconExclamation);
    ok = false;
  }
  return ok;
}

void CSysLogWindow::AutoPrint() {
  // The quiet flag is tested first, so a quiet window prints without the question being shown.
  if (m_bQuiet || StationLangMessageOver(this, kMsgPrintLog, kHelpPrintLog, msgbox::YesNo | msgbox::IconQuestion) ==
                      msgbox::IdYes)
    PrintSysLog(true);
}

win::LResult CSysLogWindow::OnFieldChanged(win::Message&) {
  // A change that leaves the filter text alone causes no query; toggling INCL with both dates open
  // is one such case.
  if (BuildFilter() != m_strFilter) PrintSysLog(false);
  return 0;
}

void CSysLogWindow::OnPrint() { PrintSysLog(true); }
void CSysLogWindow::OnClose() {
  // Posted, not sent, so this handler returns before the owner acts on the command. The window
  // does not destroy itself.
  if (m_pOwner) m_pOwner->post(win::WM_COMMAND, stationcmd::CloseLog);
}
void CSysLogWindow::OnCancel() { OnClose(); }

std::unique_ptr<CSysLogWindow> OpenSysLogWindow(const win::Rect& rect, win::Window* owner, bool queryAtOnce,
                                                bool quiet) {
  auto w = std::make_unique<CSysLogWindow>(queryAtOnce, quiet);
  if (!w->Create(rect, owner)) return nullptr;
  return w;
}
