/*
 * Keeps a table row in memory as an ordered list of typed field items and moves it to and from the
 * database. Init or AddField builds the list first; the row operations then open a CIdRecordset
 * tied to this record, which reads rows into the fields' stored values. Edits wait as new values
 * until Save commits them into the stored ones and writes the row, together with its log entry,
 * inside a transaction. SnapshotFields, TransGuard and UndoSave work together to undo a failed
 * write both in memory and in the database.
 */
#include "common/records/TblData.h"

#include <cstdio>

#include "common/records/FldNumbers.h"
#include "common/records/FldRate.h"
#include "common/records/FldWeight.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/IdRecordset.h"
#include "common/core/Station.h"
#include "platform/dao/Database.h"

namespace dao = platform::dao;

// Rolls an open workspace transaction back unless it was committed.
class CTblData::TransGuard {
 public:
  explicit TransGuard(dao::Workspace& ws) : m_ws(ws) {}
  ~TransGuard() {
    if (m_begun) {
      // An exception leaving a destructor ends the program, so an error of this last rollback is
      // dropped.
      try {
        m_ws.rollback();
      } catch (...) {
      }
    }
  }
  void Begin() {
    m_ws.beginTrans();
    // Set only after beginTrans has returned: when it throws, there is no transaction to roll
    // back.
    m_begun = true;
  }
  void Commit() {
    m_ws.commitTrans();
    // Cleared only after the commit succeeded, so a commit that throws is still rolled back.
    m_begun = false;
  }
  void Rollback() {
    if (!m_begun) return;
    // Cleared before the call, so the destructor does not roll back a second time if this one
    // throws.
    m_begun = false;
    m_ws.rollback();
  }

 private:
  dao::Workspace& m_ws;
  bool m_begun = false;
};

// The query name starts as the table name. Saving, deleting and summing go through the query name,
// which SetQueryName can redirect, while Load uses the table name unless it is given another.
CTblData::CTblData(dao::Database* pDatabase, std::string_view tableName, bool bExpandCaptions)
    : m_pDatabase(pDatabase), m_strTableName(tableName), m_strQueryName(tableName), m_bExpandCaptions(bExpandCaptions) {}

CTblData::~CTblData() = default;

int CTblData::DefinitionTableId(int tableId) {
  // Tables that share a layout share one definition: id 37 gives 4, so Init reads F04 for it.
  switch (tableId) {
    case 31: case 32: case 33: case 39: return 30;
    case 42: case 43: case 44: case 52: case 53: case 54: return 41;
    case 47: case 48: case 87: case 88: return 46;
    case 36: case 37: return 4;
    default: return tableId;
  }
}

CFldItem* CTblData::AddField(std::string_view name, int type, std::uint8_t flg, std::uint8_t ln,
                             std::string_view caption) {
  std::unique_ptr<CFldItem> item = CreateFldItem(type, name);
  if (!item) {
    StationMessage(platform::sys::formatText("CTblData::AddField [%s] - Invalid Field Type [%d]", name, type), "",
                   msgbox::Ok);
    return nullptr;
  }
  // One field may take several columns, and local fields take none, just as DoFieldExchange skips
  // them.
  if (!item->IsLocal()) m_nColumnCount += item->GetColumnCount();
  std::string text(caption);
  if (m_bExpandCaptions) {
    // With no expander installed the caption stays as it was given.
    if (ICaptionExpander* expander = StationGlobals().pCaptions) text = expander->ExpandFirstRef(text);
  }
  item->SetFlags(flg);
  item->SetLength(ln);
  item->SetCaption(std::move(text));
  // Must run before push_back, while the size is still the index of the new field. emplace leaves
  // an existing name alone, so a second field of the same name is reached only by index or
  // iteration.
  m_index.emplace(std::string(name), static_cast<int>(m_fields.size()));
  m_fields.push_back(std::move(item));
  // The record owns the item. The pointer stays good as more fields are added, because the vector
  // moves only the owning pointers.
  return m_fields.back().get();
}

// Shows the message itself, so a caller only has to return on false.
bool CTblData::DatabaseOpen() const {
  if (m_pDatabase && m_pDatabase->isOpen()) return true;
  StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
  return false;
}

