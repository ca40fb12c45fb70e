#pragma once
// What the station windows share: the objects of the weighing program they
// act on, handed to each window by its opener, and the ids of the commands
// and events they use.
#include <cstdint>

namespace platform::dao {
class Database;
}
namespace platform::win {
class Window;
}
class CTblData;
class CHdrWindow;
class CMsgStatusBar;
class ISysLogWriter;

// The program-wide objects a station window works on. Null members are
// allowed where a window says so; the records are the main window's.
struct CStationObjects {
  CTblData* pOper = nullptr;        // the logged-in operator (OPER, table 55)
  CTblData* pProfile = nullptr;     // the logged-in operator's profile (OPPROF, table 60)
  CHdrWindow* pHeader = nullptr;    // shows the operator after a login
  ISysLogWriter* pSysLog = nullptr; // null: StationGlobals().pSysLog
  CMsgStatusBar* pStatusBar = nullptr;
};

// The logged-in profile's right WTU (the weight unit key), held for the
// windows that offer that key.
bool& StationWtuRight();

// Commands between the station windows and their owners.
namespace stationcmd {
inline constexpr int PostLogin = 299;     // to the owner after a login
inline constexpr int WorkDone = 298;      // a child's work is done
inline constexpr int InProcClosed = 227;  // the in-process list closed
inline constexpr int CloseChild = 270, CloseLog = 271, CloseOther = 273;
inline constexpr int SystemMenu = 305;
inline constexpr int ChangeOperator = 359;
inline constexpr int Print = 215;
inline constexpr int Close = 218;
}  // namespace stationcmd

// ---- windows of other modules that the station windows open
#include <functional>
#include <memory>
#include <string>

#include "platform/win/Window.h"

class CQetWnd;

// The windows another module provides; each is opened through the maker
// registered for it.
enum class StationView {
  PostTran,  // the post and clear transactions window (mode, table, quiet; options for mode 4)
  GenMaint,  // a list of a table (kind = catalog id or 330 the transaction utility list; mode flag)
  Reports,   // the reports window running a report process (process name, number, quiet)
};

struct CStationViewRequest {
  int kind = 0;         // GenMaint: the list kind
  int mode = 0;         // PostTran: the mode; GenMaint: its mode flag
  int table = -1;       // PostTran, Reports: the transaction table (process number), -1 none
  bool quiet = false;
  std::string process;  // Reports: the report process name
  bool option1 = false, option2 = false;  // PostTran mode 4: its two options (OM, OMC)
};

// Makes the window as a child of `owner` over `rect`, owned by `owner` for
// its reports (298, 227, 270-273); null when it could not be made.
using StationViewMaker =
    std::function<std::unique_ptr<platform::win::Window>(CQetWnd& owner, const platform::win::Rect& rect,
                                                         const CStationViewRequest& request)>;
// Registers (or with an empty maker removes) the maker of a view.
void SetStationViewMaker(StationView view, StationViewMaker maker);
// The view from its maker. Without one: message 180 with the view's name,
// and null.
std::unique_ptr<platform::win::Window> MakeStationView(StationView view, CQetWnd& owner,
                                                       const platform::win::Rect& rect, const CStationViewRequest& request);
