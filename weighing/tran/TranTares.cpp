// The weight log of vehicles (WTLOG), the tare statistics on the vehicle row,
// the check of a tare read at a terminal, and the expiry of stored tares.

#include <cmath>
#include <optional>

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/values/UnitSettings.h"
#include "platform/dao/Database.h"
#include "weighing/tran/TranUtl.h"

namespace dao = platform::dao;

namespace {

// Stats does not enforce this cap itself; the loops over the log test count before each Add. They
// read newest first, so the samples are the latest weights.
constexpr int kMaxSamples = 5;

// Sum, count, minimum and maximum of up to five weights.
struct Stats {
  // The callers replace this with a zero weight in a chosen unit before the first Add.
  CWtValue sum;
  int count = 0;
  std::optional<CWtValue> min, max;

  void Add(const CWtValue& w) {
    sum += w;
    ++count;
    Bound(w);
  }
  // Each comparison converts the new weight to the unit of the stored bound, so mixed units
  // compare correctly; the winner is kept in its own unit.
  void Bound(const CWtValue& w) {
    if (!min || w.GetAs(min->GetUnit()) < min->GetValue()) min = w;
    if (!max || w.GetAs(max->GetUnit()) > max->GetValue()) max = w;
  }
  // The average in the storage unit, rounded to that unit's increment.
  CWtValue Average() const {
    // The division comes before the conversion, so rounding happens once, on the final average. No
    // samples give a zero weight instead of a division by zero.
    const std::uint8_t unit = UnitSettings().GetStorageUnit();
    if (count <= 0) return CWtValue(0, unit);
    return CWtValue(sum.Divide(count).GetAs(unit, UnitSettings().GetIncrement(unit)), unit);
  }
};

std::string LogFilter(int table, std::string_view id) {
  return "[TBL] = " + std::to_string(table) + " And [ID] = '" + SqlQuote(id) + "'";
}

// Status 0 is a sample for both weights, 1 for the gross alone, 2 and 5 for the tare alone.
bool IsGrossSample(std::uint8_t stat) { return stat == 0 || stat == 1; }
// Tares accepted at the scale (5) count as samples on every road.
bool IsTareSample(std::uint8_t stat) { return stat == 0 || stat == 2 || stat == 5; }

// With stored true the plain setters run, as CalcTareAvg needs between EditFresh and Update.
// LogWeights passes false, which uses the New setters, and does not save the vehicle row itself.
void WriteStats(CTblData& veh, int rows, const Stats& g, const Stats& t, bool stored) {
  const std::uint8_t unit = UnitSettings().GetStorageUnit();
  const CWtValue zero(0, unit);
  auto setLong = [&](const char* f, int v) { stored ? veh.SetLong(f, v) : veh.SetLongNew(f, v); };
  auto setWt = [&](const char* f, const CWtValue& v) { stored ? veh.SetWt(f, v) : veh.SetWtNew(f, v); };
  setLong("LOGCNT", rows);
  setLong("TARECNT", t.count);
  setLong("GROSSCNT", g.count);
  setWt("AVGGROSS", g.Average());
  setWt("MINGROSS", g.min.value_or(zero));
  setWt("MAXGROSS", g.max.value_or(zero));
  setWt("AVGTARE", t.Average());
  setWt("MINTARE", t.min.value_or(zero));
  setWt("MAXTARE", t.max.value_or(zero));
}

}  // namespace