void CTblData::Init(int tableId) {
  int defId = DefinitionTableId(tableId);
  if (!DatabaseOpen()) return;
  char name[16];
  std::snprintf(name, sizeof name, "F%02d", defId);
  CFldsRecordset rs(*m_pDatabase);
  try {
    rs.Open(name);
  } catch (const dao::DaoError& e) {
    rs.Close();
    // The in-process table can do without its own definition: when F40 does not open, the
    // transaction definition F30 is used, and an error is reported only if that fails too. The
    // name is overwritten, so later messages speak of F30.
    if (tableId == 40) {
      std::snprintf(name, sizeof name, "F30");
      try {
        rs.Open(name);
      } catch (const dao::DaoError& e2) {
        StationReportDaoError(e2, name, false);
      }
    } else {
      StationReportDaoError(e, name, false);
    }
  }
  // Reached after a failed open as well as after one that returned without opening.
  if (!rs.IsOpen()) {
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {name});
    return;
  }
  try {
    // The rows' order becomes the field order. A row with an unknown type code is left out after
    // AddField's message, and a read error keeps the fields added so far. Fields already in the
    // record stay, since Init only appends.
    for (; !rs.IsEOF() && !rs.IsBOF(); rs.MoveNext()) AddField(rs.m_strID, rs.m_byTYP, rs.m_byFLG, rs.m_byLN, rs.m_strPR);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, name, false);
  }
  rs.Close();
}

// --- lookup ---

CFldItem* CTblData::FindField(std::string_view name) const {
  int i = FieldIndex(name);
  return i < 0 ? nullptr : m_fields[static_cast<std::size_t>(i)].get();
}

CFldItem* CTblData::FieldAt(int index) const {
  return index >= 0 && index < GetFieldCount() ? m_fields[static_cast<std::size_t>(index)].get() : nullptr;
}

int CTblData::FieldIndex(std::string_view name) const {
  // The map is keyed by std::string, so the view has to be copied for the search.
  auto it = m_index.find(std::string(name));
  return it == m_index.end() ? -1 : it->second;
}

// The type code is compared first because static_cast checks nothing. A missing field and one of
// another type both give null, and the getters and setters rest on this for their zero results and
// silent skips.
template <class Item>
Item* CTblData::Typed(std::string_view name) const {
  CFldItem* item = FindField(name);
  return item && item->GetType() == Item::TYPE ? static_cast<Item*>(item) : nullptr;
}

// --- getters and setters ---

#define TBL_ACCESSORS(Getter, Setter, Item, Type, Zero)                                                   \
  Type CTblData::Getter(std::string_view name) const {                                                    \
    const Item* item = Typed<Item>(name);                                                                 \
    return item ? item->GetStored() : Zero;                                                               \
  }                                                                                                       \
  Type CTblData::Getter##Cur(std::string_view name) const {                                               \
    const Item* item = Typed<Item>(name);                                                                 \
    return item ? item->GetCurrent() : Zero;                                                              \
  }                                                                                                       \
  void CTblData::Setter(std::string_view name, ParamOf<Type>::type value) {                               \
    if (Item* item = Typed<Item>(name)) item->SetStored(Type(value));                                     \
  }                                                                                                       \
  void CTblData::Setter##New(std::string_view name, ParamOf<Type>::type value) {                          \
    if (Item* item = Typed<Item>(name)) item->SetNew(Type(value));                                        \
  }

namespace {
// Chooses how a setter takes its value: texts as a view, times by reference, the others by value.
// It must be declared before the first use of TBL_ACCESSORS, not before its definition, because a
// macro's names are looked up where it is expanded.
template <class T>
struct ParamOf {
  using type = T;
};
template <>
struct ParamOf<std::string> {
  using type = std::string_view;
};
template <>
struct ParamOf<CDateTime> {
  using type = const CDateTime&;
};
}  // namespace

// Each of these lines makes four methods, here GetStr, GetStrCur, SetStr and SetStrNew; the last
// argument is what the getters return when Typed finds nothing.
TBL_ACCESSORS(GetStr, SetStr, CFldString, std::string, std::string())
TBL_ACCESSORS(GetDbl, SetDbl, CFldDouble, double, 0.0)
TBL_ACCESSORS(GetLong, SetLong, CFldLongInt, std::int32_t, 0)
TBL_ACCESSORS(GetByte, SetByte, CFldByte, std::uint8_t, 0)
TBL_ACCESSORS(GetBool, SetBool, CFldBool, bool, false)
TBL_ACCESSORS(GetTime, SetTime, CFldTime, CDateTime, CDateTime())

