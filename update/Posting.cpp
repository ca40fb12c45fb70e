// Item P: posting and clearing the transaction tables through the posting
// core (whole transactions per batch, bounded lock retries, event 212).
#include <string>

#include "common/core/Station.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "common/records/TblData.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"
#include "weighing/post/PostCore.h"

namespace {

constexpr const char* kPostTables[] = {"TRAN1", "TRAN2", "TRAN3", "TRAN4"};

// In a run of command items nobody may be there to close a box: errors go to
// the activity log; started by hand they are shown.
class CUpdPostHost : public IPostHost {
 public:
  explicit CUpdPostHost(CUpdMainWindow& window) : m_window(window) {}
  void ReportError(const platform::dao::DaoError& error, std::string_view table) override {
    if (!m_window.CommandLineRunning()) {
      IPostHost::ReportError(error, table);
      return;
    }
    m_window.AddLine(platform::sys::formatText("Error %d on table [%s]: %s", error.code(), std::string(table),
                                               error.description()),
                     true, true, CLogCtrl::kRed);
  }

 private:
  CUpdMainWindow& m_window;
};

}  // namespace

void CUpdMainWindow::PostAndClearTransactions(int kind, double start, double end, bool wholeDays) {
  if (m_db.isOpen()) {
    for (const char* table : kPostTables) {
      if (!m_db.tableExists(table) || HasTimeoutIndex(m_db, table)) continue;
      // A run of command items takes the index: the question would block it.
      if (!m_bCommandLineRunning &&
          StationMessage("Create date index for improved speed?", table, msgbox::YesNo | msgbox::IconQuestion) !=
              msgbox::IdYes)
        return;
      ShowStatusText("Creating Index");
      try {
        CreateTimeoutIndex(m_db, table);
      } catch (const platform::dao::DaoError& e) {
        CUpdPostHost(*this).ReportError(e, table);
      }
      ShowStatusText({});
    }
  }
  CPostOptions options;
  options.table = kind;
  options.range = CPostRange{start, end, wholeDays};
  if (CTblData* settings = SysSettings().pRecord.get())
    options.netPauses = settings->GetBool("NET") && settings->GetLong("NETDELAY") > 0;
  CUpdPostHost host(*this);
  const CPostResult result = PostTranTable(m_db.isOpen() ? &m_db : nullptr, options, host, StationGlobals().pSysLog);
  if (result.end == PostEnd::NoStart && !m_bCommandLineRunning)
    StationMessage(postmsg::NoStartRecord, kProductName, msgbox::Ok);
}