// The statistics come from the incoming weighing plus the older rows, so they are complete before
// the new row is appended at the end. Database errors are not caught here and reach the caller.
void CTranUtl::LogWeights(int table, double number, const CWtValue& gross, const CWtValue& tare,
                          const CDateTime& time, bool entered) {
  const CSysSettings& s = SysSettings();
  const std::string id = m_pTbl[0] ? m_pTbl[0]->GetStrCur("ID") : m_pTran->GetStrCur("VEHID");
  const std::string vehicle = id.empty() ? m_pTran->GetStrCur("VEHID") : id;
  CTblData log(m_pDb, "WTLOG");
  log.Init(82);
  CIdRecordset rs(*m_pDb, log);
  rs.SetFilter(LogFilter(table, vehicle));
  rs.SetSort("[TIME] DESC");
  rs.Open();

  Stats g, t;
  g.sum = CWtValue(0, gross.GetUnit());
  t.sum = CWtValue(0, tare.GetUnit());
  g.Add(gross);
  // Without a tare the transaction gives no tare sample; minimum and maximum
  // then start from the first real one.
  if (!m_bNoTare) t.Add(tare);

  // The incoming weighing already counts as one kept row, although it is stored last.
  int kept = 1;
  const bool byDays = s.lWtLogDays > 0;
  // Time values count in days, so a limit of 30 puts the cutoff exactly 30 times 24 hours before
  // now.
  const double cutoff = Now().GetValue() - s.lWtLogDays;
  bool pruning = false;
  const bool prunes = s.lWtLogCnt > 0 || byDays;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    // Nothing to prune and the samples full: the rest only count.
    if (!prunes && g.count >= kMaxSamples && t.count >= kMaxSamples) {
      kept = 1 + int(rs.GetRecordCount());
      break;
    }
    // Once set, pruning stays set, because the descending order makes every later row at least as
    // old. With lWtLogCnt = 3, two old rows raise kept from 1 to 3 and the rest are deleted; the
    // new row then makes three.
    if (!pruning && ((s.lWtLogCnt > 0 && kept >= s.lWtLogCnt) || (byDays && log.GetTime("TIME").GetValue() < cutoff)))
      pruning = true;
    if (pruning) {
      rs.Delete();
      continue;
    }
    const std::uint8_t stat = log.GetByte("STAT");
    // The incoming gross fills one of the five places, so at most four older ones are added.
    if (g.count < kMaxSamples && IsGrossSample(stat)) g.Add(log.GetWt("GROSS"));
    if (t.count < kMaxSamples && IsTareSample(stat)) t.Add(log.GetWt("TARE"));
    ++kept;
  }
  if (m_pTbl[0]) {
    WriteStats(*m_pTbl[0], kept, g, t, false);
    if (m_bNoTare) m_pTbl[0]->SetBoolNew("NEEDTARE", true);
  }
  rs.Close();
  // The record still holds the last row read through the recordset, so it is emptied before it
  // becomes the new row.
  log.ClearAll(1);
  log.SetLong("TBL", table);
  log.SetStr("ID", vehicle);
  log.SetTime("TIME", time);
  log.SetDbl("TRANNUM", number);
  log.SetWt("GROSS", gross);
  log.SetWt("TARE", tare);
  log.SetByte("STAT", entered ? 5 : (m_bNoTare ? 1 : 0));
  rs.SetFilter({});
  rs.SetSort({});
  rs.Open({}, true);
  rs.AddNew();
  rs.Update();
  rs.Close();
}

// Rebuilds the statistics from the whole log, without pruning. Samples stop at five, but the loop
// runs on because LOGCNT needs the full row count.
void CTranUtl::CalcTareAvg(int table, std::string_view id, bool clearNeed, const CWtValue& tare) {
  CTblData log(m_pDb, "WTLOG");
  log.Init(82);
  CIdRecordset rs(*m_pDb, log);
  rs.SetFilter(LogFilter(table, id));
  rs.SetSort("[TIME] DESC");
  rs.Open();
  const std::uint8_t unit = UnitSettings().GetStorageUnit();
  Stats g, t;
  g.sum = CWtValue(0, unit);
  t.sum = CWtValue(0, unit);
  int rows = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    ++rows;
    const std::uint8_t stat = log.GetByte("STAT");
    if (g.count < kMaxSamples && IsGrossSample(stat)) g.Add(log.GetWt("GROSS"));
    if (t.count < kMaxSamples && IsTareSample(stat)) t.Add(log.GetWt("TARE"));
  }
  rs.Close();
  if (!m_pTbl[0]) return;
  CIdRecordset& veh = *m_pTblSet[0];
  veh.SetFilter("[ID] = '" + SqlQuote(id) + "'");
  veh.Open();
  if (!veh.IsEOF()) {
    veh.EditFresh();
    WriteStats(*m_pTbl[0], rows, g, t, true);
    if (clearNeed) {
      m_pTbl[0]->SetBool("NEEDTARE", false);
      m_pTbl[0]->SetByte("GRACECNT", 0);
    }
    // A zero tare means that the stored one stays, which is how ClearTareLog resets the statistics
    // without touching VHTARE.
    if (tare.GetValue() != 0) m_pTbl[0]->SetWt("VHTARE", tare);
    veh.Update();
  }
  veh.Close();
  // Other methods open this recordset with whatever filter it has, so a filter left here would
  // limit them to one vehicle.
  veh.SetFilter({});
}

