#pragma once
// The device grid on a page of its own over a station database: the page
// hides its form for the edit window and takes it back on 354 and 355, as
// the configuration page does; message boxes are answered from a queue and
// their texts kept.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/forms/DspList.h"
#include "common/lists/MaintEditWindow.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysLog.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "common/ui/QetWnd.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/win/Backend.h"
#include "platform/win/Loop.h"
#include "setup/grid/DeviceLayoutWnd.h"

namespace gridtest {

namespace win = platform::win;
namespace dao = platform::dao;

class TestPage : public CQetWnd {
 public:
  TestPage() {
    win::MessageMap<TestPage>(this)
        .command(ID_HIDE_FORM, &TestPage::OnHide)
        .command(354, &TestPage::OnDone)
        .command(355, &TestPage::OnSaved);
  }
  CDeviceLayoutWnd* grid = nullptr;
  int hides = 0, saves = 0;

 private:
  void OnHide() { ++hides; }
  void OnDone() { OnEndSelectWnd(); }
  void OnSaved() {
    ++saves;
    OnEndSelectWnd();
    if (grid) grid->Reload();
  }
};

// The database, texts, settings and log the grid and the edit window use,
// and the page with the grid, in the loop that runs (made by the caller).
class GridBench {
 public:
  GridBench(const std::string& dbPath, win::Loop& loop) : m_loop(loop) {
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(dbPath, o);
    StationConfig().strDbPath = dbPath;
    StationConfig().strConnect = ";PWD=" + DefaultDbPassword();
    StationGlobals().pDatabase = &db;
    StationGlobals().byWorkstation = 1;
    texts.Load(&db);
    InstallLangStrings(&texts);
    StationGlobals().pMsgHost = &host;
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    log = std::make_unique<CSysLog>(&db, 1);
    StationGlobals().pSysLog = log.get();
    if (loop.headless()) loop.headless()->setResponder([this](win::ModalRequest& r) -> std::optional<int> {
      asked.push_back(r.text);
      if (answers.empty()) return win::IDOK;
      const int a = answers.front();
      answers.pop_front();
      return a;
    });
    main.create("Main", "", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr);
    page.create("Page", "Scale Instrument Setup", win::WS_CHILD | win::WS_VISIBLE, {0, 150, 1024, 700}, &main,
                kConfigPageId);
    grid = std::make_unique<CDeviceLayoutWnd>(0, 0, 0, 0, &page, &page);
    page.m_strCaption = "Scale Instrument Setup";
    page.grid = grid.get();
    const int cw = grid->CharWidth(), lh = grid->LineHeight();
    grid->move(win::Rect{9 * cw, 2 * lh, 9 * cw + 52 * cw, 2 * lh + 8 * lh});
    loop.pumpMessages();
  }
  ~GridBench() {
    grid.reset();
    page.destroy();
    main.destroy();
    m_loop.pumpMessages();
    if (m_loop.headless()) m_loop.headless()->setResponder({});
    InstallLangStrings(nullptr);
    SysSettings() = CSysSettings();
    StationGlobals().pDatabase = nullptr;
    StationGlobals().pMsgHost = nullptr;
    StationGlobals().pSysLog = nullptr;
    log.reset();
    db.close();
  }

  // The middle of the cell of grid column `c` and row `r` (1 the first).
  win::Point CellPoint(int c, int r) const {
    return {c * 4 * grid->CharWidth() + grid->CharWidth(), r * 2 * grid->LineHeight() + grid->LineHeight() / 2};
  }
  void Click(win::Point p) {
    m_loop.mouseDown(*grid, p, win::Loop::Button::Left, 0);
    m_loop.mouseUp(*grid, p);
    m_loop.pumpMessages();
  }
  void DoubleClick(win::Point p) {
    m_loop.doubleClick(*grid, p);
    m_loop.pumpMessages();
  }
  void Delete() {
    grid->send(win::WM_KEYDOWN, win::VK_DELETE);
    m_loop.pumpMessages();
  }
  CMaintEditWindow* Edit() const { return dynamic_cast<CMaintEditWindow*>(page.GetSelWnd()); }
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    auto rs = db.openRecordset(sql, dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext()) out.push_back(rs->value(0).asText());
    return out;
  }
  // The texts the grid drew last at the top-left corners given.
  std::string TextAt(win::Point p) const {
    const win::RecordingContext* paint = m_loop.headless()->lastPaint(*grid);
    if (!paint) return "(no paint)";
    std::string found = "(none)";
    for (const win::DrawOp& op : paint->ops())
      if (op.kind == win::DrawOp::Text && op.rect.left == p.x && op.rect.top == p.y) found = op.text;
    return found;
  }
  win::Point CellCorner(int c, int r) const { return {c * 4 * grid->CharWidth(), r * 2 * grid->LineHeight()}; }

  dao::Database db;
  CLangStrings texts;
  CLangMessageHost host;
  std::unique_ptr<CSysLog> log;
  win::Window main;
  TestPage page;
  std::unique_ptr<CDeviceLayoutWnd> grid;
  std::deque<int> answers;
  std::vector<std::string> asked;

 private:
  win::Loop& m_loop;
};

}  // namespace gridtest
