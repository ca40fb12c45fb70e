/*
 * Carries out the maintenance lists' requests by building a short-lived engine over the station's
 * open database for each void, reprint, edit or weight-log step. Voids and edits put the row, the
 * accumulators and the log entry under one transaction level, so that a database error undoes them
 * together. Output to printers and ASCII destinations comes only after that level is committed.
 * The header and device list are asked for through callbacks at each call and may be absent.
 */
#include "weighing/ui/TranListServices.h"

#include <memory>
#include <string>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/lists/ListServices.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Workspace.h"
#include "weighing/devices/DevList.h"
#include "weighing/devices/HdrWindow.h"
#include "weighing/devices/MediaDlls.h"
#include "weighing/output/OutputTran.h"
#include "weighing/tran/TranUtl.h"

namespace dao = platform::dao;

namespace {

constexpr int kEventVoided = 214;
constexpr int kCreditMemoQuestion = 1064, kCreditMemoQuestionHelp = 1065;
// Tickets a reprint may print: the ticket, the alternate and the specials.
constexpr int kFirstReprintKind = 2, kLastReprintKind = 6;

using TranResult = IListServices::TranResult;

// Null means the operator has already been told, so callers just return their failure value.
dao::Database* OpenDatabase() {
  dao::Database* db = StationGlobals().pDatabase;
  if (db && db->isOpen()) return db;
  StationLangMessage(langmsg::DatabaseNotOpen, msgbox::Ok | msgbox::IconExclamation);
  return nullptr;
}

CTblData* Settings() { return SysSettings().pRecord.get(); }

// A negative multiple stands for none: -1 gives an empty text, while 0 gives "0".
std::string MultipleText(int multiple) { return multiple < 0 ? std::string() : std::to_string(multiple); }

// One workspace transaction level of our own: rolled back unless committed,
// leaving any level the caller holds as it was.
class OwnTrans {
 public:
  explicit OwnTrans(dao::Database& db) : m_ws(db.workspace()) {}
  ~OwnTrans() { Rollback(); }
  OwnTrans(const OwnTrans&) = delete;
  OwnTrans& operator=(const OwnTrans&) = delete;
  void Begin() {
    m_ws.beginTrans();
    // The depth is noted after the level is opened. With a caller already at level 1, ours is 2,
    // and Rollback acts only while the workspace is still at 2 or deeper.
    m_depth = m_ws.depth();
  }
  void Commit() {
    m_ws.commitTrans();
    // Reached only when the commit did not throw; after a failed commit the depth stays set, so
    // the level is still rolled back.
    m_depth = 0;
  }
  void Rollback() {
    // A depth below ours means our level is already gone, and another rollback would take the
    // caller's.
    if (m_depth == 0 || m_ws.depth() < m_depth) return;
    try {
      // The destructor also comes through here, and an exception leaving a destructor would end
      // the program, so a database error is swallowed.
      m_ws.rollback();
    } catch (const dao::DaoError&) {
    }
    m_depth = 0;
  }

 private:
  dao::Workspace& m_ws;
  int m_depth = 0;
};

// The system log's record sets, open for rows written inside a transaction.
class LogSets {
 public:
  // m_opened is worked out from m_log, so the two members must stay declared in this order.
  // Without a log it is false and nothing is closed later.
  LogSets() : m_log(StationGlobals().pSysLog), m_opened(m_log && m_log->OpenSets()) {}
  ~LogSets() {
    if (m_opened) m_log->CloseSets();
  }
  LogSets(const LogSets&) = delete;
  LogSets& operator=(const LogSets&) = delete;
  void Write(int event, bool ntep, const std::string& text) {
    if (m_log) m_log->WriteTran(event, ntep, text);
  }

 private:
  ISysLogWriter* m_log;
  bool m_opened;
};

class CTranListServices : public IListServices {
 public:
  CTranListServices(std::function<CHdrWindow*()> header, std::function<CDevList*()> devices)
      : m_header(std::move(header)), m_devices(std::move(devices)) {}

  bool DeleteWtLog(int table, const std::string& id) override {
    return WithWeightLog("WTLOG", [&](CTranUtl& engine) { engine.DeleteWtLog(table, id); });
  }

  bool CalcTareAvg(const std::string& id) override {
    return WithWeightLog("VEH", [&](CTranUtl& engine) { engine.CalcTareAvg(0, id, false, CWtValue()); });
  }

  bool LogTare(const std::string& id, const CWtValue& tare, const CDateTime& time) override {
    return WithWeightLog("WTLOG", [&](CTranUtl& engine) {
      // The entry is the vehicle's, whatever the engine's records held.
      engine.m_pTran->SetStrNew("VEHID", id);
      if (engine.m_pTbl[0]) engine.m_pTbl[0]->SetStrNew("ID", id);
      engine.LogWeights(0, 0, CWtValue(0, WTU_SHORTTON), tare, time, true);
    });
  }