// Returns 0 when accepted, 1 without station memory, a vehicle record or a weight, 20 when the
// weight does not fit the average, and 5 after a database error.
int CTranUtl::AcceptScaleTare() {
  CTblData* mem = StationGlobals().pMem;
  if (!mem || !m_pTbl[0]) return 1;
  const CWtValue w = mem->GetWtCur("WTSTB");
  if (w.GetValue() == 0) return 1;
  const double a = m_pTbl[0]->GetWtCur("AVGTARE").GetAs(WTU_POUND), lb = w.GetAs(WTU_POUND);
  // The weight must lie within five percent of the average: 30000 lb admits 28500 to 31500 lb. A
  // vehicle without an average is refused.
  if (!(a > 0 && 0.95 * a <= lb && lb <= 1.05 * a)) return 20;
  const std::string id = m_pTbl[0]->GetStrCur("ID");
  try {
    CTblData log(m_pDb, "WTLOG");
    log.Init(82);
    log.ClearAll(1);
    log.SetLong("TBL", 0);
    log.SetStr("ID", id);
    log.SetTime("TIME", Now());
    log.SetDbl("TRANNUM", 0);
    log.SetWt("GROSS", CWtValue(0, w.GetUnit()));
    log.SetWt("TARE", w);
    log.SetByte("STAT", 5);
    CIdRecordset rs(*m_pDb, log);
    rs.Open({}, true);
    rs.AddNew();
    rs.Update();
    rs.Close();
    // Runs after the new row is stored, so this tare is part of the average it computes.
    CalcTareAvg(0, id, true, w);
  } catch (const dao::DaoError& e) {
    ReportError(e, "WTLOG");
    return 5;
  }
  return 0;
}

void CTranUtl::ClearTareLog() {
  if (!m_pTbl[0]) return;
  const std::string id = m_pTbl[0]->GetStr("ID");
  try {
    // The rows must go first: the recalculation then finds an empty log and writes zeros.
    DeleteWtLog(0, id);
    CalcTareAvg(0, id, true, CWtValue(0, UnitSettings().GetStorageUnit()));
  } catch (const dao::DaoError& e) {
    ReportError(e, "WTLOG");
  }
}

void CTranUtl::DeleteWtLog(int table, std::string_view id) { m_pDb->deleteRows("WTLOG", LogFilter(table, id)); }

int CTranUtl::CheckTareExpiry() {
  if (!m_pTbl[0] || !(m_pCfg && m_pCfg->GetBool("TAREUPD"))) return 0;
  CTblData& veh = *m_pTbl[0];
  const std::int32_t days = veh.GetLongCur("TAREDAYS");
  if (days <= 0) return 0;
  const CDateTime stored = veh.GetTimeCur("TARETIME");
  const CDateTime today = Now();
  // Whole calendar days are compared, not elapsed hours. With TAREDAYS = 1, a tare stored at 100.9
  // has expired at 101.1, since 100 + 1 is not greater than 101.
  const long storedDay = static_cast<long>(std::floor(stored.GetValue()));
  const long todayDay = static_cast<long>(std::floor(today.GetValue()));
  if (storedDay + days > todayDay) return 0;
  veh.SetBoolNew("TWOPASS", true);
  std::string change;
  veh.Update("[ID] = '" + SqlQuote(veh.GetStrCur("ID")) + "'", m_pSysLog, change, false);
  return 1;
}
