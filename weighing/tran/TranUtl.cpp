// The engine object: construction, the recordsets for reading transactions,
// finding a transaction and reading the records related to it.

#include "weighing/tran/TranUtl.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "common/station/ConfigBinding.h"
#include "common/station/StationServices.h"
#include "common/station/SysSettings.h"
#include "platform/dao/Database.h"
#include "common/core/StatusLine.h"
#include "common/text/LangStrings.h"

namespace dao = platform::dao;

namespace {

// The index is the table number used throughout the class, as in m_pTbl, InUse and TranKeyField.
// The order must match the key fields in TranKeyField, or a key would be looked up in the wrong
// table.
const char* const kTableNames[CTranUtl::kTables] = {"VEH",  "MAT",  "ORD",  "ACCT", "TRL",  "OWN",
                                                      "USR1", "USR2", "USR3", "USR4", "USR5", "USR6",
                                                      "USR7", "USR8", "USR9", "USR10"};

class StationTranHost : public ITranHost {
 public:
  bool IsOtherStationScale(std::uint8_t) override { return false; }
  void SendStationRecord(std::uint8_t kind, std::uint8_t toDevice, const std::string& text) override {
    CStationRecord& rec = StationServices().Record();
    // The station record is shared, so it is reset first; otherwise fields from an earlier message
    // would go out with this one.
    rec = CStationRecord();
    rec.byWorkstation = StationGlobals().byWorkstation;
    rec.byFromDevice = 0;
    rec.byToDevice = toDevice;
    rec.strText = text;
    rec.byKind = kind;
    StationServices().SendStationRecord();
  }
  void NotifyUpdateProgram() override { StationServices().NotifyUpdateProgram(); }
  CVideoCapture* GetCamera() override { return nullptr; }
  std::string GetDataFolder() override {
    std::string folder = StationConfig().strDataFolder;
    // An empty folder stays empty, because adding the slash would turn it into the root directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
  }
};

}  // namespace

// The host is built on first use and shared by all engines that were given none. It holds no state
// of its own.
ITranHost& DefaultTranHost() {
  static StationTranHost host;
  return host;
}

const char* TranKeyField(int table) {
  static constexpr const char* kFields[CTranUtl::kTables] = {"VEHID", "MTLID", "ORDID", "ACTID", "TRLID", "OWNID",
                                                             "GNID1", "GNID2", "GNID3", "GNID4", "GNID5", "GNID6",
                                                             "GNID7", "GNID8", "GNID9", "GNID10"};
  return table >= 0 && table < CTranUtl::kTables ? kFields[table] : "";
}

const char* DataTableName(int table) { return table >= 0 && table < CTranUtl::kTables ? kTableNames[table] : ""; }

// Whole numbers below 1e15 are written without a point or exponent, so 1234567 stays "1234567" in
// filters; 12.5 takes the second branch and gives "12.5".
std::string TranNumberText(double number) {
  char buf[64];
  if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", number);
  else
    std::snprintf(buf, sizeof buf, "%.15g", number);
  return buf;
}

// Use number only after a true result: "12-3" is refused, yet the conversion has already stored 12
// in it.
bool ParseTranNumber(std::string_view text, double& number) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  // This check also keeps out forms that from_chars would accept, such as "1e5", "inf" and "nan".
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  const char* end = text.data() + text.size();
  // from_chars does not take a leading plus, so it is skipped. The text is not empty here, which
  // makes front() valid.
  auto [ptr, ec] = std::from_chars(text.data() + (text.front() == '+' ? 1 : 0), end, number);
  return ec == std::errc() && ptr == end && std::isfinite(number);
}

// --- construction ---

