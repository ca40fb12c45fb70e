// HXRpt9 / HXRpt10: one report at a time for a calling program, over the
// report engine of platform/report. Built four times: HXRPT_VERSION 9 or
// 10, each with 8-bit texts (Windows-1252) or, with HXRPT_WIDE, UTF-16.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/report/Report.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Path.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "platform/win/ReportViewer.h"
#include "platform/win/Window.h"
#include "reporting/RptExports.h"
#include "reporting/UserFunctions.h"

// C linkage keeps the plain function names, so a caller can look them up by name. Default
// visibility exports them even when the library is built with hidden symbols.
#define HXRPT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using platform::report::Report;
using platform::report::Value;
namespace win = platform::win;

#ifdef HXRPT_WIDE
using Ch = char16_t;
// A null pointer becomes an empty text, so callers may leave out any text argument. All code
// behind the exports works in UTF-8.
std::string utf8(const Ch* s) { return s ? platform::sys::utf16ToUtf8(s) : std::string(); }
std::u16string native(const std::string& s) { return platform::sys::utf8ToUtf16(s); }
#else
using Ch = char;
std::string utf8(const Ch* s) { return s ? platform::sys::cp1252ToUtf8(s) : std::string(); }
std::string native(const std::string& s) { return platform::sys::utf8ToCp1252(s); }
#endif

constexpr char kCaption[] = "Halvik";
constexpr char kConnectivityCaption[] = "HXRpt9";
constexpr char kPreviewCaption[] = "HXRPT";

// What the last Setup call gave. The values stay in force for each later Output until Setup is
// called again.
struct SetupValues {
  std::string dbFile, dbPassword, dbPath, rptPath, wtLabel;
  int wtUnit = 0, wtDecimals = 0, dateType = 0, timeType = 0;
  double wtDivision = 0;
  int viewerTop = 0;
  // Only bit 0 is tested in output(): when set, the report's tables are pointed at the configured
  // database.
  int flags = 0;
};

// The engine's side: the functions it adds to every report's formulas.
struct Application {
  // Runs on each report after it is opened and before any formula is set or run, so that formulas
  // can call these functions. A wrong number of arguments raises a FormulaError instead of reading
  // past the vector.
  void prepare(Report& r) const {
    r.addFunction("QETGetBit", [](const std::vector<Value>& a) {
      if (a.size() != 2) throw platform::report::FormulaError("QETGetBit takes two numbers");
      return Value::boolean(qetfn::GetBit(a[0].number, a[1].number));
    });
    r.addFunction("QETWtConv", [](const std::vector<Value>& a) {
      if (a.size() != 4) throw platform::report::FormulaError("QETWtConv takes four numbers");
      // A null first argument gives a null result, not a converted zero.
      if (a[0].isNull()) return Value::null();
      return Value::num(qetfn::WtConv(a[0].number, a[1].number, a[2].number, a[3].number));
    });
  }
};

// The single state shared by all exports, which is why one report is handled at a time. Windows
// are held as handles and looked up on each use, so a viewer that has since been closed is found
// missing rather than reached through a stale pointer.
struct State {
  // The viewer draws through this library's code: it goes when the library does.
  ~State();
  std::unique_ptr<Application> app;
  std::unique_ptr<Report> report;
  win::Handle viewer;
  win::Handle caller;
  SetupValues setup;
  std::string printer, driver, port;
};

// Created on first use and destroyed when the library is unloaded or the process ends, which is
// when the destructor takes down a viewer still open.
State& state() {
  static State s;
  return s;
}

State::~State() {
  // Without a window loop there is no window to destroy. The member handle is used directly, since
  // going through state() here would reach back into the object being destroyed.
  if (win::Loop::currentOrNull())
    if (auto* v = dynamic_cast<win::ReportViewer*>(win::Window::fromHandle(viewer))) v->destroy();
}

win::Window* callerWindow() { return win::Window::fromHandle(state().caller); }

// A message box, when the calling program has a window loop to show it in.
void show(win::Window* owner, const std::string& text, const char* caption, unsigned style) {
  if (win::Loop::currentOrNull()) win::messageBox(owner, text, caption, style);
}

// An engine failure: the text, then the engine's description.
void showEngineError(const std::string& text, const std::string& description) {
  // The line break is added only when both parts have text. An empty text, as used for selection
  // formula errors, shows the description alone.
  std::string message = text;
  if (!text.empty() && !description.empty()) message += "\r\n";
  message += description;
  show(nullptr, message, kCaption, win::MB_ICONERROR);
}

