#pragma once
// The station globals a program's frame points at its own objects while it
// runs (database, status bar, operator profile, MEM record, system log,
// main window), let go at its close.

namespace platform::dao {
class Database;
}
namespace platform::win {
class Window;
}
class CMsgStatusBar;
class CTblData;
class ISysLogWriter;

struct CFrameGlobals {
  platform::dao::Database* pDatabase = nullptr;
  CMsgStatusBar* pStatusBar = nullptr;
  CTblData* pProfile = nullptr;
  CTblData* pMem = nullptr;
  ISysLogWriter* pSysLog = nullptr;
  platform::win::Window* pMain = nullptr;
};

// Clears each global that still points at one of these objects (another
// frame's are left alone) and unbinds the language texts from the database;
// the settings record is dropped. The frame then deletes its objects.
void ReleaseFrameGlobals(const CFrameGlobals& objects);