CTranUtl::CTranUtl(dao::Database* pDb, CTblData* pCfg, ISysLogWriter* pSysLog, platform::win::Window* pOwner,
                   std::uint8_t byTranTbl, bool bLoadScripts, bool bFill, ITranHost* pHost)
    : m_pDb(pDb),
      m_pCfg(pCfg),
      m_pOwner(pOwner),
      m_pSysLog(pSysLog),
      m_byTranTbl(byTranTbl),
      m_bFill(bFill),
      m_pHost(pHost ? pHost : &DefaultTranHost()) {
  m_byMultiple.fill(255);
  m_pSet = std::make_unique<CTblSet>(pDb, "TRAN1");

  static const char* const kTranQueries[5] = {"TRAN1", "TRAN2", "TRAN3", "TRAN4", "ALLTRANS"};
  m_pTran = std::make_unique<CTblData>(pDb, "TRAN1", true);
  m_pTran->Init(30);
  // The record keeps the TRAN1 layout while the query name selects the source it is read from: 4
  // reads ALLTRANS, and values above 4 fall back to TRAN1.
  m_pTran->SetQueryName(kTranQueries[byTranTbl <= 4 ? byTranTbl : 0]);
  m_pSet->AddTable(m_pTran.get(), true);

  m_pAccum = std::make_unique<CTblData>(pDb, "ACCUM", true);
  m_pAccum->Init(50);
  m_pSet->AddTable(m_pAccum.get());

  for (int n = 0; n < kTables; ++n) {
    // Tables not in use leave both the record and the recordset null, so code that indexes these
    // arrays has to test the pointer first.
    if (!InUse(n)) continue;
    m_pTbl[n] = std::make_unique<CTblData>(pDb, kTableNames[n], true);
    m_pTbl[n]->Init(n);
    m_pSet->AddTable(m_pTbl[n].get());
    m_pTblSet[n] = std::make_unique<CIdRecordset>(*pDb, *m_pTbl[n]);
  }
  // Both extra trailers have a record name of their own, so calculations can tell them apart, but
  // their rows come from the one TRL table.
  static const char* const kTrl[2] = {"TRL2", "TRL3"};
  for (int k = 0; k < 2; ++k) {
    m_pTrl[k] = std::make_unique<CTblData>(pDb, kTrl[k], true);
    m_pTrl[k]->Init(36 + k);
    m_pTrl[k]->SetQueryName("TRL");
    m_pSet->AddTable(m_pTrl[k].get());
    m_pTrlSet[k] = std::make_unique<CIdRecordset>(*pDb, *m_pTrl[k]);
  }
  if (m_pCfg) m_pSet->AddTable(m_pCfg);

  m_pInp = std::make_unique<CTblData>(pDb, "INP", true);
  m_pInp->Init(40);
  m_pSet->AddTable(m_pInp.get());
  m_pOrdMtl = std::make_unique<CTblData>(pDb, "ORDMTL", true);
  m_pOrdMtl->Init(25);
  m_pSet->AddTable(m_pOrdMtl.get());
  if (SysSettings().bAcctMtl) {
    m_pAcctMtl = std::make_unique<CTblData>(pDb, "ACCTMTL", true);
    m_pAcctMtl->Init(26);
    m_pSet->AddTable(m_pAcctMtl.get());
  }
  m_pOper = std::make_unique<CTblData>(pDb, "OPER", true);
  m_pOper->Init(55);
  m_pSet->AddTable(m_pOper.get());
  // Unlike the records before it, this one is not added to m_pSet.
  m_pTranSnd = std::make_unique<CTblData>(pDb, "TRANSND", true);
  m_pTranSnd->Init(77);

  if (CTblData* pMem = StationGlobals().pMem) m_pSet->AddTable(pMem);

  if (bFill) {
    // FILL gets its fields here and has no recordset, so its values live in memory.
    m_pFill = std::make_unique<CTblData>(pDb, "FILL", true);
    m_pFill->AddField("FILL", 5, 0, 11, "");
    m_pFill->AddField("PRESET", 7, 0, 11, "");
    m_pFill->AddField("NETFILL", 5, 0, 11, "");
    m_pFill->AddField("NUMDROPS", 4, 0, 11, "");
    m_pFill->AddField("STFILL", 5, 0, 11, "");
    m_pFill->AddField("BIN", 4, 0, 11, "");
    m_pFill->AddField("PRAC1", 7, 0, 11, "");
    m_pFill->AddField("PRAC2", 7, 0, 11, "");
    m_pSet->AddTable(m_pFill.get());
  }
  if (SysSettings().byMrec == 2) {
    m_pMM = std::make_unique<CTblData>(pDb, "MM", true);
    // Numbering starts at 2, giving names from MTLID2 to MTLID12.
    for (int n = 2; n <= 12; ++n) {
      std::string s = std::to_string(n);
      m_pMM->AddField("MTLID" + s, 1, 0, 11, "");
      m_pMM->AddField("ACTID" + s, 1, 0, 11, "");
      m_pMM->AddField("CHRGFLG" + s, 4, 0, 11, "");
      m_pMM->AddField("AMT" + s, 2, 0, 11, "");
    }
  }

  m_pTranSet = std::make_unique<CIdRecordset>(*pDb, *m_pTran);
  m_pInpSet = std::make_unique<CIdRecordset>(*pDb, *m_pInp);
  // The ORDMTL record exists in any case, but its recordset depends on table 2 being in use;
  // ReadRelated therefore tests the recordset, not the record.
  if (InUse(2)) m_pOrdMtlSet = std::make_unique<CIdRecordset>(*pDb, *m_pOrdMtl);
  if (InUse(3) && m_pAcctMtl) m_pAcctMtlSet = std::make_unique<CIdRecordset>(*pDb, *m_pAcctMtl);
  m_pAccumSet = std::make_unique<CIdRecordset>(*pDb, *m_pAccum);
  m_pOperSet = std::make_unique<CIdRecordset>(*pDb, *m_pOper);
  m_pTranSndSet = std::make_unique<CIdRecordset>(*pDb, *m_pTranSnd);

  if (bLoadScripts) LoadOptions();
}