// Null when no viewer was opened, when its window is gone, or when the handle belongs to another
// kind of window.
win::ReportViewer* viewer() { return dynamic_cast<win::ReportViewer*>(win::Window::fromHandle(state().viewer)); }

void destroyViewer() {
  if (win::ReportViewer* v = viewer()) v->destroy();
  // Cleared even when the window was already gone, so the old handle can't later match a different
  // window.
  state().viewer = {};
}

// The caller's answer to a parameter question; nullopt when it gave none.
std::optional<std::string> ask(unsigned message, const std::string& name) {
  win::Window* w = callerWindow();
  if (!w) return std::nullopt;
  // Held in a local because the message carries only a pointer to its characters, which must stay
  // valid until send returns.
  const auto text = native(name);
  const win::LResult answer = w->send(message, reinterpret_cast<win::WParam>(text.c_str()), 0);
  if (answer == 0) return std::nullopt;
  // The answer is taken as a pointer to a zero-terminated text in the caller's character type and
  // copied at once, so nothing here keeps the caller's buffer.
  return utf8(reinterpret_cast<const Ch*>(answer));
}

// Text parameters come from the caller's window or from Output's arguments, numbers from Setup. A
// name that isn't recognised, or a question left unanswered, leaves the parameter without a value.
void fillParameters(Report& r, const std::string& title, const std::string& scope, const std::string& mjrPrompt) {
  const SetupValues& s = state().setup;
  for (auto& p : r.parameters()) {
    // Only parameters that still lack a value of their own are filled.
    if (p.hasCurrentValue) continue;
    const std::string& n = p.name;
    auto setText = [&](std::string v) {
      p.currentValue = Value::str(std::move(v));
      p.hasCurrentValue = true;
    };
    auto setNumber = [&](double v) {
      p.currentValue = Value::num(v);
      p.hasCurrentValue = true;
    };
    if (p.type == platform::report::ParamType::String) {
      const bool setting = n.rfind("{?C_", 0) == 0, text = n.rfind("{?S_", 0) == 0;
      // The length check keeps size() - 5 from wrapping below zero. The name is what stands
      // between the four-character prefix and the closing brace: "{?C_ABC}" has 8 characters, so
      // substr(4, 3) asks for "ABC".
      if ((setting || text) && n.size() >= 5) {
        if (auto answer = ask(setting ? kRptSettingValue : kRptLanguageText, n.substr(4, n.size() - 5)))
          setText(*answer);
      } else if (n == "{?MJRPR}") {
        setText(mjrPrompt);
      } else if (n == "{?WTLBL}") {
        setText(s.wtLabel);
      } else if (n == "{?RPTSC}") {
        setText(scope);
      } else if (n == "{?RPTTITLE}") {
        setText(title);
      }
    } else if (p.type == platform::report::ParamType::Number) {
      if (n == "{?WTDEC}") setNumber(s.wtDecimals);
      else if (n == "{?WTUNT}") setNumber(s.wtUnit);
      else if (n == "{?WTDIV}") setNumber(s.wtDivision);
      else if (n == "{?DATETYPE}") setNumber(s.dateType);
      else if (n == "{?TIMETYPE}") setNumber(s.timeType);
    }
  }
}

// Built-in reports take the caller's major field: the two formulas, and the
// groups on the account become groups on that field.
void applyMajorField(Report& r, const std::string& mjrFld, const std::string& mjrDesc) {
  for (auto& f : r.formulas()) {
    // The two formulas are replaced even if the field turns out not to be in the table; only the
    // regrouping below depends on that.
    if (f.name == "{@MAJORFLD}") r.setFormulaText(f.name, mjrFld);
    else if (f.name == "{@MJRDESC}") r.setFormulaText(f.name, mjrDesc);
  }
  for (const auto& t : r.tables()) {
    if (t.name != "TRANRPT") continue;
    bool oldFound = false, newFound = false;
    for (const auto& field : r.tableFields(t)) {
      if (field == "{TRANRPT.ACTID}") oldFound = true;
      // An empty major field never counts as found, so the groups then keep their account field.
      if (!mjrFld.empty() && field == mjrFld) newFound = true;
    }
    // Both fields must exist in the table, otherwise a group would be moved to a field the report
    // can't read.
    if (!oldFound || !newFound) continue;
    for (auto& g : r.groups())
      if (g.conditionField == "{TRANRPT.ACTID}") g.conditionField = mjrFld;
  }
}

