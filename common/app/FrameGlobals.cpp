/*
 * Takes a closing frame's objects out of the station globals, so that no global is left pointing
 * at them when they are deleted. Null members are skipped.
 */
#include "common/app/FrameGlobals.h"

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "common/ui/MsgStatusBar.h"

void ReleaseFrameGlobals(const CFrameGlobals& o) {
  if (CLangStrings* texts = TheLangStrings(); texts && o.pDatabase && texts->GetDatabase() == o.pDatabase)
    texts->Load(nullptr);
  if (o.pStatusBar && StationStatusBar() == o.pStatusBar) SetStationStatusBar(nullptr);
  CStationGlobals& g = StationGlobals();
  if (o.pProfile && g.pProfile == o.pProfile) g.pProfile = nullptr;
  if (o.pMem && g.pMem == o.pMem) g.pMem = nullptr;
  if (o.pSysLog && g.pSysLog == o.pSysLog) g.pSysLog = nullptr;
  if (o.pDatabase && g.pDatabase == o.pDatabase) g.pDatabase = nullptr;
  // Unlike the pointers around it, the settings record is dropped without asking whose it is.
  SysSettings().pRecord.reset();
  if (o.pMain && StationMainWindow() == o.pMain) SetStationMainWindow(nullptr);
}