CTranUtl::~CTranUtl() {
  // The recordsets go before the records they are bound to.
  m_pTranSet.reset();
  m_pInpSet.reset();
  m_pOrdMtlSet.reset();
  m_pAcctMtlSet.reset();
  m_pAccumSet.reset();
  m_pOperSet.reset();
  m_pTranSndSet.reset();
  for (auto& rs : m_pTblSet) rs.reset();
  for (auto& rs : m_pTrlSet) rs.reset();
  // The set holds plain pointers to the records, so it goes while they still exist; the members
  // are destroyed after this body.
  m_pSet.reset();
}

bool CTranUtl::InUse(int table) const {
  return table >= 0 && table < kTables && SysSettings().dataInUse[static_cast<std::size_t>(table)];
}

// Takes 0 or 1 for the second or third trailer and maps it to entry 2 or 3 of the settings. The
// index is not checked.
bool CTranUtl::TrailerInUse(int trailer) const {
  return SysSettings().trailerInUse[static_cast<std::size_t>(2 + trailer)];
}

void CTranUtl::ReportError(const dao::DaoError& e, std::string_view context) { StationReportDaoError(e, context, false); }

void CTranUtl::LoadOptions() {
  static const char* const kScripts[] = {"INPROC",  "VEHIN",   "STORE",   "CALCWT", "CALCRATE", "CALCLD", "CALCUNT",
                                         "CALCDLV", "CALCFEE", "CALCEPA", "CALCTAX", "CALCTOT", "RCLORD", "RCLORD2",
                                         "RCLOM",   "UPDVEH",  "UPDMAT",  "UPDOM",  "UPDMATX", "UPDOMX", "AUTOUNT",
                                         "STMULTI", "RDMULTI", "UPD3",    "UPD3X",  "RCLTMP",  "CNT1",   "CNT2"};
  for (const char* name : kScripts) m_pSet->LoadCalc(name);
  if (m_bFill) {
    m_pSet->LoadCalc("UPDVEHF");
    m_pSet->LoadCalc("UPDMATF");
  }
  if (SysSettings().bAcctMtl)
    for (const char* name : {"RCLACCT", "RCLAM", "RCLAMX", "UPDAM", "UPDAMX"}) m_pSet->LoadCalc(name);
}

