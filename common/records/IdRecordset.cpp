/*
 * Moves rows between a database recordset and the stored values of a CTblData record. The record's
 * DoFieldExchange visits its columns, and three visitors use it: one collects names for Bind,
 * Reader fills the stored values and Writer sends them back. They share nothing but the visiting
 * order, whose position indexes both m_columns and m_row, so each pass must visit the same columns
 * in the same order. Open binds and reads the first row; a change then runs through AddNew or
 * Edit, new stored values, and Update. CFldsRecordset is separate and reads six fixed columns into
 * its own members.
 */
#include "common/records/IdRecordset.h"

#include "common/core/Station.h"

#include "common/records/FldItem.h"
#include "common/records/SqlQuote.h"
#include "common/records/TblData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/CodePage.h"

namespace dao = platform::dao;

namespace {

// Ignores case for the letters A to Z only; other bytes must match exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Text columns are exchanged as up to 255 characters.
std::string cutText(std::string text) {
  // size() counts bytes, and 255 bytes hold at most 255 characters, so shorter text needs no
  // cutting.
  if (text.size() > 255) text.resize(platform::sys::utf8Prefix(text, 255).size());
  return text;
}

// A date whose status is not valid is written as null.
dao::Value dateValue(const CDateTime& value) {
  return value.GetStatus() == CDateTime::valid ? dao::Value(value.GetValue()) : dao::Value();
}

// A null column becomes an empty date with status null, which dateValue turns back into null. An
// untouched null date therefore compares equal in Writer and is not rewritten.
CDateTime dateOf(const dao::Value& v) {
  if (v.isNull()) {
    CDateTime empty = EmptyDateTime();
    empty.SetStatus(CDateTime::null);
    return empty;
  }
  return CDateTime(v.asDouble());
}

// Collects the names of the bound columns in exchange order.
class NameCollector : public CFieldExchange {
 public:
  // These point at the names handed over by the record and are used only within Bind, while the
  // record still holds them.
  std::vector<const std::string*> names;
  void Text(const std::string& c, std::string&) override { names.push_back(&c); }
  void Double(const std::string& c, double&) override { names.push_back(&c); }
  void Long(const std::string& c, std::int32_t&) override { names.push_back(&c); }
  void Byte(const std::string& c, std::uint8_t&) override { names.push_back(&c); }
  void Bool(const std::string& c, bool&) override { names.push_back(&c); }
  void DateTime(const std::string& c, CDateTime&) override { names.push_back(&c); }
};

// The column value a stored value is written as.
dao::Value columnValue(const std::string& v) { return dao::Value(v); }
dao::Value columnValue(double v) { return dao::Value(v); }
// Long and byte columns both widen to int, so the value kept by Reader and the one built by Writer
// have the same type.
dao::Value columnValue(std::int32_t v) { return dao::Value(static_cast<int>(v)); }
dao::Value columnValue(std::uint8_t v) { return dao::Value(static_cast<int>(v)); }
dao::Value columnValue(bool v) { return dao::Value(v); }
dao::Value columnValue(const CDateTime& v) { return dateValue(v); }

}  // namespace

// Reads the current row into the stored values. It keeps, per column, the
// value each stored value would be written as, so that a later Update writes
// only what changed (an untouched null or long text stays as it is).
class CIdRecordset::Reader : public CFieldExchange {
 public:
  explicit Reader(CIdRecordset& rs) : m_rs(rs) {}
  // The value kept is the converted one, after cutting, not the raw column. A text cut to 255
  // characters thus counts as unchanged, and the longer text in the table survives an Update.
  void Text(const std::string&, std::string& value) override { Keep(columnValue(value = cutText(Next().asText()))); }
  void Double(const std::string&, double& value) override { Keep(columnValue(value = Next().asDouble())); }
  void Long(const std::string&, std::int32_t& value) override {
    Keep(columnValue(value = static_cast<std::int32_t>(Next().asInt())));
  }
  void Byte(const std::string&, std::uint8_t& value) override {
    Keep(columnValue(value = static_cast<std::uint8_t>(Next().asInt())));
  }
  void Bool(const std::string&, bool& value) override { Keep(columnValue(value = Next().asBool())); }
  void DateTime(const std::string&, CDateTime& value) override { Keep(columnValue(value = dateOf(Next()))); }
  bool IsLoading() const override { return true; }
  bool WasNull() const override { return m_bLastNull; }

