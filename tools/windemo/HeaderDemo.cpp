// `windemo --header`: the header weight display over two simulated scales on
// TCP, the second one filling a vehicle through its fill controller. The
// devices are built from the default station database's profiles (a copy in
// a temporary folder), and polled every 100 ms as the weighing program does.
#include "tools/windemo/HeaderDemo.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/ui/QetWnd.h"
#include "platform/dao/Database.h"
#include "tools/demo/DemoDatabase.h"
#include "platform/sys/Folders.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"
#include "tools/devsim/Simulator.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/FillCtl.h"
#include "weighing/devices/HdrWindow.h"

namespace win = platform::win;

namespace {

// Starts two simulated scales inside the process, connects a device list to them over the loopback
// address and shows both in one header window. A timer on the main window moves the data: it reads
// each device, copies the reading into the display record of the same index and has the header
// format it. The same timer starts the fill once a connection stands. The simulators must run
// before the devices are added, because their ports go into the device records.
constexpr unsigned kPollTimer = 702, kShotTimer = 9;

// Parent of the header window and holder of the poll timer. StartFill is given this window, and
// fillcmd::Done commands reaching it are counted.
class MainView : public win::Window {
 public:
  MainView() {
    win::MessageMap<MainView>(this).on(win::WM_COMMAND, &MainView::OnCommand).on(win::WM_DESTROY, &MainView::OnDestroy);
  }
  int filled = 0;

 private:
  win::LResult OnDestroy(win::Message&) {
    // Makes loop.run() return, so the cleanup after it can take place.
    win::Loop::current().quit();
    return 0;
  }
  win::LResult OnCommand(win::Message& m) {
    if ((m.wParam & 0xFFFF) == fillcmd::Done) ++filled;
    return 0;
  }
};

// Gives null, after printing the reason, if the simulator cannot start; the weight is set only on
// a started one. The caller owns the result.
std::unique_ptr<devsim::Simulator> StartScale(devsim::Mode mode, double weight) {
  devsim::Config config;
  config.mode = mode;
  config.intervalMs = 100;
  auto sim = std::make_unique<devsim::Simulator>(config);
  std::string error;
  if (!sim->start(&error)) {
    std::fprintf(stderr, "windemo: the simulator did not start: %s\n", error.c_str());
    return nullptr;
  }
  sim->setWeight(weight);
  return sim;
}

}  // namespace

