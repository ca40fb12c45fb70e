/*
 * Connects command numbers, messages and list requests to the code that makes the windows or does
 * the work. RegisterStationViews only stores callbacks; a window is made when one of them is
 * called with a request that names its owner and rectangle. Makers for the frame return a
 * CMadeView that owns its window, and makers for the station windows return a plain unique_ptr.
 * The backup commands and the messages that report their end go through one shared object, made at
 * first use.
 */
#include "station/Views.h"

#include <memory>
#include <string>
#include <vector>

#include "common/core/MainWindow.h"
#include "common/forms/DspList.h"
#include "common/lists/GenMaintWindow.h"
#include "common/station/ConfigBinding.h"
#include "platform/dao/Database.h"
#include "platform/win/Dialog.h"
#include "station/Commands.h"
#include "station/MainWindow.h"
#include "station/reports/ReportWindow.h"
#include "station/windows/AboutBox.h"
#include "station/windows/AutoProcWnd.h"
#include "station/windows/Backup.h"
#include "station/windows/DiskUtilWnd.h"
#include "station/windows/EntryDialogs.h"
#include "station/windows/LoginWindow.h"
#include "station/windows/StationWindows.h"
#include "station/windows/UtilMenuWindow.h"
#include "weighing/post/PostTranWindow.h"
#include "weighing/ui/TranListServices.h"
#include "weighing/ui/TranWindow.h"

namespace win = platform::win;

namespace {

// A window made elsewhere whose object the frame keeps from now on.
template <class W>
CMadeView Kept(W* w) {
  // The view's unique_ptr becomes the one owner, so the window's own deletion is switched off
  // first; otherwise it could be deleted twice. A null pointer gives a view without a window.
  CMadeView v;
  if (w) {
    w->setAutoDelete(false);
    v.window.reset(w);
  }
  return v;
}

template <class W>
CMadeView Kept(std::unique_ptr<W> w) {
  // Ownership is already in a unique_ptr here, so it just moves over and the window's auto-delete
  // setting is left as it was.
  CMadeView v;
  v.window = std::move(w);
  return v;
}

// What the transaction windows ask of the frame.
class CMainTranHost : public ITranWindowHost {
 public:
  explicit CMainTranHost(CMainWindow& main) : m_main(main) {}
  // The operator is read from the frame at each call, so a transaction window that stays open sees
  // a later login.
  std::string OperatorId() override { return m_main.OperatorId(); }
  std::string OperatorName() override { return m_main.OperatorName(); }
  double RemoteTranNumber() override { return 0; }
  // Posted, not sent: the command runs from the message loop after the calling window's handler
  // has returned, so it may close that very window.
  void PostMainCommand(int command) override { m_main.post(win::WM_COMMAND, static_cast<win::WParam>(command)); }

 private:
  CMainWindow& m_main;
};

CMainTranHost& TranHost(CMainWindow& main) {
  static std::unique_ptr<CMainTranHost> host;
  if (!host) host = std::make_unique<CMainTranHost>(main);
  return *host;
}

CStationObjects Objects(CMainWindow& main) {
  // Operator, profile and header are borrowed pointers that the frame goes on owning. They are
  // gathered anew for each window that is opened.
  CStationObjects o;
  o.pOper = main.OperRecord();
  o.pProfile = main.ProfileRecord();
  o.pHeader = main.Header();
  o.pStatusBar = main.StatusBar();
  return o;
}

CMadeView TranView(const CViewRequest& r) {
  std::unique_ptr<CTranWindow> w =
      MakeTranWindow(r.main, r.rect, r.mode, r.device, static_cast<std::uint8_t>(r.slot), r.scaleId, r.display,
                     &TranHost(*r.main));
  // Taken before the move below, which leaves w empty.
  CTranWindow* tran = w.get();
  CMadeView v = Kept(std::move(w));
  if (tran) {
    // These callbacks hold the bare pointer, so they may be called only while the view still has
    // its window. When no window was made they stay unset.
    v.isActive = [tran] { return tran->IsActive(); };
    v.setActive = [tran](bool on) { tran->SetActive(on); };
    v.attendBadge = [tran](const std::string& badge) { tran->AttendBadge(badge); };
  }
  return v;
}

CMadeView ListView(CMainWindow& main, int kind, const win::Rect& rect) {
  CGenMaintWindow* w = OpenMaintList(&main, kind);
  // The list opens without a rectangle, so it is moved into place afterwards; a null result is
  // passed on as a view without a window.
  if (w) w->move(rect);
  CMadeView v;
  v.window.reset(w);
  return v;
}

CBackupCommands& Backups(CMainWindow& main) {
  static std::unique_ptr<CBackupCommands> commands;
  // One object serves all backup commands, so a completion message reaches the same object that
  // the command ran on. The configuration is read at the first call and not again.
  if (!commands) {
    CBackupHost host;
    host.pMain = &main;
    host.pDatabase = &main.Database();
    host.strDbPath = StationConfig().strDbPath;
    host.strDbPassword = platform::dao::passwordFromConnect(StationConfig().strConnect);
    host.exitTo = [&main](std::uint8_t kind, const std::vector<std::string>& items) {
      std::string args;
      // Items are joined with single blanks and none in front: {"a", "b"} becomes "a b".
      for (const std::string& item : items) args += (args.empty() ? "" : " ") + item;
      main.SetExitProgram(kind, args);
      // The exit program is set before the close is posted, so it is already in place when the
      // shut-down starts.
      main.post(win::WM_CLOSE);
    };
    commands = std::make_unique<CBackupCommands>(std::move(host));
  }
  return *commands;
}

}  // namespace

