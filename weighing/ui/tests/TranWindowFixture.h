#pragma once
// A station for the transaction window: the station database built from
// data/, a stand-in for the main window (its device list over simulated
// indicators on TCP, the header display, the status bar and the logged-in
// operator), the window itself with the engine that prints its tickets to a
// file printer, and a manual clock moved on while the sockets are pumped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/text/tests/StrictTexts.h"
#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "common/forms/DspWeight.h"
#include "common/ui/NumEdit.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"
#include "common/ui/ProgressDlg.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"
#include "tools/devsim/Simulator.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/output/OutputTran.h"
#include "weighing/tran/tests/TranFixture.h"
#include "weighing/ui/TranWindow.h"

namespace tranwndtest {

namespace win = platform::win;
namespace fs = std::filesystem;

// The main window: it keeps the commands its transaction windows post.
class MainStandIn : public win::Window, public ITranWindowHost {
 public:
  std::string OperatorId() override { return "JD"; }
  std::string OperatorName() override { return "John Doe"; }
  double RemoteTranNumber() override { return remote; }
  void PostMainCommand(int command) override { posted.push_back(command); }
  double remote = 0;
  std::vector<int> posted;
};

// A log writer that can act while a completion holds the numbering (its
// queued-transaction row is written there).
class HookLog : public ISysLogWriter {
 public:
  explicit HookLog(ISysLogWriter& inner) : m_inner(inner) {}
  void Write(int e, bool n, std::string_view t) override {
    rows.push_back({e, std::string(t)});
    m_inner.Write(e, n, t);
  }
  bool OpenSets() override { return m_inner.OpenSets(); }
  void CloseSets() override { m_inner.CloseSets(); }
  void WriteTran(int e, bool n, std::string_view t) override {
    m_inner.WriteTran(e, n, t);
    if (underLock) underLock();
  }
  struct Row {
    int event;
    std::string text;
  };
  std::vector<Row> rows;
  std::function<void()> underLock;
  ISysLogWriter& m_inner;
};

// The script host that also keeps the text arguments of language messages.
class ArgsHost : public trantest::ScriptedHost {
 public:
  int ShowLangMessage(int id, unsigned style, const std::vector<platform::sys::FormatArg>& args) override {
    std::string joined;
    for (const auto& a : args)
      if (const auto* s = std::get_if<std::string>(&a.value())) joined += *s + "|";
    argTexts.push_back(joined);
    return ScriptedHost::ShowLangMessage(id, style, args);
  }
  std::vector<std::string> argTexts;
};

class TranWindowTest : public trantest::TranTest {
 protected:
  void SetUp() override {
    TranTest::SetUp();
    args = ArgsHost();
    StationGlobals().pMsgHost = &args;
    strings.Load(&db);
    InstallLangStrings(&strings);
    stationtest::FailOnMissedTexts();
    listPtr = std::make_unique<CDevList>();
    sims.clear();
    polling = true;
    realPace = false;
    CTranWindow::ResetRunningFills();
    hook = std::make_unique<HookLog>(*log);
    StationGlobals().pSysLog = hook.get();
    printed = dir + "/printed";
    fs::create_directories(printed);
    setenv("HALVIK_PRINTERS", ("*Tickets||file:" + printed).c_str(), 1);
    SetTranEngineFactory([this](win::Window* owner, bool fill) {
      return std::make_unique<COutputTranUtl>(&db, SysSettings().pRecord.get(), hook.get(), owner, 0, true, fill,
                                              &tranHost);
    });
    AddRow("VEH", {{"ID", "TP"}, {"VHTARE", 11000.0}, {"VHTARET", 1}, {"TWOPASS", true}});
  }
  void TearDown() override {
    windows.clear();
    SetTranEngineFactory(nullptr);
    SetTranListFactory(nullptr);
    SetStationStatusBar(nullptr);
    bar.reset();
    header.reset();
    listPtr.reset();
    for (auto& s : sims) s->stop();
    main.destroy();
    unsetenv("HALVIK_PRINTERS");
    StationGlobals().pSysLog = log.get();
    InstallLangStrings(nullptr);
    stationtest::StopFailingOnMissedTexts();
    TranTest::TearDown();
  }

