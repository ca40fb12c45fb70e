#pragma once
// What the configuration program's frame and pages call and the device grid
// and the database tools fill in: a maker for the grid of the scale
// instrument page and handlers for the tools' commands. The tools library
// installs both from RegisterConfigTools(), which the program calls once at
// its start; without it the page gets no grid and a tool command says that
// the tool is not there.
#include <functional>
#include <memory>
#include <string>

#include "platform/win/Window.h"

namespace platform::dao {
class Database;
}
namespace platform::win {
class Loop;
}
class CQetWnd;

// ---- the device and workstation grid

// The grid as the page sees it: a child window the page places and, after a
// record edit window over the page saved a row (command 355), reloads.
class CDeviceGridBase : public platform::win::Window {
 public:
  virtual void Reload() = 0;
};

struct DeviceGridContext {
  // The window the grid is a child of: the form's first page, or the page
  // window itself when the form has no page.
  platform::win::Window& parent;
  // The page: command 12010 hides its form before an edit window opens over
  // it, WM_SETSELWND hands it that window, and the edit window's 354 (closed
  // unchanged) or 355 (saved) come back to it.
  CQetWnd& page;
  // The station database (open while a page exists).
  platform::dao::Database& database;
  // The frame's loop: its clock and timers.
  platform::win::Loop& loop;
};

using DeviceGridMaker = std::function<std::unique_ptr<CDeviceGridBase>(const DeviceGridContext&)>;
void SetDeviceGridMaker(DeviceGridMaker maker);
// The registered maker's grid, or null when none is registered (the page is
// then a form alone).
std::unique_ptr<CDeviceGridBase> MakeDeviceGrid(const DeviceGridContext& context);

// ---- the database tools

// What a tool needs of the frame. The frame checks the operator's level
// before it calls a handler.
class IConfigToolHost {
 public:
  virtual ~IConfigToolHost() = default;
  // The frame: owner of the tools' message boxes and dialogs.
  virtual platform::win::Window& Owner() = 0;
  // The frame's station database; a tool may close it and must reopen it
  // through OpenStationDatabase before it returns.
  virtual platform::dao::Database& Database() = 0;
  // Opens `db` on `path` (empty: the configured database path) with the
  // station's password; a failure is reported with the path and answers
  // false, the database then stays closed.
  virtual bool OpenStationDatabase(platform::dao::Database& db, bool exclusive, const std::string& path) = 0;
};

namespace configtool {
inline constexpr int GenerateFieldList = 391, RepairDatabase = 392, CompactDatabase = 393,
                     TestFieldTypes = 398, CompareDatabase = 399;
}  // namespace configtool

using ConfigToolHandler = std::function<void(IConfigToolHost& host)>;
void SetConfigToolHandler(int command, ConfigToolHandler handler);
// The handler of `command`, or null when none is registered.
const ConfigToolHandler* FindConfigToolHandler(int command);

// Registers the grid maker and the tool handlers. Defined by the tools
// library; the program links a default that registers nothing when that
// library is not built.
void RegisterConfigTools();