  TranResult VoidTran(double number, int multiple) override {
    dao::Database* db = OpenDatabase();
    if (!db) return TranResult::Failed;
    COutputTranUtl engine(db, Settings(), StationGlobals().pSysLog, StationMainWindow(), 0, true, false);
    Bind(engine);
    // The void record goes where AUTO1 says, in the ASCV layout; without
    // AUTO1 nothing is written (not even the store's ASCT record).
    const std::string dest = Settings() ? Settings()->GetStr("AUTO1") : std::string();
    engine.m_pSet->SetAsciiDestination(dest);
    if (!dest.empty()) engine.m_pSet->LoadAsc("ASCV");
    const std::string text = TranNumberText(number);
    {
      // The inner block closes the log's sets before any output or question to the operator. The
      // transaction is declared after the log, so on an early exit it is undone while these sets
      // are still open.
      LogSets log;
      if (!engine.OpenSets({}, {})) return TranResult::Failed;
      CTblData* tran = engine.FindTran(text, MultipleText(multiple), true);
      if (!tran) return TranResult::NotFound;
      // Leaving here keeps a second void from taking the same transaction out of the accumulators
      // twice.
      if (tran->GetBool("VOID")) return TranResult::Voided;
      OwnTrans trans(*db);
      try {
        trans.Begin();
        tran->SetBoolNew("VOID", true);
        // Out of the accumulators; the row is stored with its mark.
        engine.UpdateAccum(true, true, false);
        // Written before the commit, so the log entry and the void stand or fall together.
        log.Write(kEventVoided, false, "0 " + text);
        trans.Commit();
      } catch (const dao::DaoError& e) {
        trans.Rollback();
        StationReportDaoError(e, "VOID PROCESS", false);
        engine.CloseSets();
        return TranResult::Failed;
      }
    }
    // A printed ticket or a sent record cannot be rolled back, so both wait until the void is
    // committed.
    if (engine.HasAsciiOutput()) engine.OutputAscii();
    if (Settings() && Settings()->GetBool("PRTVOID") &&
        StationLangMessageOver(StationMainWindow(), kCreditMemoQuestion, kCreditMemoQuestionHelp,
                               msgbox::YesNo | msgbox::IconQuestion, {text}) == msgbox::IdYes)
      engine.PrintTicket(false, 0, nullptr);
    engine.CloseSets();
    return TranResult::Done;
  }

  TranResult ReprintTran(int tranTable, double number) override {
    // Tables 0 to 3 are opened as they are; 4 builds the engine on table 0 and passes `all` to
    // FindTran instead.
    if (tranTable < 0 || tranTable > 4) return TranResult::Failed;
    dao::Database* db = OpenDatabase();
    if (!db) return TranResult::Failed;
    const bool all = tranTable == 4;
    COutputTranUtl engine(db, Settings(), StationGlobals().pSysLog, StationMainWindow(),
                          static_cast<std::uint8_t>(all ? 0 : tranTable), true, false);
    Bind(engine);
    if (!engine.OpenSets({}, {})) return TranResult::Failed;
    const std::string text = TranNumberText(number);
    CTblData* tran = engine.FindTran(text, {}, all);
    if (!tran) return TranResult::NotFound;
    // A multi-record transaction prints its totals; one whose rows are all
    // void has none.
    if (SysSettings().byMrec == 0 ? tran->GetBool("VOID") : engine.LoadTranTotals(text) == 0) {
      engine.CloseSets();
      return TranResult::Voided;
    }
    engine.ReadRelated(true);
    CHdrWindow* header = m_header ? m_header() : nullptr;
    const std::string oper = header ? header->OperatorId() : std::string();
    const std::string name = header ? header->OperatorName() : std::string();
    // The stamp is static and outlives this engine. It is switched on before the first ticket and
    // off after the last, so no return may be added in between.
    COutputTranUtl::SetPrintStamp(oper, name, true);
    // One printed kind is enough for Done. PrintTicket stands to the left of the || below, so
    // later kinds are still printed after one has succeeded.
    bool printed = false;
    // The layouts of the kinds that are on came with the engine.
    for (int kind = kFirstReprintKind; kind <= kLastReprintKind; ++kind)
      if (engine.m_bTktOn[static_cast<std::size_t>(kind)] && engine.TestCond(kind))
        printed = engine.PrintTicket(true, kind, nullptr) || printed;
    engine.CloseSets();
    COutputTranUtl::SetPrintStamp(oper, name, false);
    return printed ? TranResult::Done : TranResult::Failed;
  }

