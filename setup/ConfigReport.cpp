/*
 * Collects the station's configuration as rows of one table and then prints a report through the
 * report library. PrintConfigReport replaces the table's rows inside a transaction, with WriteRows
 * reading the sources and CReportRows doing the inserts. After the commit it takes the library
 * through Init, Setup, an optional printer choice, Output and DeInit, in that order. A database
 * error ends the run before the library is loaded.
 */
#include "setup/ConfigReport.h"

#include <string>

#include "common/core/Station.h"
#include "common/records/FldItem.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/ui/PrinterList.h"
#include "common/values/WtValue.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "platform/win/Window.h"
#include "station/reports/RptDll.h"

namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr const char* kReportTable = "CFGRPT";
constexpr const char* kReportFile = "_CFGPRT.RPT";
constexpr const char* kReportTitle = "Halvik Configuration Report";
constexpr const char* kDefaultPrinter = "[Default Printer]";
constexpr int kMsgPrinterNotFound = 2000, kHelpPrinterNotFound = 2001;
// The numbers are stored in the KIND column, so changing them changes the data the report is
// given.
enum Kind { Setting = 0, Device = 1, Operator = 2, Profile = 3 };

// Used for both operators and profiles, so that their template rows stay out of the report.
bool IsTemplate(const std::string& id) { return id == "_D" || id == "_T"; }

// Holds one recordset open for the whole run. NUM starts at 1 and runs on across all kinds and
// groups, which records the order of writing.
class CReportRows {
 public:
  explicit CReportRows(dao::Database& db) : m_rs(db.openRecordset(kReportTable, dao::RecordsetType::Dynaset)) {}
  void Clear() {
    // A deleted row stays current in DAO until the recordset moves, so moveNext must follow each
    // delete.
    for (m_rs->requery(); !m_rs->isEOF(); m_rs->moveNext()) m_rs->deleteRow();
  }
  void Add(Kind kind, int group, const std::string& id, const std::string& name, const std::string& info) {
    m_rs->addNew();
    m_rs->setValue("KIND", dao::Value(static_cast<int>(kind)));
    m_rs->setValue("GRP", dao::Value(group));
    m_rs->setValue("NUM", dao::Value(++m_nRows));
    // Longer texts are cut without a message: an INFO of 300 characters keeps its first 255.
    m_rs->setValue("ID", id.substr(0, 40));
    m_rs->setValue("NAME", name.substr(0, 80));
    m_rs->setValue("INFO", info.substr(0, 255));
    m_rs->update();
  }

 private:
  std::unique_ptr<dao::Recordset> m_rs;
  int m_nRows = 0;
};

// The settings by their definitions (prompt and value), the devices of each
// workstation, the operators (never their passwords) and the profiles.
void WriteRows(dao::Database& db) {
  CReportRows rows(db);
  rows.Clear();
  // With no settings record loaded this section is left out and the others are still written.
  if (const CTblData* settings = SysSettings().pRecord.get()) {
    auto defs = db.openRecordset("SELECT * FROM [F45] ORDER BY [KY]", dao::RecordsetType::Snapshot);
    for (; !defs->isEOF(); defs->moveNext()) {
      const std::string key = defs->value("ID").asText();
      const CFldItem* item = settings->FindField(key);
      // Definitions without a field in the record are skipped, and so are secret items, which
      // keeps their values out of the table.
      if (!item || key == "KEY" || item->IsSecret()) continue;
      rows.Add(Setting, 0, key, defs->value("PR").asText(), item->GetText());
    }
  }
  auto devices = db.openRecordset("SELECT * FROM [DEV] ORDER BY [WKSTN], [ID]", dao::RecordsetType::Snapshot);
  for (; !devices->isEOF(); devices->moveNext()) {
    const int id = static_cast<int>(devices->value("ID").asInt());
    const int wkstn = static_cast<int>(devices->value("WKSTN").asInt());
    // Both numbers must be 0: device 0 of workstation 2 is still listed.
    if (id == 0 && wkstn == 0) continue;  // the template of a new device
    const int comm = static_cast<int>(devices->value("COMMTYPE").asInt());
    // Type 1 shows the address and port joined by a colon; other types show the text of PORT.
    const std::string where = comm == 1 ? formatText("TCP %s:%d", devices->value("IPADDR").asText(),
                                                     static_cast<int>(devices->value("IPPORT").asInt()))
                                        : devices->value("PORT").asText();
    // The workstation number is the group, so devices can be told apart by station; the other
    // kinds pass 0.
    rows.Add(Device, wkstn, formatText("Device %d", id), devices->value("PROF").asText(), where);
  }
  auto profiles = db.openRecordset("SELECT * FROM [OPPROF] ORDER BY [ID]", dao::RecordsetType::Snapshot);
  auto opers = db.openRecordset("SELECT * FROM [OPER] ORDER BY [ID]", dao::RecordsetType::Snapshot);
  for (; !opers->isEOF(); opers->moveNext()) {
    const std::string id = opers->value("ID").asText();
    if (IsTemplate(id)) continue;
    rows.Add(Operator, 0, id, opers->value("NAME").asText(), "Profile " + opers->value("PROF").asText());
  }
  for (; !profiles->isEOF(); profiles->moveNext()) {
    const std::string id = profiles->value("ID").asText();
    if (IsTemplate(id)) continue;
    rows.Add(Profile, 0, id, profiles->value("NAME").asText(),
             formatText("Level %d", static_cast<int>(profiles->value("LVL").asInt())));
  }
}

}  // namespace

bool PrintConfigReport(platform::win::Window& frame, dao::Database& db) {
  if (!db.isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  platform::win::WaitCursor wait;
  dao::Workspace& ws = db.workspace();
  try {
    // Clearing and refilling form one transaction, so a failure halfway brings back the rows of
    // the previous run.
    ws.beginTrans();
    WriteRows(db);
    // Committed before the library starts, because the library is given the database file by its
    // path and not this connection.
    ws.commitTrans();
  } catch (const dao::DaoError& e) {
    ws.rollback();
    StationReportDaoError(e, kReportTable, false);
    return false;
  }

  CRptDll report;
  if (!report.IsLoaded()) return false;
  report.Init();
  const CStationConfig& cfg = StationConfig();
  // Passed to Setup both as the unit's text and as its number, so the two agree.
  constexpr int kPound = 1;
  // The reports folder as the station resolves it (configured, else beside
  // the database), so that the built-in report is found either way.
  report.Setup(cfg.strDbFile, cfg.strDbPassword, cfg.strDataFolder, cfg.strReportsFolder, std::string(WtUnitText(kPound)),
               kPound, 0, 20.0, SysSettings().byDateFmt, SysSettings().byTimeFmt, 0,
               cfg.bReportsFolderConfigured ? 1 : 0);
  const std::string printer = SysSettings().pRecord ? SysSettings().pRecord->GetStr("RPTPRT") : std::string();
  // An empty name or the default entry makes no Printer call, which leaves the choice to the
  // report. A name that is not found gives a message, and printing still goes on in the same way.
  if (!printer.empty() && printer != kDefaultPrinter) {
    CPrinterList printers;
    if (const auto* info = printers.FindPrinterInfo(printer))
      report.Printer(info->name, info->driver, info->port);
    else
      StationLangMessageOver(&frame, kMsgPrinterNotFound, kHelpPrinterNotFound, msgbox::IconExclamation, {printer});
  }
  // The result is kept so that DeInit runs whether or not the output succeeded.
  const bool printed = report.Output(kReportFile, kReportTitle, "", "", "", "", false, "", 0, &frame) != 0;
  report.DeInit();
  return printed;
}