// Opens, prepares, runs and then previews or prints one report. It returns 0 when Init is missing
// or when opening, running or printing fails, and 1 otherwise, even if the preview window can't be
// created.
int output(const std::string& rptFile, const std::string& title, const std::string& scope, const std::string& mjrPrompt,
           const std::string& mjrFld, const std::string& mjrDesc, bool preview, const std::string& selection,
           bool andExisting, win::Handle window) {
  State& st = state();
  // Stored first because the parameter questions and the message boxes find the caller's window
  // through the state.
  st.caller = window;
  // The previous report is dropped before anything can fail, so a failed call never leaves an
  // older one behind. An open viewer isn't affected, as it draws from its own pages.
  st.report.reset();
  if (!st.app) return 0;

  // The report file, looked for in the reports folder whatever its letter case.
  std::string folder = platform::sys::normalizePath(st.setup.rptPath);
  const std::string file = platform::sys::normalizePath(rptFile);
  std::string path = folder + file;
  // Only a bare file name is searched for; one with a folder in it is used as given. For the
  // search "/srv/reports/" is cut to "/srv/reports", and an empty folder becomes ".".
  if (file.find('/') == std::string::npos) {
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (auto found = platform::sys::findNoCase(dir.empty() ? "." : dir, file)) path = *found;
  }
  std::string error;
  st.report = Report::open(path, error);
  if (!st.report) {
    showEngineError("Error opening report:\r\n" + folder + file, error);
    return 0;
  }
  Report& r = *st.report;
  st.app->prepare(r);
  r.title = title;
  r.refreshOnOutput = true;

  // Comes before the password and the connectivity test, so that those apply to the new location.
  // Each table keeps its name as the sub-location within the shared database.
  if (st.setup.flags & 1) {
    for (auto& t : r.tables()) {
      t.location = st.setup.dbPath + st.setup.dbFile;
      t.subLocation = t.name;
    }
  }
  if (!st.setup.dbPassword.empty()) r.setPassword(st.setup.dbPassword);
  for (const auto& t : r.tables()) {
    std::string why;
    // A table that can't be reached is reported by name but doesn't stop the report; run() below
    // decides whether it can go on.
    if (!r.testConnectivity(t, why))
      show(callerWindow(), "Report Table Connectivity Error [" + t.name + "]", kConnectivityCaption,
           win::MB_ICONEXCLAMATION);
  }

  if (!selection.empty()) {
    std::string formula;
    // The report's own selection is read only when it is to be kept. Otherwise, or when it is
    // empty, the caller's selection takes its place.
    const std::string existing = andExisting ? r.selectionFormula() : std::string();
    // Each side keeps its own meaning: "A Or B" and "C" select (A Or B) And C.
    formula = existing.empty() ? selection : "(" + existing + ") And (" + selection + ")";
    std::string why;
    // A refused formula is shown with its reason, and Output carries on.
    if (!r.setSelectionFormula(formula, &why)) showEngineError({}, "Selection formula: " + why);
  }

  fillParameters(r, title, scope, mjrPrompt);
  // A leading underscore marks a built-in report. The name is tested as the caller passed it, so
  // one with a folder in front doesn't count.
  if (!rptFile.empty() && rptFile[0] == '_') applyMajorField(r, mjrFld, mjrDesc);

  // With no printer name set, the report's own printer choice is left alone.
  if (!st.printer.empty()) {
    r.selectPrinter(st.driver, st.printer, st.port);
    r.useOwnPrinter = false;
  }

  // The rows are read and the pages laid out here; a failing run ends Output.
  if (!r.run(error)) {
    showEngineError("Error running report:\r\n" + path, error);
    st.report.reset();
    return 0;
  }

  if (preview) {
    win::Window* parent = callerWindow();
    // At most one viewer exists, so the old one goes before the new one is created. Without a
    // caller window there is no parent, and the preview ends in the error message below.
    destroyViewer();
    auto* v = parent ? new win::ReportViewer() : nullptr;
    const win::Rect client = parent ? parent->clientRect() : win::Rect{};
    if (!v || !v->create(parent, kRptViewerId, {0, st.setup.viewerTop, client.width(), client.height()})) {
      // The viewer isn't self-deleting yet, so it is freed here; deleting a null pointer does
      // nothing.
      delete v;
      show(parent, "Error Creating Preview", kPreviewCaption, win::MB_ICONINFORMATION);
      return 1;
    }
    v->setAutoDelete(true);
    // The viewer gets its own page model, shared with the draw callback. It can therefore go on
    // painting after Close or a later Output has dropped the report.
    auto pages = std::make_shared<platform::report::PageModel>(r.pages());
    win::ReportViewer::Pages source;
    source.count = static_cast<int>(pages->pages.size());
    source.pageSize = pages->pageSize;
    source.unitsPerInch = platform::report::kUnitsPerInch;
    source.draw = [pages](int page, win::DeviceContext& dc) {
      // A page number outside the model draws nothing.
      if (page >= 0 && page < static_cast<int>(pages->pages.size()))
        platform::report::drawPage(pages->pages[static_cast<size_t>(page)], dc);
    };
    v->setPages(std::move(source));
    v->bringToTop();
    // Size, Close and the clean-up at unload find the viewer again through this handle.
    st.viewer = v->handle();
    return 1;
  }

  const platform::print::PrintStatus printed = r.print();
  // A printed report isn't needed any longer, whether or not printing worked; the status has
  // already been taken.
  st.report.reset();
  if (!printed.ok()) {
    showEngineError("Error printing report:\r\n" + path, printed.detail);
    return 0;
  }
  return 1;
}

}  // namespace