void RegisterStationViews() {
  RegisterViewMaker(maincmd::Tran, TranView);
  RegisterViewMaker(maincmd::MultiTran, TranView);
  // The list kind comes from the request's table here, whereas the reprint and void entries below
  // fix theirs.
  RegisterViewMaker(maincmd::MaintFirst, [](const CViewRequest& r) { return ListView(*r.main, r.table, r.rect); });
  RegisterViewMaker(maincmd::Reprint, [](const CViewRequest& r) { return ListView(*r.main, listkind::Reprint, r.rect); });
  RegisterViewMaker(maincmd::Void, [](const CViewRequest& r) { return ListView(*r.main, listkind::Void, r.rect); });
  RegisterViewMaker(maincmd::Reports, [](const CViewRequest& r) { return Kept(MakeReportWindow(r.main, r.rect)); });
  RegisterViewMaker(maincmd::Utilities, [](const CViewRequest& r) { return Kept(OpenUtilMenuWindow(r.rect, r.main)); });
  RegisterViewMaker(maincmd::DiskUtilities, [](const CViewRequest& r) { return Kept(OpenDiskUtilWnd(r.rect, r.main)); });
  RegisterViewMaker(maincmd::AutoProc,
                    [](const CViewRequest& r) { return Kept(OpenAutoProcWnd(Objects(*r.main), r.rect, r.main)); });
  RegisterViewMaker(maincmd::Login,
                    [](const CViewRequest& r) { return Kept(OpenLoginWindow(Objects(*r.main), r.rect, r.main)); });

  RegisterCommandHandler(maincmd::About, [](CMainWindow& main) { OnAbout(&main, main.StatusBar()); });
  RegisterCommandHandler(maincmd::ManualBadge, [](CMainWindow& main) {
    CBadgeEntryDlg dialog;
    // Leaving the dialog any other way than with OK changes nothing.
    if (dialog.DoModal(&main) == win::IDOK) main.ManualBadge(dialog.m_strText);
  });
  RegisterCommandHandler(maincmd::ToggleColour, [](CMainWindow& main) { Backups(main).OnToggleColor(); });
  RegisterCommandHandler(maincmd::Backup, [](CMainWindow& main) { Backups(main).OnBackupDatabase(); });
  RegisterCommandHandler(maincmd::CheckBackup, [](CMainWindow& main) { Backups(main).OnCheckBackup(); });
  RegisterCommandHandler(maincmd::Restore, [](CMainWindow& main) { Backups(main).OnRestoreDatabase(); });
  RegisterMessageHandler(backupcmd::BackupDone, [](CMainWindow& main, win::Message& m) -> win::LResult {
    Backups(main).OnBackupDone(static_cast<long>(m.wParam), static_cast<long>(m.lParam));
    return 0;
  });
  RegisterMessageHandler(backupcmd::Backup2Done, [](CMainWindow& main, win::Message& m) -> win::LResult {
    Backups(main).OnBackup2Done(static_cast<long>(m.wParam), static_cast<long>(m.lParam));
    return 0;
  });

  // The windows the station windows open of other modules.
  SetStationViewMaker(StationView::PostTran, [](CQetWnd& owner, const win::Rect& rect, const CStationViewRequest& q) {
    CPostTranWindow* w = MakePostTranWindow(&owner, rect, q.mode, &owner, q.table, q.quiet);
    // The two options are handed over only in mode 4; in other modes the request's options are not
    // used.
    if (w && q.mode == 4) w->SetMode(q.option1, q.option2);
    return std::unique_ptr<win::Window>(w);
  });
  SetStationViewMaker(StationView::GenMaint, [](CQetWnd& owner, const win::Rect& rect, const CStationViewRequest& q) {
    CGenMaintWindow* w = OpenMaintList(&owner, q.kind);
    if (w) w->move(rect);
    return std::unique_ptr<win::Window>(w);
  });
  SetStationViewMaker(StationView::Reports, [](CQetWnd& owner, const win::Rect& rect, const CStationViewRequest& q) {
    CReportWindow* w = MakeReportWindow(&owner, rect, q.process, q.table, q.quiet);
    // The returned unique_ptr will delete the window, so the window must not do so itself.
    if (w) w->setAutoDelete(false);
    return std::unique_ptr<win::Window>(w);
  });

  // The weighing core's services to the lists (voids, reprints, edits,
  // the scale's weight), over whichever main window there is at the call.
  InstallListServices(
      [] {
        // Looked up at each call and not captured, so no pointer to a closed window is kept. The
        // cast gives null when there is no main window or it is of another class, and the caller
        // then gets null.
        auto* main = dynamic_cast<CMainWindow*>(StationMainWindow());
        return main ? main->Header() : nullptr;
      },
      [] {
        auto* main = dynamic_cast<CMainWindow*>(StationMainWindow());
        return main ? main->Devices() : nullptr;
      });

  // Lookups of the views and the transaction windows' lists.
  InstallListChooser();
  SetTranListFactory([](win::Window& owner, int kind, int field, int /*field2*/, const std::string& initial,
                        int /*closeCommand*/) -> std::unique_ptr<win::Window> {
    auto* view = dynamic_cast<CQetWnd*>(&owner);
    CDspList* form = view ? ViewDspList(*view) : nullptr;
    // Field numbers start at 600, so 603 means field 3 of the owner's form. A lower number, or an
    // owner without a form, leaves the target null, and the list is still opened.
    CDspField* target = form && field >= 600 ? form->FieldAt(field - 600) : nullptr;
    auto w = std::make_unique<CGenMaintWindow>(owner.clientRect(), kind, &owner, target, initial);
    // An object whose window could not be created is deleted on this return, and the caller gets
    // null.
    if (!w->Created()) return nullptr;
    return w;
  });
}