  // A simulated indicator (stream mode unless said) on TCP.
  devsim::Simulator* StartSim(devsim::Mode mode = devsim::Mode::Stream) {
    devsim::Config c;
    c.mode = mode;
    c.intervalMs = 20;
    c.tcp = true;
    c.port = 0;
    sims.push_back(std::make_unique<devsim::Simulator>(c));
    EXPECT_TRUE(sims.back()->start());
    return sims.back().get();
  }

  // The main window, its header and status bar, and `scales` indicators,
  // each with a header display, of profile `profile`.
  void Station(const std::vector<std::pair<const char*, platform::dao::Value>>& settings = {}, int scales = 1,
               const char* profile = "CONT", devsim::Mode mode = devsim::Mode::Stream) {
    Settings(settings);
    ASSERT_TRUE(main.create("Halvik", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr));
    header = CHdrWindow::Create(main.clientRect(), &main);
    ASSERT_NE(header, nullptr);
    bar = std::make_unique<CMsgStatusBar>(&main, 0);
    ASSERT_TRUE(bar->Create(&main));
    SetStationStatusBar(bar.get());
    listPtr->SetOwnerWindow(main.handle());
    CTblData dev(&db, "DEV"), prof(&db, "DEVPROF");
    dev.Init(65);
    prof.Init(70);
    db.deleteRows("DEV", "[WKSTN] <> 0");  // the default database's demonstration scale
    ASSERT_TRUE(dev.Load("ID = 0 And WKSTN = 0"));
    for (int i = 0; i < scales; ++i) {
      devsim::Simulator* sim = StartSim(mode);
      ASSERT_TRUE(prof.Load(std::string("ID = '") + profile + "'"));
      dev.SetByte("ID", static_cast<std::uint8_t>(i + 1));
      dev.SetByte("COMMTYPE", 1);
      dev.SetStr("IPADDR", "127.0.0.1");
      dev.SetLong("IPPORT", sim->port());
      dev.SetWt("THRES", CWtValue(1000, WTU_POUND));
      dev.SetWt("OFFSCALE", CWtValue(500, WTU_POUND));
      dev.SetWt("CAP", CWtValue(100000, WTU_POUND));
      ASSERT_TRUE(listPtr->AddDevice(dev, prof));
      header->SetDevice(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i));
    }
    header->SetScaleCount(static_cast<std::uint8_t>(scales));
    ASSERT_TRUE(Run([&] {
      for (int i = 0; i < listPtr->Count(); ++i)
        if (!listPtr->At(i)->IsConnected()) return false;
      return true;
    }));
  }
  // A transaction window of scale n (1-based) in `mode`.
  CTranWindow* Open(int mode = CTranWindow::Attended, int scale = 1) {
    CDevCommPort* d = mode == CTranWindow::Attended ? listPtr->FindDeviceById(scale) : listPtr->FindDeviceById(scale);
    win::Rect view = main.clientRect();
    view.bottom -= bar->rect().height();
    auto w = MakeTranWindow(&main, view, mode, d, static_cast<std::uint8_t>(scale - 1),
                            static_cast<std::uint8_t>(scale), header->Display(static_cast<std::uint8_t>(scale - 1)),
                            &main);
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    windows.push_back(std::move(w));
    windows.back()->SetActive(true);
    return windows.back().get();
  }

