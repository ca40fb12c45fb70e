/*
 * Keeps the registered grid maker and tool handlers in function-local statics, which are built on
 * first use and so do not depend on the start-up order of other files.
 */
#include "setup/ConfigSeams.h"

#include <map>

namespace {

DeviceGridMaker& GridMaker() {
  static DeviceGridMaker maker;
  return maker;
}

std::map<int, ConfigToolHandler>& ToolHandlers() {
  static std::map<int, ConfigToolHandler> handlers;
  return handlers;
}

}  // namespace

void SetDeviceGridMaker(DeviceGridMaker maker) { GridMaker() = std::move(maker); }

std::unique_ptr<CDeviceGridBase> MakeDeviceGrid(const DeviceGridContext& context) {
  if (!GridMaker()) return nullptr;
  return GridMaker()(context);
}

// A second handler for a command replaces the first; an empty one removes the entry.
void SetConfigToolHandler(int command, ConfigToolHandler handler) {
  if (handler) ToolHandlers()[command] = std::move(handler);
  else ToolHandlers().erase(command);
}

// The pointer leads into the map and is good until that command's handler is removed.
const ConfigToolHandler* FindConfigToolHandler(int command) {
  auto it = ToolHandlers().find(command);
  return it == ToolHandlers().end() ? nullptr : &it->second;
}
