/*
 * Keeps the three registries through which other modules join the frame, and decides who may run a
 * command. Register functions store through Put and Find functions look up through Get, so views,
 * commands and messages follow the same rules. RightOf maps a command to a right and HoldsRight
 * checks that right against a profile; the frame combines the two before it runs or enables a
 * command.
 */
#include "station/Commands.h"

#include <map>

#include "common/records/TblData.h"

namespace {

// The map is built on first use, so a registration may come before the other statics of this file
// would have been set up.
std::map<int, ViewMaker>& Makers() {
  static std::map<int, ViewMaker> makers;
  return makers;
}
std::map<int, CommandHandler>& Handlers() {
  static std::map<int, CommandHandler> handlers;
  return handlers;
}
std::map<unsigned, MessageHandler>& MessageHandlers() {
  static std::map<unsigned, MessageHandler> handlers;
  return handlers;
}

template <class Map, class Key, class Fn>
void Put(Map& map, Key key, Fn fn) {
  // An empty function removes the entry, so a pointer that Get returns leads to something
  // callable. A second registration replaces the first.
  if (fn) map[key] = std::move(fn);
  else map.erase(key);
}

template <class Map, class Key>
const typename Map::mapped_type* Get(const Map& map, Key key) {
  // The pointer leads into the map. Other insertions do not move it, but removing this key makes
  // it invalid.
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

CommandRight RightOf(int command) {
  using namespace maincmd;
  switch (command) {
    case Exit: return CommandRight::Exit;
    case Reprint: return CommandRight::LvlReprnt;
    case Void: return CommandRight::LvlVoid;
    case Tran: return CommandRight::LvlTran;
    case MultiTran: return CommandRight::LvlMTran;
    case SysMenu:
    case Utilities:
    case DiskUtilities:
    case Reports:
    // Acting on the scales and the backups needs someone logged in.
    case ManualBadge:
    case Zero:
    case ResetReaders:
    case Backup: return CommandRight::Lvl;
    case Restore: return CommandRight::Lvl100;
    default: return CommandRight::None;
  }
}

bool HoldsRight(const CTblData* profile, CommandRight right) {
  if (right == CommandRight::None) return true;
  if (!profile) return right == CommandRight::Exit;
  // EXIT is read before LVL, so a profile with LVL 0 may still close the program.
  if (right == CommandRight::Exit) return profile->GetBool("EXIT") != 0;
  const int lvl = profile->GetByte("LVL");
  // LVL 0 counts as no login and fails the rights below whatever the flags say.
  if (lvl == 0) return false;
  switch (right) {
    case CommandRight::LvlTran: return profile->GetBool("TRAN") != 0;
    case CommandRight::LvlMTran: return profile->GetBool("MTRAN") != 0;
    case CommandRight::LvlReprnt: return profile->GetBool("REPRNT") != 0;
    case CommandRight::LvlVoid: return profile->GetBool("VOID") != 0;
    case CommandRight::Lvl100: return lvl >= 100;
    // Lvl ends here: LVL 50 holds it, having passed the test for 0, but fails Lvl100.
    default: return true;
  }
}

void RegisterViewMaker(int command, ViewMaker maker) { Put(Makers(), command, std::move(maker)); }
const ViewMaker* FindViewMaker(int command) { return Get(Makers(), command); }
void RegisterCommandHandler(int command, CommandHandler handler) { Put(Handlers(), command, std::move(handler)); }
const CommandHandler* FindCommandHandler(int command) { return Get(Handlers(), command); }
void RegisterMessageHandler(unsigned message, MessageHandler handler) {
  Put(MessageHandlers(), message, std::move(handler));
}
const MessageHandler* FindMessageHandler(unsigned message) { return Get(MessageHandlers(), message); }