// Opens `rs` as a dynaset with `filter` on `source`; false (after the report
// and message 131 with `name`) when it is not open.
static bool OpenGuarded(CIdRecordset& rs, std::string_view filter, std::string_view source, std::string_view name) {
  // The filter is replaced even when the new one is empty, so nothing from an earlier search
  // remains.
  rs.SetFilter(std::string(filter));
  return rs.OpenReported(source, name);
}

// Stops at the first set that fails and leaves those already opened open; CloseSets closes them.
bool CTranUtl::OpenSets(std::string_view filter, std::string_view sort) {
  m_pTranSet->SetSort(std::string(sort));
  if (!OpenGuarded(*m_pTranSet, filter, {}, m_pTran->GetQueryName())) return false;
  // Opening loads the first row into the bound record. Without a filter that row is arbitrary, so
  // the transaction is blanked; with one, the row found stays loaded.
  if (filter.empty()) m_pTran->ClearAll(1);
  if (!OpenGuarded(*m_pInpSet, {}, {}, "INP")) return false;
  for (int n = 0; n < kTables; ++n)
    if (m_pTblSet[n] && !OpenGuarded(*m_pTblSet[n], {}, {}, kTableNames[n])) return false;
  for (int k = 0; k < 2; ++k)
    if (TrailerInUse(k) && !OpenGuarded(*m_pTrlSet[k], {}, "TRL", "TRL")) return false;
  if (m_pOrdMtlSet && !OpenGuarded(*m_pOrdMtlSet, {}, {}, "ORDMTL")) return false;
  if (m_pAcctMtlSet && !OpenGuarded(*m_pAcctMtlSet, {}, {}, "ACCTMTL")) return false;
  if (!OpenGuarded(*m_pAccumSet, {}, {}, "Accum")) return false;
  if (!OpenGuarded(*m_pOperSet, {}, {}, "Oper")) return false;
  return true;
}

// Optional recordsets may be null, hence the tests. The TRANSND recordset is absent because
// OpenSets does not open it.
void CTranUtl::CloseSets() {
  for (CIdRecordset* rs : {m_pTranSet.get(), m_pInpSet.get(), m_pAccumSet.get(), m_pOperSet.get(),
                           m_pOrdMtlSet.get(), m_pAcctMtlSet.get(), m_pTrlSet[0].get(), m_pTrlSet[1].get()})
    if (rs) rs->Close();
  for (auto& rs : m_pTblSet)
    if (rs) rs->Close();
}

// Returns the engine's own transaction record, which the next search overwrites, or null when
// nothing matches. An empty number takes the last row of the open recordset.
CTblData* CTranUtl::FindTran(std::string_view number, std::string_view multiple, bool all) {
  try {
    if (number.empty()) {
      if (!m_pTranSet->IsOpen()) return nullptr;
      m_pTranSet->MoveLast();
      return m_pTran.get();
    }
    double n = 0, m = 0;
    if (!ParseTranNumber(number, n)) return nullptr;
    // The filter is built from the parsed value, so " 0123 " searches for 123.
    std::string filter = "[TRANNUM] = " + TranNumberText(n);
    if (!multiple.empty()) {
      if (!ParseTranNumber(multiple, m)) return nullptr;
      filter += " And [MULTIPLE] = " + TranNumberText(m);
    }
    // Inside this function the name hides the class constant kTables, which is the number of data
    // tables.
    static const char* const kTables[4] = {"TRAN1", "TRAN2", "TRAN3", "TRAN4"};
    for (int t = 0; t < (all ? 4 : 1); ++t) {
      // A search of all tables reopens the recordset for each one and leaves it on the table with
      // the match. Otherwise an open recordset is searched as it is, within its present filter.
      if (all || !m_pTranSet->IsOpen()) {
        m_pTranSet->Close();
        m_pTranSet->SetFilter({});
        m_pTranSet->Open(all ? kTables[t] : std::string_view(m_pTran->GetQueryName()));
      }
      if (m_pTranSet->FindFirst(filter)) return m_pTran.get();
    }
  } catch (const dao::DaoError& e) {
    ReportError(e, "Find Tran");
  }
  return nullptr;
}