int RunHeaderDemo(std::unique_ptr<win::Backend> backend, const std::string& screenshot) {
  // Taken before the backend moves into the loop; null when the backend is not Qt.
  auto* qt = dynamic_cast<win::qt::QtBackend*>(backend.get());
  win::Loop loop(nullptr, std::move(backend));

  platform::dao::Database db;
  const std::string demoFolder = demo::OpenDemoDatabase(db, "halvik-header-demo", "windemo");
  if (demoFolder.empty()) return 1;
  SysSettings().byDateFmt = 1;
  SysSettings().byTimeFmt = 2;
  SetColourScheme(true);

  auto scale = StartScale(devsim::Mode::Stream, 12480);
  auto filler = StartScale(devsim::Mode::Fill, 8200);
  if (!scale || !filler) return 1;

  MainView main;
  if (!main.create("HalvikHeader", "Halvik - header weight display",
                   win::WS_OVERLAPPED | win::WS_CAPTION | win::WS_SYSMENU | win::WS_VISIBLE, win::Rect{60, 60, 1084, 1060},
                   nullptr))
    return 1;
  auto header = CHdrWindow::Create(main.clientRect(), &main);
  if (!header) return 1;
  header->SetTitle("North Gate");
  header->SetOperator("JD", "John Doe");

  CDevList list(main.handle());
  {
    CTblData dev(&db, "DEV"), prof(&db, "DEVPROF");
    dev.Init(65);
    prof.Init(70);
    // One DEV record is the pattern for both devices: each pass below overwrites its number,
    // connection type, address and port, and the other fields carry over.
    if (!dev.Load("ID = 0 And WKSTN = 0")) return 1;
    struct Scale {
      int id;
      const char* profile;
      devsim::Simulator* sim;
      int direction;
    } scales[] = {{1, "CONT", scale.get(), 1}, {2, "FILLCTL", filler.get(), 2}};
    for (const Scale& s : scales) {
      if (!prof.Load(std::string("ID = '") + s.profile + "'")) return 1;
      dev.SetByte("ID", static_cast<std::uint8_t>(s.id));
      dev.SetByte("COMMTYPE", 1);
      dev.SetStr("IPADDR", "127.0.0.1");
      dev.SetLong("IPPORT", s.sim->port());
      if (!list.AddDevice(dev, prof)) return 1;
      // The new device is taken to be the last in the list, giving indexes 0 and 1. The poll uses
      // one index for both list and header, so the two must stay in step.
      const auto index = static_cast<std::uint8_t>(list.Count() - 1);
      header->SetDevice(index, static_cast<std::uint8_t>(s.id), index);
      header->Display(index)->byDirection = static_cast<std::uint8_t>(s.direction);
    }
    header->SetScaleCount(2);
  }

  // The poll of the main window: each device read, its display written.
  bool fillStarted = false;
  main.setTimer(kPollTimer, 100, [&](win::Window&, unsigned, std::uint64_t) {
    for (int i = 0; i < list.Count(); ++i) {
      CDevCommPort* d = list.At(i);
      std::uint8_t buffer[CDevCommPort::kMsgSize];
      std::uint8_t kind = 0, status = 0, unit = 0, mode = 0, state = 0;
      std::string text;
      d->ReadDev(buffer, sizeof buffer, kind, status, unit, mode, state, text);
      if (d->IsDemand()) d->Enquire();
      CHdrWtInfo& display = *header->Display(static_cast<std::uint8_t>(i));
      if (kind == 1) {
        display.strWeight = text;
        display.byStatus = status;
        display.byUnit = unit;
        display.byMode = mode;
        display.byWtState = state;
        display.lNoData = 0;
        display.CheckForSound();
      } else if (status & 16) {
        // No weight came and bit 16 is set: the other status bits are dropped, so 18 becomes 16,
        // while the last weight text stays in the record.
        display.lNoData = 1;
        display.byStatus = 16;
      }
      if (CFillCtl* fill = d->GetFillCtl()) {
        // Tried again at each poll until StartFill succeeds, then no more. Bin, preset and preact
        // are set before the start.
        if (!fillStarted && d->IsConnected()) {
          fill->m_byBin = 2;
          fill->m_preset = CWtValue(42000, WTU_POUND);
          fill->m_slowPreact = CWtValue(60, WTU_POUND);
          fillStarted = fill->StartFill(&main, true);
        }
        if (fill->StateChanged()) {
          fill->ClearStateChanged();
          display.byFillState = static_cast<std::uint8_t>(fill->GetState());
        }
      }
      header->FormatWeightText(static_cast<std::uint8_t>(i));
    }
  });
  if (!screenshot.empty() || !qt) {
    // A run without Qt has no window to close by hand, so it ends itself too. 2500 ms leaves time
    // for about 25 polls.
    main.setTimer(kShotTimer, 2500, [&](win::Window&, unsigned, std::uint64_t) {
      main.killTimer(kShotTimer);
      if (qt && !screenshot.empty()) {
        const bool ok = qt->saveScreenshot(main, screenshot);
        std::fprintf(stderr, ok ? "windemo: saved %s\n" : "windemo: could not save %s\n", screenshot.c_str());
      }
      main.send(win::WM_CLOSE);
    });
  }
  const int result = loop.run();
  header.reset();
  // The global pointer is cleared before the database closes, and the folder is removed after
  // that. With the error code, a failed removal does not throw.
  StationGlobals().pDatabase = nullptr;
  db.close();
  std::error_code ec;
  std::filesystem::remove_all(demoFolder, ec);
  return result;
}
