// windemo: a window with the framework's controls, to see a display backend
// at work. `windemo [--display=qt|headless|auto] [--screenshot=FILE]`; with
// `--header`, the header weight display over two simulated scales instead.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Grid.h"
#include "platform/win/ListView.h"
#include "platform/win/Loop.h"
#include "platform/win/Menu.h"
#include "platform/win/RichEdit.h"
#include "platform/win/Tray.h"
#include "platform/win/qt/QtBackend.h"
#include "tools/windemo/HeaderDemo.h"

using namespace platform::win;

namespace {

// Shows one window filled with the framework's controls and reports what the user does with them
// in its status bar. The constructor ties messages and command ids to handlers, creation builds
// the child controls and starts the timers, and from then on everything runs from the message
// loop. Ids from 100 are commands shared by the menu, the shortcut keys and the right-click menu;
// ids from 200 name child controls, and notifications are told apart by them. The program's entry
// picks the backend and either runs this window or hands the backend to the header demo.
enum : int {
  kOpen = 100, kColour, kFont, kPrintSetup, kExit, kAbout,
  kName = 200, kWeigh, kTare, kIn, kOut, kProduct, kTrucks, kTickets, kTabs, kSpinEdit, kSpin, kDate, kProgress,
  kSlider, kNotes, kAxles, kStatus, kEcho, kGroup
};
// Lies above WM_USER, so it cannot be mistaken for a system message.
constexpr unsigned kTrayMessage = WM_USER + 10;
constexpr int kRows = 1000000;

// The background colour and caption font are shared state: the dialogs change them and the next
// paint uses them.
class DemoView : public Window {
 public:
  DemoView() {
    // Handlers are registered in the constructor because WM_CREATE already arrives while the
    // window is being created.
    MessageMap<DemoView>(this)
        .on(WM_CREATE, &DemoView::onCreate)
        .on(WM_PAINT, &DemoView::onPaint)
        .on(WM_DESTROY, &DemoView::onDestroy)
        .on(WM_NOTIFY, &DemoView::onNotify)
        .on(WM_CTLCOLORSTATIC, &DemoView::onColor)
        .on(WM_RBUTTONUP, &DemoView::onRightClick)
        .on(kTrayMessage, &DemoView::onTray)
        .command(kOpen, &DemoView::onOpen)
        .command(kColour, &DemoView::onColour)
        .command(kFont, &DemoView::onFont)
        .command(kPrintSetup, &DemoView::onPrintSetup)
        .command(kExit, &DemoView::onExit)
        .command(kAbout, &DemoView::onAbout)
        .command(kWeigh, &DemoView::onWeigh)
        .control(EN_CHANGE, kName, &DemoView::onNameChange);
    Menu& file = menu_.appendPopup("&File");
    file.append(kOpen, "&Open...\tCtrl+O");
    file.append(kColour, "&Colour...");
    file.append(kFont, "&Font...");
    file.append(kPrintSetup, "Print &Setup...");
    file.appendSeparator();
    file.append(kExit, "E&xit\tCtrl+Q");
    menu_.appendPopup("&Help").append(kAbout, "&About...\tF1");
    // The key names after the tab in the menu captions are only text; this table makes the keys
    // work, so the two must be changed together.
    keys_.keys = {{'O', ModCtrl, kOpen}, {'Q', ModCtrl, kExit}, {VK_F1, 0, kAbout}};
  }

 private:
  // Adds WS_CHILD and WS_VISIBLE itself, so callers pass only the styles special to the control.
  template <class T>
  T* add(int id, const Rect& r, std::uint32_t style, const std::string& text = {}) {
    T* c = makeChild<T>();
    c->create(this, id, r, WS_CHILD | WS_VISIBLE | style, text);
    return c;
  }