// Returns 1 with the row loaded, or 0. kInpTable selects the input record, which lies outside the
// numbered tables.
int CTranUtl::FindInTable(int table, std::string_view filter) {
  CTblData* rec = table == kInpTable ? m_pInp.get() : (table >= 0 && table < kTables ? m_pTbl[table].get() : nullptr);
  CIdRecordset* rs = table == kInpTable ? m_pInpSet.get() : (rec ? m_pTblSet[table].get() : nullptr);
  if (!rec || !rs) return 0;
  bool found = false;
  try {
    if (!rs->IsOpen()) rs->Open();
    found = rs->FindFirst(filter);
  } catch (const dao::DaoError& e) {
    ReportError(e, rec->GetTableName());
  }
  // A failed search also blanks the record, so fields of the previous row cannot pass for the
  // requested one.
  if (!found) rec->ClearAll(1);
  return found ? 1 : 0;
}

// When vehicles belong to an account (3) or an owner (5), the same ID may occur under several of
// them, so the transaction's key is added. Account A1 and vehicle T7 give "[ACTID] = 'A1' And [ID]
// = 'T7'".
std::string CTranUtl::VehicleFilter(std::string_view keyField, std::string_view id) const {
  std::uint8_t owner = SysSettings().byAcctVehTable;
  std::string filter;
  if (owner == 3 || owner == 5) {
    const char* field = owner == 3 ? "ACTID" : "OWNID";
    filter = std::string("[") + field + "] = '" + SqlQuote(m_pTran->GetStrCur(field)) + "' And ";
  }
  return filter + "[" + std::string(keyField) + "] = '" + SqlQuote(id) + "'";
}

static void RelatedWarning(std::string_view text) {
  if (IStatusLine* line = StationStatusLine()) line->ShowStatusText(LangString(tranmsg::RelatedMissingHelp, 2));
  StationLangMessage(tranmsg::RelatedMissing, msgbox::IconExclamation, {std::string(text)});
  if (IStatusLine* line = StationStatusLine()) line->ShowStatusText({});
}