#undef TBL_ACCESSORS

CWtValue CTblData::GetWt(std::string_view name) const {
  const CFldWeight* item = Typed<CFldWeight>(name);
  return item ? item->GetStored() : CWtValue();
}

CWtValue CTblData::GetWtCur(std::string_view name) const {
  const CFldWeight* item = Typed<CFldWeight>(name);
  return item ? item->GetValue() : CWtValue();
}

CRateValue CTblData::GetRate(std::string_view name) const {
  const CFldRate* item = Typed<CFldRate>(name);
  return item ? item->GetStored() : CRateValue();
}

CRateValue CTblData::GetRateCur(std::string_view name) const {
  const CFldRate* item = Typed<CFldRate>(name);
  return item ? item->GetValue() : CRateValue();
}

void CTblData::SetWt(std::string_view name, const CWtValue& value) {
  if (CFldWeight* item = Typed<CFldWeight>(name)) item->SetStored(value);
}

void CTblData::AddWt(std::string_view name, const CWtValue& value) {
  // Adds to the stored value, not to a new value that is still waiting to be committed.
  if (CFldWeight* item = Typed<CFldWeight>(name)) item->SetStored(item->GetStored() + value);
}

void CTblData::SetWtNew(std::string_view name, const CWtValue& value) {
  // The only weight setter that also reaches a Rate field; number and unit are passed on without
  // conversion.
  if (CFldWeight* item = Typed<CFldWeight>(name))
    item->SetNew(value);
  else if (CFldRate* rate = Typed<CFldRate>(name))
    rate->SetNew(CRateValue(value.GetValue(), value.GetUnit()));
}

void CTblData::SetRateNew(std::string_view name, const CRateValue& value) {
  if (CFldRate* item = Typed<CFldRate>(name)) item->SetNew(value);
}

void CTblData::AddDbl(std::string_view name, double value) {
  // With 10 stored, adding 2.5 stores 12.5; a waiting new value is not taken into account.
  if (CFldDouble* item = Typed<CFldDouble>(name)) item->SetStored(item->GetStored() + value);
}

// --- record-wide operations ---

void CTblData::ClearAll(int mode) {
  for (auto& f : m_fields) f->Reset(mode);
}

void CTblData::ResetFlagged(int mode, std::uint8_t mask) {
  // One shared bit is enough: mask 0x06 takes in a field with flag 0x04, while mask 0 takes in
  // none.
  for (auto& f : m_fields)
    if (f->GetFlags() & mask) f->Reset(mode);
}

void CTblData::ClearStored() {
  for (auto& f : m_fields) f->ClearStored();
}

void CTblData::SetChangedAll(int mark) {
  for (auto& f : m_fields) f->SetChanged(mark);
}

bool CTblData::CommitChanges(std::string& change, bool newOnly, bool* pNtep) {
  bool changed = false, ntep = false;
  for (auto& f : m_fields) {
    // Every field is asked, also after the first change, since each one has to commit its own
    // value and shares the same change text.
    if (f->CommitChange(change, newOnly)) {
      changed = true;
      if (f->GetFlags() & fldflag::Ntep) ntep = true;
    }
  }
  if (pNtep) *pNtep = ntep;
  return changed;
}

void CTblData::AssignNewFrom(const CTblData& other) {
  // Fields are paired by name, so the two records may differ in layout; a field without a partner
  // keeps its value.
  for (auto& f : m_fields)
    if (const CFldItem* o = other.FindField(f->GetName())) f->AssignNewFrom(*o);
}

void CTblData::AssignStoredFrom(const CTblData& other) {
  for (auto& f : m_fields)
    if (const CFldItem* o = other.FindField(f->GetName())) f->AssignStoredFrom(*o);
}

void CTblData::DumpAll(std::string& text) const {
  for (const auto& f : m_fields) f->Dump(text);
}

void CTblData::DoFieldExchange(CFieldExchange& fx) {
  // The skipped fields are the ones AddField left out of the column count, so the two agree.
  for (auto& f : m_fields)
    if (!f->IsLocal()) f->DoFieldExchange(fx);
}