 private:
  // Does not advance the position; Keep does. Each column method must therefore call Next once and
  // then Keep once.
  dao::Value Next() {
    dao::Value v = m_rs.m_rs->value(m_rs.m_columns[m_pos]);
    m_bLastNull = v.isNull();
    return v;
  }
  void Keep(dao::Value v) { m_rs.m_row[m_pos++] = std::move(v); }
  CIdRecordset& m_rs;
  std::size_t m_pos = 0;
  bool m_bLastNull = false;
};

// Writes the stored values into the edit buffer: all of them for a new row,
// else only those that differ from the row read.
class CIdRecordset::Writer : public CFieldExchange {
 public:
  explicit Writer(CIdRecordset& rs, bool all) : m_rs(rs), m_all(all) {}
  void Text(const std::string&, std::string& value) override { Put(columnValue(value)); }
  void Double(const std::string&, double& value) override { Put(columnValue(value)); }
  void Long(const std::string&, std::int32_t& value) override { Put(columnValue(value)); }
  void Byte(const std::string&, std::uint8_t& value) override { Put(columnValue(value)); }
  void Bool(const std::string&, bool& value) override { Put(columnValue(value)); }
  void DateTime(const std::string&, CDateTime& value) override { Put(columnValue(value)); }

 private:
  void Put(const dao::Value& v) {
    // The position advances even when the column is skipped below, or all later columns would be
    // compared with the wrong values.
    std::size_t pos = m_pos++;
    if (!m_all && m_rs.m_row[pos] == v) return;
    m_rs.m_rs->setValue(m_rs.m_columns[pos], v);
  }
  CIdRecordset& m_rs;
  bool m_all;
  std::size_t m_pos = 0;
};

CIdRecordset::CIdRecordset(dao::Database& db, CTblData& record) : m_db(db), m_record(record) {}

CIdRecordset::~CIdRecordset() { Close(); }

void CIdRecordset::Open(std::string_view source, bool appendOnly) {
  // Closing first also resets m_bRowRead, so values read from the previous source cannot serve as
  // the baseline of a later Update.
  Close();
  dao::RecordsetOptions options;
  options.filter = m_strFilter;
  options.sort = m_strSort;
  options.denyWrite = m_bDenyWrite;
  options.appendOnly = appendOnly;
  try {
    m_rs = m_db.openRecordset(source.empty() ? std::string_view(m_record.GetQueryName()) : source,
                              dao::RecordsetType::Dynaset, options);
  } catch (const dao::DaoError& e) {
    // The error text quotes the filter: a filter on a secret field leaves
    // with its literals masked, so neither the log nor a box shows them.
    if (!FilterNamesSecret()) throw;
    // The code and source are passed on unchanged, so callers that test the error code see no
    // difference.
    throw dao::DaoError(e.code(), MaskLiteralsInText(e.description(), m_strFilter), e.source());
  }
  // A recordset that did not open without raising an error ends here quietly; callers find out
  // through IsOpen.
  if (!m_rs || !m_rs->isOpen()) {
    m_rs.reset();
    return;
  }
  // Bind must precede ReadRow, because it fills m_columns and sizes m_row, which Reader indexes.
  Bind();
  if (!m_rs->isEOF() && !m_rs->isBOF()) ReadRow();
}

bool CIdRecordset::FilterNamesSecret() const {
  for (const std::string& name : ExpressionNames(m_strFilter)) {
    // The name is tested by itself first, which also covers names for which the record has no
    // field.
    if (IsSecretFieldName(name)) return true;
    if (const CFldItem* f = m_record.FindField(name); f && f->IsSecret()) return true;
  }
  return false;
}