  bool SaveTranEdit(CTblData& rec, int table, double number, int multiple, const std::string& logText) override {
    // The lists number these tables 30 to 33 and the engine 0 to 3, so table 32 opens the engine
    // on 2.
    if (table < 30 || table > 33) return false;
    dao::Database* db = OpenDatabase();
    if (!db) return false;
    CTranUtl engine(db, Settings(), StationGlobals().pSysLog, StationMainWindow(),
                    static_cast<std::uint8_t>(table - 30), true, false);
    // Taken before the record is touched, so that a database error can hand the edit window its
    // fields back as they were.
    const auto before = rec.SnapshotFields();
    const std::string text = TranNumberText(number);
    LogSets log;
    OwnTrans trans(*db);
    try {
      trans.Begin();
      // This return and the one for a missing row leave the open level to the OwnTrans destructor;
      // `rec` has not been changed yet.
      if (!engine.OpenSets({}, {})) return false;
      CTblData* stored = engine.FindTran(text, MultipleText(multiple), false);
      if (!stored) {
        StationLangMessage(langmsg::IdNotFound, msgbox::Ok | msgbox::IconExclamation, {rec.GetTableName(), text});
        return false;
      }
      // The old figures must leave the accumulators before AssignNewFrom overwrites them: a value
      // of 100 edited to 120 takes out 100, then adds 120. A void row is not in the accumulators,
      // so a stored void takes nothing out and an edited void adds nothing.
      if (!stored->GetBool("VOID")) engine.UpdateAccum(true, false, false);
      rec.SetBoolNew("EDITED", true);
      if (!rec.GetBoolCur("VOID")) {
        stored->AssignNewFrom(rec);
        engine.UpdateAccum(false, false, false);
      }
      // The edited row itself, with the flag of a legal-for-trade change.
      CIdRecordset rs(*db, rec);
      // With number 512 and multiple 2 the filter is "[TRANNUM] = 512 And [MULTIPLE] = 2"; a
      // negative multiple leaves the second condition out.
      rs.SetFilter("[TRANNUM] = " + text + (multiple < 0 ? std::string() : " And [MULTIPLE] = " + MultipleText(multiple)));
      rs.Open(rec.GetTableName());
      // Thrown rather than returned, so a vanished row takes the same path as other database
      // errors: roll back, restore the fields, report.
      if (rs.IsEOF()) throw dao::DaoError(dao::err::NoCurrentRecord, "No current record.");
      rs.EditFresh();
      std::string change = logText;
      bool ntep = false;
      // Runs between EditFresh and Update, and hands back the flag that goes into the log row
      // below.
      rec.CommitChanges(change, false, &ntep);
      rs.Update();
      log.Write(sysevent::RecordEdited, ntep, change);
      trans.Commit();
      engine.CloseSets();
      return true;
    } catch (const dao::DaoError& e) {
      trans.Rollback();
      rec.RestoreFields(before);
      StationReportDaoError(e, "Edit Tran", false);
      return false;
    }
  }

  bool GetScaleWeight(CWtValue& weight, std::uint8_t& status, std::uint8_t& mode) override {
    CHdrWindow* header = m_header ? m_header() : nullptr;
    CHdrWtInfo* display = header ? header->Display(header->SelectedDisplay()) : nullptr;
    // On false the caller's weight, status and mode are left untouched.
    if (!display) return false;
    weight = display->GetWeight(status, mode);
    return true;
  }

  void PlaySound(const std::string& file, int count) override { SndDll().Play(0, file, count); }

 private:
  // A weight-log step through an engine of TRAN1; a database error is
  // reported with `table` and gives false.
  template <class Step>
  bool WithWeightLog(const char* table, Step step) {
    dao::Database* db = OpenDatabase();
    if (!db) return false;
    try {
      // Built inside the try, so that an error while the engine is being set up is reported like
      // one in the step itself.
      CTranUtl engine(db, Settings(), StationGlobals().pSysLog, StationMainWindow(), 0, false, false);
      step(engine);
      return true;
    } catch (const dao::DaoError& e) {
      StationReportDaoError(e, table, false);
      return false;
    }
  }

  void Bind(COutputTranUtl& engine) const {
    // Without a device list the engine simply stays unbound.
    if (CDevList* devices = m_devices ? m_devices() : nullptr) engine.BindDevices(*devices);
  }

  std::function<CHdrWindow*()> m_header;
  std::function<CDevList*()> m_devices;
};

std::unique_ptr<CTranListServices> g_services;

}  // namespace

void InstallListServices(std::function<CHdrWindow*()> header, std::function<CDevList*()> devices) {
  // The registered pointer is cleared first, because the next assignment destroys the object it
  // refers to.
  SetListServices(nullptr);
  // Called with nothing, this still installs a service, but one with empty callbacks that finds
  // neither header nor devices.
  g_services = std::make_unique<CTranListServices>(std::move(header), std::move(devices));
  SetListServices(g_services.get());
}