// Loads the rows that the transaction's keys point to. The quiet flag suppresses the warnings but
// not the clearing of records. A database error ends the method, so later lookups do not take
// place.
void CTranUtl::ReadRelated(bool quiet) {
  const CSysSettings& s = SysSettings();
  try {
    for (int n = 0; n < kTables; ++n) {
      if (!m_pTbl[n]) continue;
      m_strId[n] = m_pTran->GetStrCur(TranKeyField(n));
      m_strIdQ[n] = SqlQuote(m_strId[n]);
    }
    for (int n = 0; n < kTables; ++n) {
      if (!m_pTbl[n]) continue;
      bool found = false;
      if (!m_strId[n].empty()) {
        // The vehicle search may also depend on the account or owner; the other tables are found
        // by ID alone.
        std::string filter = n == 0 ? VehicleFilter("ID", m_strId[0]) : "[ID] = '" + m_strIdQ[n] + "'";
        if (!m_pTblSet[n]->IsOpen()) m_pTblSet[n]->Open();
        found = m_pTblSet[n]->FindFirst(filter);
        // The 0x02 bit in a table's flags turns on the warning for a missing row. An empty key
        // gets no search and no warning.
        if (!found && !quiet && (s.dataFlags[static_cast<std::size_t>(n)] & 0x02)) RelatedWarning(m_strId[n]);
      }
      // Covers an empty key as well as a failed search, so data of an earlier transaction does not
      // linger.
      if (!found) m_pTbl[n]->ClearAll(1);
    }
    for (int k = 0; k < 2; ++k) {
      std::string id = m_pTran->GetStrCur(k == 0 ? "TRLID2" : "TRLID3");
      if (id.empty() || !TrailerInUse(k)) continue;
      if (!m_pTrlSet[k]->IsOpen()) m_pTrlSet[k]->Open("TRL");
      if (!m_pTrlSet[k]->FindFirst("[ID] = '" + SqlQuote(id) + "'")) {
        if (!quiet && (s.trailerFlags[static_cast<std::size_t>(2 + k)] & 0x02)) RelatedWarning(id);
        m_pTrl[k]->ClearAll(1);
      }
    }
    std::string ord = m_pTran->GetStrCur("ORDID"), mtl = m_pTran->GetStrCur("MTLID"),
                act = m_pTran->GetStrCur("ACTID");
    bool found = false;
    // The row is identified by order and material together, so with either key empty there is
    // nothing to look up.
    if (m_pOrdMtlSet && !ord.empty() && !mtl.empty()) {
      std::string filter = "[ORDID] = '" + SqlQuote(ord) + "' And [MTLID] = '" + SqlQuote(mtl) + "'";
      if (!m_pOrdMtlSet->IsOpen()) m_pOrdMtlSet->Open();
      found = m_pOrdMtlSet->FindFirst(filter);
      if (!found && !quiet) RelatedWarning(filter);
    }
    if (!found) m_pOrdMtl->ClearAll(1);
    if (m_pAcctMtl) {
      found = false;
      if (m_pAcctMtlSet && !act.empty() && !mtl.empty()) {
        std::string filter = "[ACTID] = '" + SqlQuote(act) + "' And [MTLID] = '" + SqlQuote(mtl) + "'";
        if (!m_pAcctMtlSet->IsOpen()) m_pAcctMtlSet->Open();
        found = m_pAcctMtlSet->FindFirst(filter);
        // A missing account and material pair is reported when bAmReq is set, while the order and
        // material pair above needs no such setting.
        if (!found && !quiet && s.bAmReq) RelatedWarning(filter);
      }
      if (!found) m_pAcctMtl->ClearAll(1);
    }
    std::string oper = m_pTran->GetStr("OPER");
    std::string filter = "[ID] = '" + SqlQuote(oper) + "'";
    if (!m_pOperSet->IsOpen()) m_pOperSet->Open();
    if (!m_pOperSet->FindFirst(filter) && !quiet) RelatedWarning(filter);
  } catch (const dao::DaoError& e) {
    ReportError(e, "Read Related Records");
  }
}

void CTranUtl::ResetTran() {
  FreeSumSets();
  for (auto& rec : m_pTbl)
    if (rec) rec->ClearAll(1);
  m_pTran->ClearAll(1);
  if (m_pMM) {
    m_byMultiple.fill(255);
    for (int n = 2; n <= 10; ++n) {
      std::string s = std::to_string(n);
      m_pMM->SetStrNew("MTLID" + s, "");
      m_pMM->SetStrNew("ACTID" + s, "");
      m_pMM->SetDblNew("AMT" + s, 0);
      m_pMM->SetByte("CHRGFLG" + s, 1);
      // Both the current and the new value become 1, whereas the fields above receive a new value
      // alone.
      m_pMM->SetByteNew("CHRGFLG" + s, 1);
    }
  }
  m_bKeepInp = false;
}

void CTranUtl::SetKeyField(int table, std::string_view text) {
  if (table >= 0 && table < kTables) m_pTran->SetStrNew(TranKeyField(table), text);
}