// Must be called before Output, which does nothing and returns 0 without the application object. A
// repeated call simply replaces it.
HXRPT_EXPORT int Init() {
  state().app = std::make_unique<Application>();
  return 1;
}

// Later Output calls return 0 until Init is called again. An open viewer and the current report
// stay until Close.
HXRPT_EXPORT int DeInit() {
  state().app.reset();
  return 1;
}

// Copies every text, so the caller's buffers are free once it returns. The units, decimals, types
// and flags keep only their low byte: 258 is stored as 2, and -1 as 255.
HXRPT_EXPORT int Setup(const Ch* dbFile, const Ch* dbPassword, const Ch* dbPath, const Ch* rptPath, const Ch* wtLabel,
                       int wtUnit, int wtDecimals, double wtDivision, int dateType, int timeType, int viewerTop,
                       int flags) {
  SetupValues& s = state().setup;
  s.dbFile = utf8(dbFile);
  s.dbPassword = utf8(dbPassword);
  s.dbPath = platform::sys::normalizePath(utf8(dbPath));
  s.rptPath = platform::sys::normalizePath(utf8(rptPath));
  s.wtLabel = utf8(wtLabel);
  s.wtUnit = wtUnit & 0xFF;
  s.wtDecimals = wtDecimals & 0xFF;
  s.wtDivision = wtDivision;
  s.dateType = dateType & 0xFF;
  s.timeType = timeType & 0xFF;
  s.viewerTop = viewerTop;
  s.flags = flags & 0xFF;
  // Setup forgets the chosen printer, so Printer has to be called after it, not before.
  state().printer.clear();
  state().driver.clear();
  state().port.clear();
  return 1;
}

// Takes effect at the next Output and stays until the next Setup. An empty or null name goes back
// to the report's own printer.
HXRPT_EXPORT int Printer(const Ch* name, const Ch* driver, const Ch* port) {
  state().printer = utf8(name);
  state().driver = utf8(driver);
  state().port = utf8(port);
  return 1;
}

HXRPT_EXPORT int Output(const Ch* rptFile, const Ch* title, const Ch* scope, const Ch* mjrPrompt, const Ch* mjrFld,
                        const Ch* mjrDesc, int preview, const Ch* selection, int andExisting, std::uintptr_t window) {
  // The text conversions are inside the try as well, since an exception must not cross the C
  // interface into the calling program.
  try {
    return output(utf8(rptFile), utf8(title), utf8(scope), utf8(mjrPrompt), utf8(mjrFld), utf8(mjrDesc), preview != 0,
                  utf8(selection), andExisting != 0, win::Handle{static_cast<std::uint32_t>(window)});
  } catch (const std::exception& e) {
    // Whatever the engine throws ends Output, never the caller.
    state().report.reset();
    showEngineError("Error running report", e.what());
    return 0;
  }
}

// For the caller to use when its window changes size. The viewer keeps its configured top and is
// repainted at once; with no viewer open, the call does nothing and still returns 1.
HXRPT_EXPORT int Size(int cx, int cy) {
  if (win::ReportViewer* v = viewer()) {
    const int top = state().setup.viewerTop;
    v->move({0, top, cx, cy});
    v->invalidate();
    v->update();
  }
  return 1;
}

// Ends the preview and drops the report, but keeps the Setup values, the printer and the
// application object, so Output can be called again straight away.
HXRPT_EXPORT int Close() {
  destroyViewer();
  state().report.reset();
  return 1;
}
