#pragma once
// The commands of the weighing program's frame: their ids, the rights each
// needs, and the seam through which the views and dialogs built elsewhere
// join the frame. A command whose view or handler nobody registered is shown
// greyed and, chosen anyway, says that it is not there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/win/Window.h"

class CMainWindow;
class CTblData;
class CDevCommPort;
class CHdrWtInfo;

namespace maincmd {
inline constexpr int EndSelect = 226;
inline constexpr int NextTran = 274;
inline constexpr int Recall = 296;
inline constexpr int PostLogin = 299;
inline constexpr int Ok = 300;
inline constexpr int Exit = 301;
inline constexpr int NextScale = 302;
inline constexpr int Reprint = 303;
inline constexpr int Void = 304;
inline constexpr int SysMenu = 305;
inline constexpr int Tran = 306;
inline constexpr int HelpContents = 307;
inline constexpr int HelpTopic = 308;
inline constexpr int About = 309;
inline constexpr int MaintFirst = 310;  // + data table
inline constexpr int MaintLast = 326;
inline constexpr int MultiTran = 330;
inline constexpr int ReprintClosed = 331;
inline constexpr int VoidClosed = 332;
inline constexpr int Units = 351;
inline constexpr int NextPage = 352;
inline constexpr int Utilities = 356;
inline constexpr int DiskUtilities = 357;
inline constexpr int Reports = 358;
inline constexpr int Login = 359;
inline constexpr int AutoProc = 360;
inline constexpr int MakerPage = 361;
inline constexpr int ProductPage = 362;
inline constexpr int InitDevices = 365;
inline constexpr int Formatter = 367;
inline constexpr int Configuration = 368;
inline constexpr int ManualBadge = 373;
inline constexpr int Zero = 374;
inline constexpr int ReadMe = 394;
inline constexpr int Properties = 401;
inline constexpr int KeyF1 = 641;  // .. 652 F12: the status bar's pane (id - 641)
inline constexpr int KeyF12 = 652;
inline constexpr int ResetReaders = 656;
inline constexpr int ToggleColour = 10239;
inline constexpr int Backup = 10240;
inline constexpr int CheckBackup = 10241;
inline constexpr int Restore = 10245;
inline constexpr int NextLanguage = 40001;
}  // namespace maincmd

// What a command needs of the logged-in operator's profile.
enum class CommandRight : std::uint8_t {
  None,      // anyone, also before a login
  Exit,      // the profile's EXIT (closing is allowed before a login)
  Lvl,       // a login (LVL not 0)
  LvlTran,   // and TRAN
  LvlMTran,  // and MTRAN
  LvlReprnt, // and REPRNT
  LvlVoid,   // and VOID
  Lvl100,    // LVL of at least 100
};

// The right a command needs (None for commands without a right of their own).
CommandRight RightOf(int command);
// Whether `profile` (null: nobody logged in) holds `right`. Before a login
// nothing holds but None and Exit.
bool HoldsRight(const CTblData* profile, CommandRight right);

// ---- the seam: views made by other modules

// What a view maker is given.
struct CViewRequest {
  int command = 0;               // the command that opens it
  CMainWindow* main = nullptr;   // the owner and parent
  platform::win::Rect rect;      // the work area (client area above the status bar)
  int table = -1;                // maintenance: the catalog table; lists: kind 130 or 230
  // Transaction windows: the slot of the header, its device (none for another
  // station's scale), the scale id and the slot's display record; mode 1 manual.
  int slot = 0;
  CDevCommPort* device = nullptr;
  std::uint8_t scaleId = 0;
  CHdrWtInfo* display = nullptr;
  int mode = 0;
};

// A view as the frame keeps it: the window (owned by the frame, so not one
// that deletes itself with its window) and what the frame asks of
// transaction windows (each optional).
struct CMadeView {
  std::unique_ptr<platform::win::Window> window;
  std::function<bool()> isActive;                       // the transaction window that works now
  std::function<void(bool)> setActive;
  std::function<void(const std::string&)> attendBadge;  // an attended badge for this window
};

using ViewMaker = std::function<CMadeView(const CViewRequest&)>;
// Registers the maker of the view a command opens: 306 and 330 (transaction
// windows, once per window), 310 (every maintenance window, table in the
// request), 303 and 304 (the reprint and void lists, kind 130 and 230), 356,
// 357, 358, 359 (the login window), 360. An empty maker removes it.
void RegisterViewMaker(int command, ViewMaker maker);
const ViewMaker* FindViewMaker(int command);

// Registers what runs for a command the frame does not handle itself
// (309 about, 373's badge dialog through CMainWindow::ManualBadge, 10240,
// 10241, 10245, ...). Its message handler: WM_USER+201 and +202.
using CommandHandler = std::function<void(CMainWindow&)>;
void RegisterCommandHandler(int command, CommandHandler handler);
const CommandHandler* FindCommandHandler(int command);
using MessageHandler = std::function<platform::win::LResult(CMainWindow&, platform::win::Message&)>;
void RegisterMessageHandler(unsigned message, MessageHandler handler);
const MessageHandler* FindMessageHandler(unsigned message);

// The message said for a command nobody registered ("[%d]": the command).
inline constexpr int kMsgNotThere = 10900;
