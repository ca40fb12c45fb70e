// formdemo: a view showing one display form of the default station database
// over a record of its table, as the station's record edit window will.
// `formdemo [--form=N] [--page=P] [--blink] [--display=qt|headless|auto]
// [--screenshot=FILE]`; forms 51-53 show a transaction, the others a row of
// the table of their number (its template row "_D" where it has one).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/TextEdit.h"
#include "platform/dao/Database.h"
#include "tools/demo/DemoDatabase.h"
#include "platform/sys/Folders.h"
#include "common/station/ConfigBinding.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace win = platform::win;

namespace {

// Control id of the tab strip. The constructor's message map and the create call in Open must use
// the same one, or page changes never reach OnTab.
constexpr int kTabId = 100;
constexpr unsigned kShotTimer = 9;
constexpr unsigned kBlinkTimer = 714;

// A view with its caption, one tab per page when there are several, and the form.
class FormView : public CQetWnd {
 public:
  FormView() { win::MessageMap<FormView>(this).notify(win::TCN_SELCHANGE, kTabId, &FormView::OnTab); }

  // Builds the window first, then the field list over the record, then tabs, edits, layout and
  // values. It fails only when the view window cannot be created. The caller keeps `record` and
  // `settings`; main declares both before the view, so they outlive it.
  bool Open(win::Window* parent, const win::Rect& r, int form, CTblData* record, CTblData* settings) {
    if (!CreateView(parent, r)) return false;
    auto dsp = std::make_unique<CDspList>(record);
    // The main window's character cell before it is measured: 12 x 18.
    dsp->SetupFields(form, win::TextMetrics{16, 13, 3, 0, 0, 12, 24}, settings);
    // The bare pointer is taken before the move, which leaves `dsp` null. Ownership goes to
    // SetDspList, and m_pForm only observes.
    m_pForm = dsp.get();
    SetDspList(std::move(dsp));
    RefreshTitle();
    RefreshHelpTopic();
    // The strip takes the 28 units above the form's top offset: an offset of 40 puts it at 12, and
    // one of 20 is held at 0 instead of -8.
    const int top = m_pForm->GetTopOffset();
    if (m_pForm->GetPageCount() > 1) {
      m_tabs.create(this, kTabId, win::Rect{4, std::max(0, top - 28), r.width() - 4, top},
                    win::WS_CHILD | win::WS_VISIBLE);
      m_pForm->InsertTabs(m_tabs, *this);
      m_tabs.setCurSel(0);
    }
    m_pForm->CreateEditPrompts(this);
    m_pForm->Size(r.width(), r.height());
    m_pForm->SelectPage(0);
    m_pForm->ShowValues();
    m_pForm->RecalcAll();
    return true;
  }
  CDspList* Form() const { return m_pForm; }
  // Moves tab and form separately: in Win32, selecting a tab from code sends no TCN_SELCHANGE, so
  // OnTab would not follow. Pages count from 0.
  void SelectPage(int page) {
    m_tabs.setCurSel(page);
    m_pForm->SelectPage(page);
  }

 private:
  // Runs after the control has changed its selection, so curSel() is already the new page.
  win::LResult OnTab(win::NotifyHeader&) {
    m_pForm->SelectPage(m_tabs.curSel());
    RefreshHelpTopic();
    return 0;
  }
  // Null until Open has built the form; Form() and SelectPage are for use after that.
  CDspList* m_pForm = nullptr;
  win::TabControl m_tabs;
};

// Forms 51 to 53 share table 30, so 52 gives 30, while 40 gives 40.
int TableOf(int form) { return form >= 51 && form <= 53 ? 30 : form; }

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  int form = 0, page = 0;
  bool blink = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) screenshot = argv[i] + 13;
    else if (std::strncmp(argv[i], "--form=", 7) == 0) form = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--page=", 7) == 0) page = std::atoi(argv[i] + 7);
    else if (std::strcmp(argv[i], "--blink") == 0) blink = true;
  }
  // Checked before a backend or database exists, so a wrong number ends with code 2 and nothing to
  // undo. Text that atoi can't read counts as form 0.
  const catalog::TableInfo* info = catalog::Find(TableOf(form));
  if (!info) {
    std::fprintf(stderr, "formdemo: form %d has no table\n", form);
    return 2;
  }
  auto backend = win::qt::chooseBackend(argc, argv);
  // Taken before the backend moves into the loop; null means that the run is not on Qt.
  auto* qt = dynamic_cast<win::qt::QtBackend*>(backend.get());
  win::Loop loop(nullptr, std::move(backend));
  if (!qt) std::fprintf(stderr, "formdemo: headless (no display; --display=qt or HALVIK_DISPLAY=qt asks for Qt)\n");

  platform::dao::Database db;
  const std::string demoFolder = demo::OpenDemoDatabase(db, "halvik-form-demo", "formdemo");
  if (demoFolder.empty()) return 1;
  CLangStrings lang;
  lang.Load(&db);
  InstallLangStrings(&lang);

  CTblData settings(&db, "CFG");
  settings.Init(45);
  settings.Load("[KEY] = '1'");
  CTblData record(&db, info->table);
  record.Init(form == 40 && !db.tableExists("F40") ? 30 : info->id);
  // A table outside this list keeps what Init left in the record.
  if (info->id < 16 || info->id == 55 || info->id == 60 || info->id == 70) record.Load("[ID] = '_D'");

  int result = 1;
  {
    // This block destroys the view, then its parent window, while the records, texts and database
    // they were built on still exist.
    win::Window main;
    if (!main.create("HalvikForm", std::string("Halvik - form ") + std::to_string(form),
                     win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU | win::WS_VISIBLE,
                     win::Rect{40, 40, 1064, 808}, nullptr))
      return 1;
    FormView view;
    if (!view.Open(&main, main.clientRect(), form, &record, &settings)) return 1;
    if (page > 0) view.SelectPage(page);
    if (blink) {
      // Only the first text field that has an edit blinks. The timer id stored in the edit is the
      // one started here.
      for (int i = 0; i < view.Form()->FieldCount(); ++i) {
        auto* s = dynamic_cast<CDspString*>(view.Form()->FieldAt(i));
        if (!s || !s->GetEdit()) continue;
        s->GetEdit()->m_bBlink = 1;
        s->GetEdit()->m_nBlinkTimer = static_cast<std::int32_t>(kBlinkTimer);
        s->GetEdit()->setTimer(kBlinkTimer, 300);
        break;
      }
    }
    // Without Qt nobody can close the window, so the timer ends that run too. With Qt and no
    // screenshot asked for, the loop runs until the user closes it.
    if (!screenshot.empty() || !qt) {
      main.setTimer(kShotTimer, 700, [&](win::Window&, unsigned, std::uint64_t) {
        // A window timer repeats until it is killed.
        main.killTimer(kShotTimer);
        if (qt && !screenshot.empty()) {
          const bool ok = qt->saveScreenshot(main, screenshot);
          std::fprintf(stderr, ok ? "formdemo: saved %s\n" : "formdemo: could not save %s\n", screenshot.c_str());
        }
        main.send(win::WM_CLOSE);
      });
    }
    result = loop.run();
  }
  // The globals hold addresses of locals of main, so they are cleared before those go.
  InstallLangStrings(nullptr);
  StationGlobals().pDatabase = nullptr;
  db.close();
  std::error_code ec;
  // The database is closed first so that its file is free to delete. With the error code, a failed
  // removal neither throws nor changes the exit code.
  std::filesystem::remove_all(demoFolder, ec);
  return result;
}