void CIdRecordset::Bind() {
  NameCollector collector;
  m_record.DoFieldExchange(collector);
  const std::vector<dao::FieldInfo>& fields = m_rs->fields();
  // The columns found for the last source usually still fit: check them.
  std::vector<int>& cached = m_record.m_boundColumns;
  // The cached columns live in the record, so they outlast this object and can serve the next
  // recordset opened on the same source.
  bool fits = cached.size() == collector.names.size() && sameName(m_record.m_strBoundSource, m_rs->source());
  for (std::size_t i = 0; fits && i < cached.size(); ++i) {
    // A negative column becomes a huge number here and fails the range test.
    auto col = static_cast<std::size_t>(cached[i]);
    fits = col < fields.size() && sameName(fields[col].name, *collector.names[i]);
  }
  if (!fits) {
    // Both parts of the cache are emptied before the lookup. If a column is missing and the loop
    // throws, the short list left behind fails the size test of the next Bind.
    cached.clear();
    m_record.m_strBoundSource.clear();
    for (const std::string* name : collector.names) {
      int col = m_rs->fieldIndex(*name);
      if (col < 0)
        throw dao::DaoError(dao::err::ItemNotFound, "Item not found in this collection: " + *name);
      cached.push_back(col);
    }
    m_record.m_strBoundSource = m_rs->source();
  }
  // A copy is taken, so another recordset that rebinds the same record does not change the columns
  // of this one.
  m_columns = cached;
  m_row.assign(m_columns.size(), dao::Value());
  m_bRowRead = false;
}

void CIdRecordset::ReadRow() {
  Reader reader(*this);
  m_record.DoFieldExchange(reader);
  // From here on m_row holds the row as read, and Update can tell which columns changed.
  m_bRowRead = true;
}

bool CIdRecordset::OpenReported(std::string_view source, std::string_view name) {
  try {
    Open(source);
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, name, false);
  }
  // Open can also end without an exception and without a recordset; this message is then the only
  // report.
  if (!IsOpen()) {
    StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string(name)});
    return false;
  }
  return true;
}

bool CIdRecordset::IsOpen() const { return m_rs && m_rs->isOpen(); }

// The filter and sort are kept for a later Open, and the record keeps its stored values.
void CIdRecordset::Close() {
  if (m_rs) {
    m_rs->close();
    m_rs.reset();
  }
  m_bRowRead = false;
}

// A closed recordset counts as both at its end and at its beginning, so loops over it stop at
// once.
bool CIdRecordset::IsEOF() const { return !m_rs || m_rs->isEOF(); }
bool CIdRecordset::IsBOF() const { return !m_rs || m_rs->isBOF(); }

void CIdRecordset::MoveNext() {
  m_rs->moveNext();
  // After the last row nothing is read, and the stored values remain those of that row.
  if (!m_rs->isEOF()) ReadRow();
}

void CIdRecordset::MoveFirst() {
  m_rs->moveFirst();
  // With no rows at all, the stored values stay as they were.
  if (!m_rs->isEOF() && !m_rs->isBOF()) ReadRow();
}

std::int64_t CIdRecordset::GetRecordCount() const { return m_rs ? m_rs->recordCount() : 0; }

void CIdRecordset::SetAbsolutePosition(std::int64_t pos) {
  m_rs->setAbsolutePosition(pos);
  ReadRow();
}

std::int64_t CIdRecordset::GetAbsolutePosition() const { return m_rs ? m_rs->absolutePosition() : -1; }

std::int64_t CIdRecordset::GetBookmark() const { return m_rs->bookmark().key; }

void CIdRecordset::SetBookmark(std::int64_t bookmark) {
  m_rs->setBookmark(platform::dao::Bookmark{bookmark});
  ReadRow();
}

void CIdRecordset::MoveLast() {
  m_rs->moveLast();
  if (!m_rs->isEOF() && !m_rs->isBOF()) ReadRow();
}

bool CIdRecordset::FindFirst(std::string_view criteria) {
  // A miss leaves the stored values untouched, so the result must be checked before they are used.
  if (!m_rs->findFirst(criteria)) return false;
  ReadRow();
  return true;
}