  LResult onCreate(Message&) {
    setMenu(&menu_);
    setAccelerators(&keys_);
    add<Static>(0, Rect{10, 44, 110, 66}, SS_LEFT, "Vehicle:");
    name_ = add<Edit>(kName, Rect{110, 44, 290, 66}, WS_TABSTOP | ES_UPPERCASE);
    echo_ = add<Static>(kEcho, Rect{300, 44, 520, 66}, SS_LEFT, "(type a vehicle)");
    add<Button>(kWeigh, Rect{530, 42, 630, 68}, WS_TABSTOP | BS_DEFPUSHBUTTON, "&Weigh");
    add<Button>(kTare, Rect{10, 76, 150, 96}, WS_TABSTOP | BS_AUTOCHECKBOX, "Stored &tare");
    add<Button>(kGroup, Rect{160, 72, 400, 122}, BS_GROUPBOX, "Direction");
    // WS_GROUP opens a radio group; Out lacks it and so belongs to the same group, which makes the
    // two exclude each other.
    add<Button>(kIn, Rect{170, 92, 260, 112}, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, "&In")->setCheck(BST_CHECKED);
    add<Button>(kOut, Rect{280, 92, 380, 112}, BS_AUTORADIOBUTTON, "&Out");
    auto* product = add<ComboBox>(kProduct, Rect{410, 82, 630, 250}, WS_TABSTOP | CBS_DROPDOWNLIST);
    for (const char* p : {"Gravel", "Sand", "Topsoil", "Asphalt"}) product->addString(p);
    product->setCurSel(0);
    auto* trucks = add<ListBox>(kTrucks, Rect{10, 130, 150, 260}, WS_TABSTOP | LBS_NOTIFY);
    for (int i = 1; i <= 12; ++i) trucks->addString("Truck " + std::to_string(i));
    trucks->setCurSel(0);
    // With LVS_OWNERDATA the list stores no rows. It is told only their number and asks onNotify
    // for the text of the cells it needs, which keeps a million rows cheap.
    auto* tickets = add<ListView>(kTickets, Rect{160, 130, 630, 260}, WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA);
    tickets->insertColumn(0, "Ticket", LVCFMT_LEFT, 120);
    tickets->insertColumn(1, "Vehicle", LVCFMT_LEFT, 140);
    tickets->insertColumn(2, "Net kg", LVCFMT_RIGHT, 120);
    tickets->setItemCount(kRows);
    auto* tabs = add<TabControl>(kTabs, Rect{10, 270, 320, 296}, WS_TABSTOP);
    for (const char* t : {"Weighing", "Tickets", "Setup"}) tabs->insertItem(-1, t);
    auto* spinEdit = add<Edit>(kSpinEdit, Rect{330, 272, 400, 294}, WS_TABSTOP | ES_NUMBER);
    auto* spin = add<UpDown>(kSpin, Rect{400, 272, 416, 294}, UDS_SETBUDDYINT | UDS_ARROWKEYS);
    spin->setRange(1, 99);
    // The range and the buddy come before the position, so that 3 is checked against 1 to 99 and
    // shown in the edit field.
    spin->setBuddy(spinEdit);
    spin->setPos(3);
    auto* date = add<DateTimePicker>(kDate, Rect{430, 272, 630, 294}, WS_TABSTOP);
    date->setFormat("dd MMM yyyy");
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The C library counts years from 1900 and months from 0, so tm_year 100 and tm_mon 0 become
    // year 2000, month 1.
    date->set(DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
    progress_ = add<ProgressBar>(kProgress, Rect{10, 306, 320, 324}, 0);
    progress_->setStep(5);
    add<Slider>(kSlider, Rect{330, 302, 630, 330}, WS_TABSTOP | TBS_AUTOTICKS)->setTicFreq(10);
    auto* notes = add<RichEdit>(kNotes, Rect{10, 336, 320, 420}, WS_TABSTOP | ES_MULTILINE, "Notes: ");
    notes->setSel(-1, -1);
    // "Notes: " has 7 characters, so the selection starts at 7, behind the label, and the red set
    // next leaves the label alone.
    notes->setSel(static_cast<int>(notes->text().size()), -1);
    notes->setSelectionFormat(CharFormat{false, rgb(192, 0, 0)});
    notes->append("load covered");
    auto* axles = add<Grid>(kAxles, Rect{330, 336, 630, 420}, WS_TABSTOP);
    axles->setRows(3);
    axles->setCols(4);
    const char* cells[3][4] = {{"", "Axle 1", "Axle 2", "Axle 3"}, {"Gross", "7 120", "9 850", "9 910"}, {"Tare", "4 000", "3 100", "3 050"}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) axles->setTextMatrix(r, c, cells[r][c]);
    for (int c = 0; c < 4; ++c) axles->setColWidth(c, 1050);
    status_ = add<StatusBar>(kStatus, Rect{0, 430, 640, 452}, 0);
    // These are right edges, not widths; -1 runs to the end of the bar. Pane 0 takes messages,
    // pane 1 a fixed text and pane 2 the clock.
    status_->setParts({240, 440, -1});
    status_->setPaneText(0, "Ready");
    status_->setPaneText(1, "Scale 1: 0 kg");
    // Started only after the controls exist, since the callbacks use status_ and progress_ without
    // a null check.
    setTimer(1, 1000, [this](Window&, unsigned, std::uint64_t) { tick(); });
    setTimer(2, 200, [this](Window&, unsigned, std::uint64_t) { progress_->stepIt(); });
    // Fills the clock pane at once instead of leaving it blank for the first second.
    tick();
    addTrayIcon(*this, 1, kTrayMessage, "Halvik demonstration");
    name_->setFocus();
    return 0;
  }

  void tick() {
    std::time_t now = std::time(nullptr);
    char buf[32];
    std::strftime(buf, sizeof buf, "%H:%M:%S", std::localtime(&now));
    status_->setPaneText(2, buf);
  }

  LResult onPaint(Message&) {
    auto dc = beginPaint();
    // The background must come first, or it would cover the caption and the line.
    dc->fillRect(clientRect(), Brush{background_});
    dc->setBkMode(TRANSPARENT);
    dc->setTextColor(rgb(255, 255, 255));
    dc->selectFont(captionFont_);
    Rect r{10, 4, 630, 38};
    dc->drawText("Halvik weighbridge 1", r, DT_SINGLELINE | DT_VCENTER);
    dc->selectPen(Pen{PS_SOLID, 2, rgb(255, 210, 0)});
    dc->moveTo(Point{10, 38});
    dc->lineTo(Point{630, 38});
    return 0;
  }

  LResult onColor(Message& m) {
    // Static because its address is returned and used after this handler has ended.
    static const Brush panel{rgb(255, 250, 205)};
    Window* c = Window::fromHandle(Handle::fromParam(m.lParam));
    // Zero leaves the other static controls with their default colours.
    if (!c || c->id() != kEcho) return 0;
    reinterpret_cast<DeviceContext*>(m.wParam)->setTextColor(rgb(0, 0, 160));
    return reinterpret_cast<LResult>(&panel);
  }

  LResult onNotify(Message& m) {
    NotifyHeader& h = notifyOf(m);
    if (h.idFrom == kTickets && h.code == LVN_GETDISPINFO) {
      // The cast is valid only for this notification code, so the code is tested first; the same
      // holds for the casts below.
      auto& d = static_cast<ListViewDisplayInfo&>(h);
      static const char* plates[] = {"AB-123", "KL-884", "ZX-310", "MN-057"};
      // All cells are computed from the row index, so a row shows the same text each time. Row 5
      // gives ticket 100005, plate KL-884 (5 % 4 = 1) and net 8000 + 185 = 8185.
      if (d.subItem == 0) d.text = std::to_string(100000 + d.item);
      else if (d.subItem == 1) d.text = plates[d.item % 4];
      else d.text = std::to_string(8000 + (d.item * 37) % 25000);
    }
    if (h.idFrom == kTickets && h.code == LVN_ITEMCHANGED) {
      auto& n = static_cast<ListViewNotify&>(h);
      // The notification also comes when a row loses its selection, and a negative item names no
      // single row; both are passed over.
      if (n.item >= 0 && (n.newState & LVIS_SELECTED)) status_->setPaneText(0, "Ticket " + std::to_string(100000 + n.item));
    }
    if (h.idFrom == kStatus && h.code == NM_CLICK)
      status_->setPaneText(0, "Pane " + std::to_string(static_cast<StatusBarClick&>(h).pane + 1) + " clicked");
    return 0;
  }

  void onNameChange() { echo_->setText(name_->text().empty() ? "(type a vehicle)" : "Vehicle " + name_->text()); }

  void onWeigh() {
    std::string vehicle = name_->text().empty() ? "this vehicle" : name_->text();
    int answer = messageBox(this, "Weigh " + vehicle + " now?", "Weigh", MB_YESNO | MB_ICONQUESTION);
    // Any answer but Yes, such as closing the box, counts as not weighed.
    status_->setPaneText(0, answer == IDYES ? "Weighing " + vehicle : "Not weighed");
  }

  void onOpen() {
    FileDialogOptions o;
    o.title = "Open a ticket file";
    // Pairs of caption and pattern separated by bars, with a double bar at the end.
    o.filter = "Ticket files (*.TKT)|*.TKT|All files (*.*)|*.*||";
    if (openFileDialog(this, o)) status_->setPaneText(0, o.fileName);
  }
  void onColour() {
    // The dialog works on the member itself; a repaint is asked for only when it reports a choice.
    if (chooseColor(this, background_)) invalidate();
  }
  void onFont() {
    if (chooseFont(this, captionFont_)) invalidate();
  }
  void onPrintSetup() {
    PrintSetup s;
    s.printer = "Ticket printer";
    if (printSetupDialog(this, s)) status_->setPaneText(0, s.printer + ", " + std::to_string(s.copies) + " copies");
  }
  // Takes the same way out as closing the window, so onDestroy still removes the tray icon.
  void onExit() { send(WM_CLOSE); }
  void onAbout() { messageBox(this, "Halvik window framework demonstration.", "About", MB_OK | MB_ICONINFORMATION); }

  LResult onRightClick(Message&) {
    Menu popup;
    popup.append(kColour, "&Colour...");
    popup.append(kAbout, "&About...");
    popup.trackPopup(*this);
    return 0;
  }
  LResult onTray(Message& m) {
    // For a tray message, lParam carries the mouse message.
    if (static_cast<unsigned>(m.lParam) == WM_LBUTTONDOWN) restoreAndRaise();
    return 0;
  }
  LResult onDestroy(Message&) {
    // The id must be the one given to addTrayIcon, and the icon goes while the window still
    // exists.
    removeTrayIcon(*this, 1);
    Loop::current().quit(0);
    return 0;
  }

  // The window is given the addresses of the menu and the key table, so both are members and live
  // as long as it does.
  Menu menu_;
  AcceleratorTable keys_;
  // These point to child controls and stay null until onCreate has made them.
  Edit* name_ = nullptr;
  Static* echo_ = nullptr;
  ProgressBar* progress_ = nullptr;
  StatusBar* status_ = nullptr;
  Color background_ = rgb(0, 90, 60);
  Font captionFont_ = Font::point(160, "Arial Bold");
};

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  bool header = false;
  for (int i = 1; i < argc; ++i) {
    // 13 is the length of "--screenshot=", so the rest of the argument is the file name. If the
    // option is repeated, the last one counts.
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) screenshot = argv[i] + 13;
    if (std::strcmp(argv[i], "--header") == 0) header = true;
  }
  auto backend = platform::win::qt::chooseBackend(argc, argv);
  if (header) return RunHeaderDemo(std::move(backend), screenshot);
  // Read before the move, which leaves backend empty; null means there is no Qt window to picture.
  auto* qt = dynamic_cast<platform::win::qt::QtBackend*>(backend.get());
  Loop loop(nullptr, std::move(backend));
  if (!qt)
    std::fprintf(stderr, "windemo: headless (no display; --display=qt or HALVIK_DISPLAY=qt asks for Qt)\n");
  // Declared after the loop, so it is destroyed before it.
  DemoView view;
  if (!view.create("HalvikDemo", "Halvik - window demonstration", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                   Rect{80, 80, 720, 532}, nullptr))
    return 1;
  if (!screenshot.empty() || !qt) {
    // Saves a picture of the window once it has been shown, then ends.
    view.setOneShotTimer(9, 700);
    view.setTimer(9, 700, [&](Window&, unsigned, std::uint64_t) {
      // Without Qt the picture is skipped, but the window still closes, so a headless run does not
      // wait forever.
      if (qt && !screenshot.empty()) {
        bool ok = qt->saveScreenshot(view, screenshot);
        std::fprintf(stderr, ok ? "windemo: saved %s\n" : "windemo: could not save %s\n", screenshot.c_str());
      }
      view.send(WM_CLOSE);
    });
  }
  return loop.run();
}