  // Polls the devices into the header, pumps and moves the clock on until `done`.
  bool Run(const std::function<bool()>& done, int timeoutMs = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Poll();
      loop.pumpMessages();
      loop.advance(10);
      // At real pace the test clock runs no faster than the devices, so
      // their reply time-outs keep their meaning on a loaded machine.
      std::this_thread::sleep_for(std::chrono::milliseconds(realPace ? 10 : 2));
    }
    return true;
  }
  void Poll() {
    if (!polling || !header) return;
    for (int i = 0; i < listPtr->Count(); ++i) {
      CDevCommPort* d = listPtr->At(i);
      CDevReading r;
      listPtr->ReadScale(i, &r);
      if (d->IsDemand()) d->Enquire();
      const auto slot = static_cast<std::uint8_t>(i);
      if (r.kind == 1) header->ShowWeight(slot, r.text, r.status, r.unit, r.mode, r.state);
      else if (r.status & 16) header->ShowNoData(slot);
      if (CFillCtl* fill = d->GetFillCtl(); fill && fill->StateChanged()) {
        fill->ClearStateChanged();
        header->ShowFillState(slot, static_cast<std::uint8_t>(fill->GetState()));
      }
    }
  }
  // Puts `lb` on scale n and waits until its header display shows it.
  void Weigh(double lb, bool motion = false, int scale = 1) {
    devsim::Simulator* sim = sims[static_cast<std::size_t>(scale - 1)].get();
    sim->setMotion(motion);
    sim->setWeight(lb);
    CHdrWtInfo* d = header->Display(static_cast<std::uint8_t>(scale - 1));
    ASSERT_TRUE(Run([&] {
      std::uint8_t status, mode;
      const CWtValue w = d->GetWeight(status, mode);
      return w.GetAs(WTU_POUND) == lb && ((status & 1) != 0) == motion;
    }));
  }
  // Runs the loop for `ms` of the test clock.
  void Wait(int ms) {
    const std::uint64_t end = loop.clock().now() + static_cast<std::uint64_t>(ms);
    Run([&] { return loop.clock().now() >= end; });
  }

  // The operator keys `text` into the field and leaves it.
  void Key(CTranWindow& w, const std::string& name, const std::string& text) {
    CDspList* form = w.Form();
    int n = form->FieldNumber(name, 1);
    ASSERT_GE(n, 0) << name;
    ValueCtl(w, name)->setText(text);
    w.OnFieldLeft(600 + n);
    loop.pumpMessages();
  }
  // The control that shows a field's value.
  static win::Window* ValueCtl(CTranWindow& w, const std::string& name) {
    CDspField* f = w.Form()->FindField(name);
    if (!f) return nullptr;
    if (auto* u = dynamic_cast<CDspUnitField*>(f)) return u->GetEdit();
    if (f->GetCtl()) return f->GetCtl();
    return f->GetPrompt();
  }
  std::string Shown(CTranWindow& w, const std::string& name) {
    win::Window* c = ValueCtl(w, name);
    return c ? c->text() : std::string("<none>");
  }
  bool Visible(CTranWindow& w, const std::string& name) {
    win::Window* c = ValueCtl(w, name);
    return c && c->shown();
  }
  // Command 300, then the loop until the window is done weighing.
  void Press300(CTranWindow& w) {
    w.send(win::WM_COMMAND, tranwnd::ID_WEIGH);
    Wait(300);
    Run([&] { return !w.m_bWeighRequest && !CProgressDlg::Current() && !HasTimer(w); }, 30000);
  }
  bool HasTimer(CTranWindow& w) { return w.WeighPending(); }
  int TicketFiles() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(printed)) n += e.is_regular_file();
    return n;
  }
  // The members, for the test tables' lambdas.
 public:
  bool Shows(int id) const { return std::find(args.shown.begin(), args.shown.end(), id) != args.shown.end(); }

  win::Loop loop{std::make_unique<win::ManualClock>(1000)};
  ArgsHost args;
  CLangStrings strings;
  std::unique_ptr<HookLog> hook;
  std::string printed;
  MainStandIn main;
  std::unique_ptr<CHdrWindow> header;
  std::unique_ptr<CMsgStatusBar> bar;
  std::unique_ptr<CDevList> listPtr;
  std::vector<std::unique_ptr<devsim::Simulator>> sims;
  std::vector<std::unique_ptr<CTranWindow>> windows;
  bool polling = true;
  bool realPace = false;
};

}  // namespace tranwndtest