bool CIdRecordset::FindNext(std::string_view criteria) {
  if (!m_rs->findNext(criteria)) return false;
  ReadRow();
  return true;
}

void CIdRecordset::MoveToLastModified() {
  m_rs->setBookmark(m_rs->lastModified());
  // Reading also sets m_bRowRead, which AddNew had cleared, so a following Edit and Update writes
  // only what changes.
  ReadRow();
}

// Overwrites stored values that have not been saved.
void CIdRecordset::Refresh() { ReadRow(); }

void CIdRecordset::EditFresh() {
  // The row enters edit mode before it is read. If 10 was read earlier and the table now holds 12,
  // adding 3 gives 15, not 13.
  m_rs->edit();
  ReadRow();
}

void CIdRecordset::AddNew() {
  m_rs->addNew();
  // m_row belongs to another row now, so it must not be compared with the new one. The stored
  // values are not cleared here.
  m_bRowRead = false;
}

// Reads nothing, so Update compares with the row as last read, and stored values may be set before
// or after this call.
void CIdRecordset::Edit() { m_rs->edit(); }

void CIdRecordset::Update() {
  // Without a row read, m_row has no baseline, and comparing with it could skip columns; all are
  // written then.
  bool adding = m_rs->editMode() == dao::EditMode::Add || !m_bRowRead;
  Writer writer(*this, adding);
  m_record.DoFieldExchange(writer);
  m_rs->update();
}

void CIdRecordset::CancelUpdate() {
  // Does nothing when no add or edit is pending. The stored values are not restored.
  if (m_rs && m_rs->editMode() != dao::EditMode::None) m_rs->cancelUpdate();
}

// Nothing is read afterwards, so the record still holds the values of the deleted row.
void CIdRecordset::Delete() { m_rs->deleteRow(); }

// --- CFldsRecordset ---

CFldsRecordset::~CFldsRecordset() { Close(); }

void CFldsRecordset::Open(std::string_view table) {
  Close();
  // The name is kept even when opening fails.
  m_strTable = table;
  m_rs = m_db.openRecordset(table, dao::RecordsetType::Dynaset);
  if (!m_rs || !m_rs->isOpen()) {
    m_rs.reset();
    return;
  }
  // The order here fixes the indexes that ReadRow uses in m_col, so the two must change together.
  static constexpr const char* names[6] = {"KY", "ID", "TYP", "FLG", "PR", "LN"};
  for (int i = 0; i < 6; ++i) {
    m_col[i] = m_rs->fieldIndex(names[i]);
    if (m_col[i] < 0)
      throw dao::DaoError(dao::err::ItemNotFound, std::string("Item not found in this collection: ") + names[i]);
  }
  if (!m_rs->isEOF() && !m_rs->isBOF()) ReadRow();
}

bool CFldsRecordset::IsOpen() const { return m_rs && m_rs->isOpen(); }

void CFldsRecordset::Close() {
  if (m_rs) {
    m_rs->close();
    m_rs.reset();
  }
}

bool CFldsRecordset::IsEOF() const { return !m_rs || m_rs->isEOF(); }
bool CFldsRecordset::IsBOF() const { return !m_rs || m_rs->isBOF(); }

// Needs an open recordset. At the end, the members keep the last row's values.
void CFldsRecordset::MoveNext() {
  m_rs->moveNext();
  if (!m_rs->isEOF()) ReadRow();
}

void CFldsRecordset::ReadRow() {
  // The members are overwritten in place, so a caller that needs a row after MoveNext must copy it
  // first.
  m_lKY = static_cast<std::int32_t>(m_rs->value(m_col[0]).asInt());
  m_strID = cutText(m_rs->value(m_col[1]).asText());
  m_byTYP = static_cast<std::uint8_t>(m_rs->value(m_col[2]).asInt());
  m_byFLG = static_cast<std::uint8_t>(m_rs->value(m_col[3]).asInt());
  m_strPR = cutText(m_rs->value(m_col[4]).asText());
  m_byLN = static_cast<std::uint8_t>(m_rs->value(m_col[5]).asInt());
}