// Row data of table 10 supplies the transaction's other keys. The loop starts at 1, so the vehicle
// key is left alone.
void CTranUtl::CopyKeysFromUser5() {
  CTblData* user5 = m_pTbl[10].get();
  if (!user5) return;
  for (int n = 1; n < kTables; ++n) {
    // The row's own key is in ID; the others use the transaction's field names. A row with ID P1
    // and ORDID O7 sets GNID5 to P1 and ORDID to O7, and empty fields leave the existing keys.
    std::string value = user5->GetStrCur(n == 10 ? "ID" : TranKeyField(n));
    if (!value.empty()) m_pTran->SetStrNew(TranKeyField(n), value);
  }
}

int CTranUtl::RecallTemplate() {
  if (!m_pTbl[0]) return 0;
  int result = 0;
  try {
    // The vehicle row with ID _T serves as the template. It must be the current row while RCLTMP
    // runs, since the calculation reads from the loaded record.
    m_pTblSet[0]->SetFilter("[ID] = '_T'");
    m_pTblSet[0]->Open();
    if (!m_pTblSet[0]->IsEOF()) {
      m_pSet->RunCalc("RCLTMP", true);
      result = 1;
    }
  } catch (const dao::DaoError& e) {
    ReportError(e, "VEH");
  }
  // This cleanup also runs after an error. It removes the template filter and blanks the record,
  // so the template is not taken for the transaction's vehicle.
  m_pTblSet[0]->Close();
  m_pTblSet[0]->SetFilter({});
  m_pTbl[0]->ClearAll(1);
  return result;
}

bool CTranUtl::SaveRecord(CTblData& record, std::string& change, bool newOnly) {
  // The row is the transaction recordset's current row; the given record
  // carries the fields to write, so it is bound for this save only.
  try {
    // An open transaction recordset is required, because the row to save is identified from the
    // record it loads.
    if (!m_pTranSet->IsOpen()) return false;
    CIdRecordset rs(*m_pDb, record);
    // Rows can share a transaction number, so MULTIPLE is needed to pick the right one.
    std::string filter = "[TRANNUM] = " + TranNumberText(m_pTran->GetDbl("TRANNUM")) +
                         " And [MULTIPLE] = " + std::to_string(m_pTran->GetLong("MULTIPLE"));
    rs.SetFilter(filter);
    // ALLTRANS serves for reading; a save made from it goes to TRAN1.
    rs.Open(m_pTran->GetQueryName() == "ALLTRANS" ? "TRAN1" : std::string_view(m_pTran->GetQueryName()));
    if (rs.IsEOF()) return false;
    // The order matters: the row enters edit mode, CommitChanges puts the pending values into the
    // record, and Update writes them.
    rs.EditFresh();
    record.CommitChanges(change, newOnly);
    rs.Update();
    return true;
  } catch (const dao::DaoError& e) {
    ReportError(e, m_pTran->GetQueryName());
    return false;
  }
}

std::string CTranUtl::GetTblStr(int table, std::string_view field) const {
  return table >= 0 && table < kTables && m_pTbl[table] ? m_pTbl[table]->GetStr(field) : std::string();
}

// A table that is out of range or not in use gives a default weight, so callers need no test of
// their own.
CWtValue CTranUtl::GetTblWt(int table, std::string_view field) const {
  return table >= 0 && table < kTables && m_pTbl[table] ? m_pTbl[table]->GetWt(field) : CWtValue();
}

// --- calls the ticket and output room fills ---

bool CTranUtl::PrintTicket(bool, int, CDevCommPort*) { return false; }  // no tickets here
bool CTranUtl::TestCond(int) { return false; }            // no output conditions yet: never true
int CTranUtl::AskPrompt(int) { return msgbox::IdYes; }   // no prompts yet: as if answered Yes
void CTranUtl::OutputAscii() {}                           // no ASCII output yet
bool CTranUtl::HasAsciiOutput() const { return false; }
// ResetTran calls this before it clears the records, so sum sets do not carry over into the next
// transaction.
void CTranUtl::FreeSumSets() { m_pSet->FreeSumSets(); }

void CTranUtl::AddSumSet(CTblData& totals) { m_pSet->AddSumSet(totals); }