std::vector<std::unique_ptr<CFldItem>> CTblData::SnapshotFields() const {
  std::vector<std::unique_ptr<CFldItem>> snapshot;
  snapshot.reserve(m_fields.size());
  for (const auto& f : m_fields) {
    // The copy carries no name, because RestoreFields pairs by position. A null is stored too when
    // no item could be made, which keeps the positions in step.
    std::unique_ptr<CFldItem> copy = CreateFldItem(f->GetType(), {});
    if (copy) copy->CopyStateFrom(*f);
    snapshot.push_back(std::move(copy));
  }
  return snapshot;
}

void CTblData::RestoreFields(const std::vector<std::unique_ptr<CFldItem>>& snapshot) {
  // Fields must keep their order between snapshot and restore; those appended since then are left
  // as they are.
  for (std::size_t i = 0; i < snapshot.size() && i < m_fields.size(); ++i)
    if (snapshot[i]) m_fields[i]->CopyStateFrom(*snapshot[i]);
}

// --- row operations ---

void CTblData::UndoSave(CIdRecordset& rs, TransGuard& trans, const std::vector<std::unique_ptr<CFldItem>>& before) {
  // The error may have come before AddNew or Edit, when there is no edit to cancel; that complaint
  // is dropped so the rollback still runs.
  try {
    rs.CancelUpdate();
  } catch (const dao::DaoError&) {
  }
  trans.Rollback();
  rs.Close();
  // Done last, so that nothing the steps above may do to the fields outlasts it.
  RestoreFields(before);
}

bool CTblData::OpenForOperation(CIdRecordset& rs, std::string_view source, std::string_view filter, bool appendOnly,
                                bool quiet) {
  // The filter has to be in place before the open, which is what applies it.
  rs.SetFilter(std::string(filter));
  try {
    rs.Open(source, appendOnly);
  } catch (const dao::DaoError& e) {
    rs.Close();
    StationReportDaoError(e, m_strTableName, quiet);
    return false;
  }
  if (!rs.IsOpen()) {
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation,
                       {source.empty() ? m_strQueryName : std::string(source)});
    return false;
  }
  return true;
}

bool CTblData::Load(std::string_view filter, std::string_view table) {
  if (!DatabaseOpen()) return false;
  CIdRecordset rs(*m_pDatabase, *this);
  if (!OpenForOperation(rs, table.empty() ? std::string_view(m_strTableName) : table, filter, false, false))
    return false;
  // Opening has already read the first row into the fields, so only its presence is left to check,
  // and that must happen before Close.
  bool found = !rs.IsEOF() && !rs.IsBOF();
  rs.Close();
  return found;
}

bool CTblData::AddNew(ISysLogWriter* pLog, std::string& change, bool quiet) {
  return Save(true, {}, pLog, change, quiet);
}

bool CTblData::Update(std::string_view filter, ISysLogWriter* pLog, std::string& change, bool quiet) {
  return Save(false, filter, pLog, change, quiet);
}

bool CTblData::Save(bool adding, std::string_view filter, ISysLogWriter* pLog, std::string& change, bool quiet) {
  if (!DatabaseOpen()) return false;
  CIdRecordset rs(*m_pDatabase, *this);
  // Adding opens no rows; editing reads the first match into the stored values.
  if (!OpenForOperation(rs, m_strQueryName, filter, adding, quiet)) return false;

  // What the record and the change text were, for the way back.
  std::vector<std::unique_ptr<CFldItem>> before = SnapshotFields();
  std::string changeBefore = change;
  bool logOpen = false;
  // Declared after rs and so destroyed before it: an exception other than DaoError passes the
  // handler below, but the transaction is still rolled back while the recordset exists.
  TransGuard trans(m_pDatabase->workspace());
  try {
    // The result is kept because the log's sets are closed here only if this call to OpenSets
    // succeeded, on both ways out.
    if (pLog) logOpen = pLog->OpenSets();
    trans.Begin();
    if (adding) {
      rs.AddNew();
      // Stamped between AddNew and Update so that the time goes out with the row; a record without
      // the field is saved unstamped.
      SetTime("CREATED", CDateTime::GetCurrentTime());
    } else {
      // Thrown so that a missing row takes the same way as a database error: undo, report, return
      // false.
      if (rs.IsEOF() || rs.IsBOF()) throw dao::DaoError(dao::err::NoCurrentRecord, "No current record.");
      rs.Edit();
      SetTime("LASTMOD", CDateTime::GetCurrentTime());
    }
    bool ntep = false;
    // Must come before Update, which writes stored values; the new ones would otherwise not reach
    // the row.
    CommitChanges(change, adding, &ntep);
    rs.Update();
    // Written before the commit, so a database error while logging also undoes the row.
    if (pLog) pLog->WriteTran(adding ? sysevent::RecordAdded : sysevent::RecordEdited, ntep, change);
    trans.Commit();
  } catch (const dao::DaoError& e) {
    UndoSave(rs, trans, before);
    if (pLog && logOpen) pLog->CloseSets();
    change = changeBefore;
    StationReportDaoError(e, m_strTableName, quiet);
    return false;
  }
  if (pLog && logOpen) pLog->CloseSets();
  rs.Close();
  return true;
}

