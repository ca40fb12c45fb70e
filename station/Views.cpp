#include "station/Views.h"

#include "station/Commands.h"
#include "station/MainWindow.h"
#include "station/reports/ReportWindow.h"

void RegisterStationViews() {
  RegisterViewMaker(maincmd::Reports, [](const CViewRequest& r) {
    CMadeView v;
    if (CReportWindow* w = MakeReportWindow(r.main, r.rect)) {
      w->setAutoDelete(false);  // the frame owns its views
      v.window.reset(w);
    }
    return v;
  });
}