bool CTblData::Delete(std::string_view filter, bool quiet) {
  if (!DatabaseOpen()) return false;
  CIdRecordset rs(*m_pDatabase, *this);
  // A filter that matches several rows still deletes only the first, and an empty one makes that
  // the first row of the source.
  if (!OpenForOperation(rs, m_strQueryName, filter, false, quiet)) return false;
  try {
    if (rs.IsEOF() || rs.IsBOF()) throw dao::DaoError(dao::err::NoCurrentRecord, "No current record.");
    rs.Delete();
  } catch (const dao::DaoError& e) {
    rs.Close();
    StationReportDaoError(e, m_strTableName, quiet);
    return false;
  }
  rs.Close();
  return true;
}

bool CTblData::SumAccumulators(std::int32_t& count, double& loadSum, double& chargeSum, double& unitSum,
                               CWtValue& netSum) {
  // Cleared before any check, so a call that cannot open returns zeros. A read error halfway
  // leaves partial sums, so the results count only when true is returned.
  count = 0;
  loadSum = chargeSum = unitSum = 0.0;
  netSum = CWtValue(0.0, WTU_SHORTTON);
  if (!DatabaseOpen()) return false;
  CIdRecordset rs(*m_pDatabase, *this);
  if (!OpenForOperation(rs, m_strQueryName, {}, false, false)) return false;
  // Looked up once: the items stay the same while each MoveNext refills their stored values. A
  // table without one of these fields leaves that sum at zero. The record's own stored values are
  // overwritten along the way.
  const CFldDouble* load = Typed<CFldDouble>("LDACCUM");
  const CFldDouble* charge = Typed<CFldDouble>("CHGACCUM");
  const CFldDouble* unit = Typed<CFldDouble>("UNTACCUM");
  const CFldWeight* net = Typed<CFldWeight>("NETACCUM");
  try {
    // Rows with LDACCUM 10 and 2.5 end with count 2 and loadSum 12.5; no rows at all is a success
    // with zeros.
    for (; !rs.IsEOF(); rs.MoveNext()) {
      ++count;
      if (load) loadSum += load->GetStored();
      if (charge) chargeSum += charge->GetStored();
      if (unit) unitSum += unit->GetStored();
      if (net) netSum += net->GetStored();
    }
  } catch (const dao::DaoError& e) {
    rs.Close();
    StationReportDaoError(e, m_strTableName, false);
    return false;
  }
  rs.Close();
  return true;
}

bool CTblData::ResetFlaggedInAllRows(std::uint8_t mask) {
  if (!DatabaseOpen()) return false;
  CIdRecordset rs(*m_pDatabase, *this);
  if (!OpenForOperation(rs, m_strQueryName, {}, false, false)) return false;
  // The loop reads each row into this record, so its state is kept for the way back. After a
  // success it is not restored.
  std::vector<std::unique_ptr<CFldItem>> before = SnapshotFields();
  TransGuard trans(m_pDatabase->workspace());
  try {
    trans.Begin();
    for (; !rs.IsEOF(); rs.MoveNext()) {
      rs.Edit();
      // Has to stand between Edit and Update, so that the cleared values belong to the row being
      // edited.
      ResetFlagged(1, mask);
      rs.Update();
    }
    // One commit for the whole loop, so an error in a late row also takes back the rows already
    // updated.
    trans.Commit();
  } catch (const dao::DaoError& e) {
    UndoSave(rs, trans, before);
    StationReportDaoError(e, m_strTableName, false);
    return false;
  }
  rs.Close();
  return true;
}
