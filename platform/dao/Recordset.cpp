/*
 * Keeps a recordset as a list of row keys in display order, with the current row as an index into
 * that list, and reads row values separately in blocks around that index. A plain table in key
 * order loads its keys in growing chunks as the caller moves forward; an index, a sort, a query or
 * a SELECT has its keys read at once, and a snapshot stores its rows as well. A deleted row leaves
 * a kGone mark in its slot, so the positions after it do not shift. AddNew and Edit fill a buffer
 * that Update writes to the table, and moving to another row drops a pending buffer. A write that
 * may break index order sets a flag, and the next move rebuilds the list. The public class at the
 * end forwards to the implementation.
 */
#include "platform/dao/Recordset.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/dao/NameUtil.h"
#include "platform/dao/RecordsetImpl.h"

namespace platform::dao {
namespace {

const char* const kSource = "DAO.Recordset";

[[noreturn]] void noCurrent() { throw DaoError(err::NoCurrentRecord, "No current record.", kSource); }

// Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). An "é" stored as
// C3 A9 counts as 1.
std::size_t utf8Length(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Tells a SELECT statement from a table or query name. White space must follow the word, so a
// table named "Selection" is taken as a name, and so is a bare "SELECT".
bool isSelect(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return startsWithNoCase(s.substr(i), "SELECT") && s.size() > i + 6 &&
         std::isspace(static_cast<unsigned char>(s[i + 6]));
}

}  // namespace

// The text must match exactly, with no trimming: "> =" or an empty string raises InvalidArgument.
SeekOp parseSeekOp(std::string_view op) {
  if (op == "=") return SeekOp::Equal;
  if (op == ">=") return SeekOp::GreaterEqual;
  if (op == ">") return SeekOp::Greater;
  if (op == "<") return SeekOp::Less;
  if (op == "<=") return SeekOp::LessEqual;
  throw DaoError(err::InvalidArgument, "Invalid argument.", kSource);
}

// ------------------------------------------------------------------ opening

std::unique_ptr<RecordsetImpl> RecordsetImpl::open(const std::shared_ptr<Shared>& shared, std::string_view source,
                                                   RecordsetType type, const RecordsetOptions& options) {
  auto rs = std::unique_ptr<RecordsetImpl>(new RecordsetImpl());
  rs->shared_ = shared;
  rs->options_ = options;
  Engine& e = shared->live();
  bool select = isSelect(source);
  rs->table_ = select ? e.accessSelect(source) : e.access(source);
  rs->fromSelect_ = select;
  rs->source_ = rs->table_->def().name;
  // A Table recordset works on the table's own indexes (setIndex, seek), so a SELECT or a query is
  // refused here.
  if (type == RecordsetType::Table && (select || rs->table_->isQuery()))
    throw DaoError(err::NotSupported, "Operation is not supported for this type of object.", kSource);
  // A query becomes a snapshot whatever type was asked for, and through the next line it is
  // read-only.
  rs->type_ = rs->table_->isQuery() ? RecordsetType::Snapshot : type;
  rs->updatable_ = rs->type_ != RecordsetType::Snapshot && options.lock != LockMode::ReadOnly && !shared->readOnly;
  for (const auto& f : rs->table_->def().fields) rs->fields_.push_back({f.name, f.type, f.size, f.attributes});
  rs->filter_ = options.filter;
  rs->sort_ = options.sort;
  // The table lock is taken for a recordset that can write or that denies writing to others. It is
  // held in lock_ until close() resets it.
  if (!rs->table_->isQuery() && (options.denyWrite || rs->updatable_))
    rs->lock_ = e.lockTable(rs->source_, options.denyWrite);
  // Registered before any key is read. Should the loading below throw, the destructor runs
  // close(), which takes the entry out again.
  shared->recordsets.insert(rs.get());
  if (rs->type_ == RecordsetType::Table && !options.index.empty()) {
    // setIndex loads the keys and goes to the first row itself, so loading them here too would
    // read the table twice.
    rs->setIndex(options.index);
  } else {
    rs->loadKeys();
    rs->moveFirst();
  }
  return rs;
}

// An exception leaving a destructor would end the program, so whatever close() throws is dropped.
RecordsetImpl::~RecordsetImpl() {
  try {
    close();
  } catch (...) {
  }
}

// Can be called repeatedly; later calls return at once. A pending edit is cancelled while open_ is
// still true, because cancelUpdate checks it, and before table_ is released. Cancelling also gives
// up the lock of a pessimistic edit.
void RecordsetImpl::close() {
  if (!open_) return;
  shared_->recordsets.erase(this);
  if (mode_ != EditMode::None) {
    try {
      cancelUpdate();
    } catch (const DaoError&) {
    }
  }
  open_ = false;
  lock_.reset();
  table_.reset();
  keys_.clear();
  snap_.clear();
  blockVals_.clear();
  blockRow_.clear();
}

// Closing the database closes its recordsets, so an open recordset has an open database.
void RecordsetImpl::checkOpen() const {
  if (!open_) throw DaoError(err::ObjectClosed, "Object invalid or no longer set.", kSource);
}

// Rebuilds the key list from nothing and drops what was derived from the old one: the position
// map, the value block, the cached row and the count of deleted slots. It leaves pos_ and the BOF
// and EOF flags alone, so the caller must set a position afterwards.
void RecordsetImpl::loadKeys() {
  reorder_ = false;
  keys_.clear();
  snap_.clear();
  keyPos_.clear();
  keyPosValid_ = false;
  deleted_ = 0;
  blockStart_ = -1;
  curValid_ = false;
  complete_ = true;
  lazy_ = false;
  // An append-only recordset reads no existing rows. The list starts empty and is marked complete,
  // so it will hold just the rows added through this recordset.
  if (options_.appendOnly) {
    ascending_ = true;
    return;
  }
  // Chunked loading needs rows in plain key order, since each chunk continues after the last key
  // read. An index, a sort, a query or a SELECT source rules that out. INT64_MIN makes the first
  // chunk start from the lowest key.
  if (type_ != RecordsetType::Snapshot && !index_ && sort_.empty() && !table_->isQuery() && !fromSelect_) {
    lazy_ = true;
    complete_ = false;
    lastLoaded_ = INT64_MIN;
    ascending_ = true;
    chunk_ = 64;
    loadChunk();
    return;
  }
  if (type_ == RecordsetType::Snapshot) {
    // Keys and rows are pushed together, so snap_[i] holds the values of keys_[i]. currentValues
    // relies on this.
    table_->rows(filter_, sort_, [this](std::int64_t key, Row&& row) {
      keys_.push_back(key);
      snap_.push_back(std::move(row));
    });
  } else if (index_) {
    keys_ = table_->keysByIndex(*index_, filter_);
  } else {
    keys_ = table_->keys(filter_, sort_);
  }
  // Ascending keys let fillBlock fetch a dense run as one range.
  ascending_ = std::is_sorted(keys_.begin(), keys_.end());
}

// Appends the next chunk and returns whether it brought any row. A chunk shorter than asked for
// ends the loading. With 100 rows, the first call reads 64, the second asks for 128, gets 36 and
// sets complete_. With exactly 64 rows, the second call reads none and returns false.
bool RecordsetImpl::loadChunk() {
  if (complete_) return false;
  std::int64_t start = std::int64_t(keys_.size());
  blockKeys_.clear();
  blockVals_.clear();
  blockKeys_.reserve(chunk_);
  blockVals_.reserve(chunk_ * fields_.size());
  std::size_t n = table_->scanAfter(lastLoaded_, filter_, chunk_, blockKeys_, blockVals_);
  if (n > 0) lastLoaded_ = blockKeys_.back();
  keys_.insert(keys_.end(), blockKeys_.begin(), blockKeys_.end());
  if (keyPosValid_)
    for (std::size_t i = 0; i < n; ++i) keyPos_.emplace(blockKeys_[i], start + std::int64_t(i));
  // The scan brought values along with the keys, so the chunk becomes the current value block,
  // with slot i on row i. Walking forward then needs no second read for these rows.
  blockStart_ = start;
  blockRow_.resize(n);
  for (std::size_t i = 0; i < n; ++i) blockRow_[i] = std::int32_t(i);
  if (n < chunk_) complete_ = true;
  // Chunks grow 64, 128, 256 and so on up to 4096: a short look at a large table stays cheap, and
  // a full walk needs few round trips.
  chunk_ = std::min<std::size_t>(chunk_ * 2, 4096);
  return n > 0;
}

// Reads the remaining keys without their values, for operations that need the end of the list or
// the position of an arbitrary key. The value block stays as it was, because appending keys moves
// no earlier slot.
void RecordsetImpl::loadAll() {
  if (complete_) return;
  std::vector<std::int64_t> rest = table_->keysAfter(lastLoaded_, filter_);
  if (!rest.empty()) lastLoaded_ = rest.back();
  std::int64_t start = std::int64_t(keys_.size());
  keys_.insert(keys_.end(), rest.begin(), rest.end());
  if (keyPosValid_)
    for (std::size_t i = 0; i < rest.size(); ++i) keyPos_.emplace(rest[i], start + std::int64_t(i));
  complete_ = true;
}

// ------------------------------------------------------------------ position

std::int64_t RecordsetImpl::nextLive(std::int64_t from, int dir) {
  // Finds the nearest slot from `from` on, in direction dir, that is not kGone, loading more
  // chunks when a forward search runs off the end. For keys {5, gone, 9}, from 1 with dir 1 it
  // gives 2, and with dir -1 it gives 0. A result below 0 or equal to the list's size means that
  // no live row lies that way.
  for (;;) {
    std::int64_t n = std::int64_t(keys_.size());
    while (from >= 0 && from < n && keys_[std::size_t(from)] == kGone) from += dir;
    if (from < n || dir < 0 || !loadChunk()) return from;
  }
}

// Every move ends here. It discards a pending edit, clamps the target to -1 (before the first row)
// through n (after the last), and forgets the cached row and the deleted-row state.
void RecordsetImpl::goTo(std::int64_t pos) {
  if (mode_ != EditMode::None) cancelUpdate();
  // With no live row among the loaded keys, the rest is read first, so that the recordset is
  // called empty on the strength of the complete list.
  if (liveCount() == 0) loadAll();
  std::int64_t n = std::int64_t(keys_.size());
  // Remembered for fillBlock, which reads ahead in the direction of travel.
  lastDir_ = pos >= pos_ ? 1 : -1;
  pos_ = std::clamp<std::int64_t>(pos, -1, n);
  curValid_ = false;
  deletedCurrent_ = false;
  if (liveCount() == 0) loadAll();
  bool empty = liveCount() == 0;
  // An empty recordset is at BOF and EOF at once, wherever pos_ stands.
  bofFlag_ = empty || pos_ < 0;
  eofFlag_ = empty || pos_ >= n;
}

bool RecordsetImpl::isEOF() const { return eofFlag_; }
bool RecordsetImpl::isBOF() const { return bofFlag_; }

void RecordsetImpl::moveFirst() {
  checkOpen();
  // Comes before the search for a slot, since a pending reorder replaces the whole key list. The
  // other moves keep the same order.
  refreshOrder();
  std::int64_t p = nextLive(0, 1);
  goTo(p);
  if (liveCount() == 0) bofFlag_ = eofFlag_ = true;
}

void RecordsetImpl::moveLast() {
  checkOpen();
  refreshOrder();
  // The last row is unknown until every key has been read.
  loadAll();
  std::int64_t p = nextLive(std::int64_t(keys_.size()) - 1, -1);
  goTo(p < 0 ? std::int64_t(keys_.size()) : p);
  if (liveCount() == 0) bofFlag_ = eofFlag_ = true;
}

void RecordsetImpl::moveNext() {
  checkOpen();
  refreshOrder();
  if (eofFlag_) noCurrent();
  // After a delete, pos_ still stands on the gone slot, so pos_ + 1 leads to the row that followed
  // the deleted one.
  goTo(nextLive(pos_ + 1, 1));
}

void RecordsetImpl::movePrev() {
  checkOpen();
  refreshOrder();
  if (bofFlag_) noCurrent();
  goTo(nextLive(pos_ - 1, -1));
}

void RecordsetImpl::move(std::int64_t rows) {
  checkOpen();
  if (rows == 0) return;
  refreshOrder();
  // A move may start from a row just deleted, though it is no longer live, because its slot still
  // marks the place.
  if (!live(pos_) && !deletedCurrent_) noCurrent();
  int dir = rows > 0 ? 1 : -1;
  std::int64_t p = pos_;
  // Counts live rows, not slots: from position 0 of {5, gone, 9, 12}, move(2) stops at 9 and then
  // at 12, position 3. Running off either end stops the loop and leaves the recordset at EOF or
  // BOF without an error.
  for (std::int64_t k = 0; k < std::llabs(rows); ++k) {
    p = nextLive(p + dir, dir);
    if (p < 0 || p >= std::int64_t(keys_.size())) break;
  }
  goTo(p);
}

std::int64_t RecordsetImpl::absolutePosition() {
  checkOpen();
  refreshOrder();
  if (!live(pos_)) return -1;
  // Positions shown to the caller are zero-based and skip deleted slots. In {5, gone, 9}, the row
  // with key 9 sits in slot 2 but has position 1. Without deletions the slot is the position and
  // no counting is needed.
  if (deleted_ == 0) return pos_;
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < pos_; ++i)
    if (keys_[std::size_t(i)] != kGone) ++n;
  return n;
}

void RecordsetImpl::setAbsolutePosition(std::int64_t pos) {
  checkOpen();
  refreshOrder();
  // Needed before the range check, because recordCount must cover the whole recordset.
  loadAll();
  if (pos < 0 || pos >= recordCount()) throw DaoError(err::InvalidArgument, "Invalid argument.", kSource);
  if (deleted_ == 0) {
    goTo(pos);
    return;
  }
  // The reverse of absolutePosition: n rises on live slots alone. Position 1 in {5, gone, 9} is
  // reached at slot 2.
  std::int64_t n = -1;
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] != kGone && ++n == pos) {
      goTo(std::int64_t(i));
      return;
    }
}

void RecordsetImpl::requireCurrent() const {
  // Tested first, because a deleted row's slot is not live either and would otherwise be reported
  // as "No current record".
  if (deletedCurrent_) throw DaoError(err::RecordDeleted, "Record is deleted.", kSource);
  if (!live(pos_)) noCurrent();
}

Bookmark RecordsetImpl::bookmark() const {
  checkOpen();
  requireCurrent();
  // A bookmark is the row's key and not its slot, so it still finds the row after the list is
  // reordered or read again.
  return {keys_[std::size_t(pos_)]};
}

// Gives the slot of a key, or -1 when the recordset does not hold it. All keys are loaded first,
// so -1 does not merely mean "not read yet".
std::int64_t RecordsetImpl::positionOf(std::int64_t key) {
  loadAll();
  // The common cases need no map: the current row, and the row just added.
  if (live(pos_) && keys_[std::size_t(pos_)] == key) return pos_;
  if (!keys_.empty() && keys_.back() == key) return std::int64_t(keys_.size()) - 1;
  // Built at the first search that needs it. noteAdded and markGone then keep it in step, and
  // loadKeys throws it away.
  if (!keyPosValid_) {
    keyPos_.clear();
    keyPos_.reserve(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != kGone) keyPos_.emplace(keys_[i], std::int64_t(i));
    keyPosValid_ = true;
  }
  auto it = keyPos_.find(key);
  return it == keyPos_.end() ? -1 : it->second;
}

void RecordsetImpl::setBookmark(const Bookmark& b) {
  checkOpen();
  std::int64_t p = positionOf(b.key);
  if (p < 0) throw DaoError(err::BadBookmark, "Not a valid bookmark.", kSource);
  goTo(p);
}

Bookmark RecordsetImpl::lastModified() const {
  checkOpen();
  // kGone here means that there is no written row to point to.
  if (lastModified_ == kGone) noCurrent();
  return {lastModified_};
}

void RecordsetImpl::requery() {
  checkOpen();
  if (mode_ != EditMode::None) cancelUpdate();
  try {
    loadKeys();
  } catch (...) {  // a bad filter or sort leaves an empty recordset
    keys_.clear();
    snap_.clear();
    deleted_ = 0;
    // Must be set before goTo: with no live row, goTo calls loadAll, which would otherwise run the
    // failed read again.
    complete_ = true;
    goTo(0);
    throw;
  }
  moveFirst();
}

// ------------------------------------------------------------------ find and seek

bool RecordsetImpl::find(std::string_view criteria, bool fromStart, bool forward) {
  // The table evaluates the criteria and returns the matching keys; the loop then walks this
  // recordset's own order until it meets one of them. A hit that is not in keys_ is passed over.
  // When nothing matches, the position and a pending edit stay untouched.
  checkOpen();
  refreshOrder();
  loadAll();
  std::unordered_set<std::int64_t> hits = table_->matching(criteria);
  std::int64_t n = std::int64_t(keys_.size());
  int dir = forward ? 1 : -1;
  // The next and previous searches begin one slot beyond the current row, so that repeating one
  // does not find the same row again.
  std::int64_t p = fromStart ? (forward ? 0 : n - 1) : pos_ + dir;
  if (!fromStart && !live(pos_) && !deletedCurrent_) {
    if (eofFlag_ && forward) p = n;
    if (bofFlag_ && !forward) p = -1;
  }
  for (; p >= 0 && p < n; p += dir) {
    std::int64_t k = keys_[std::size_t(p)];
    if (k != kGone && hits.count(k)) {
      goTo(p);
      noMatch_ = false;
      return true;
    }
  }
  noMatch_ = true;
  return false;
}

void RecordsetImpl::setIndex(std::string_view name) {
  checkOpen();
  if (type_ != RecordsetType::Table)
    throw DaoError(err::NotSupported, "Operation is not supported for this type of object.", kSource);
  const auto& idx = table_->def().indexes;
  auto it = std::find_if(idx.begin(), idx.end(), [&](const IndexDef& d) { return equalsNoCase(d.name, name); });
  if (it == idx.end())
    throw DaoError(err::NotAnIndex, "'" + std::string(name) + "' isn't an index in this table.", kSource);
  // Points into the table definition's index list, so it is usable only while that list stays in
  // place.
  index_ = &*it;
  indexName_ = it->name;
  loadKeys();
  moveFirst();
}

bool RecordsetImpl::seek(SeekOp op, const std::vector<Value>& key) {
  checkOpen();
  if (type_ != RecordsetType::Table)
    throw DaoError(err::NotSupported, "Operation is not supported for this type of object.", kSource);
  if (!index_) throw DaoError(err::NoCurrentIndex, "Operation invalid without a current index.", kSource);
  // Fewer values than the index has fields are allowed and search on its leading fields; more are
  // not.
  if (key.empty() || key.size() > index_->fields.size())
    throw DaoError(err::InvalidArgument, "Invalid argument.", kSource);
  std::vector<Value> k;  // the order is read again at the next move, which keeps the row found
  for (std::size_t i = 0; i < key.size(); ++i) {
    int f = fieldIndex(index_->fields[i].name);
    // Converted to the field's own type, so the text "12" searches a Long field as the number 12.
    k.push_back(f >= 0 ? convert(f, key[i]) : key[i]);
  }
  Row row;
  std::optional<std::int64_t> found = table_->seek(*index_, op, k, row);
  std::int64_t p = found ? positionOf(*found) : -1;
  if (found && p < 0) {  // a row added by another user since the keys were read
    // If the row is still not in the fresh list, for instance because the filter leaves it out, p
    // stays -1 and the seek counts as a miss.
    loadKeys();
    p = positionOf(*found);
  }
  if (p < 0) {
    // A failed seek goes past the last row, so it loses the current record, unlike a failed find.
    goTo(std::int64_t(keys_.size()));
    noMatch_ = true;
    return false;
  }
  goTo(p);
  // The engine has already returned the row, so it is kept to save a read. This must follow goTo,
  // which clears curValid_.
  cur_ = std::move(row);
  curValid_ = true;
  noMatch_ = false;
  return true;
}

// ------------------------------------------------------------------ values

int RecordsetImpl::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (equalsNoCase(fields_[i].name, name)) return int(i);
  return -1;
}

int RecordsetImpl::requireField(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) throw DaoError(err::ItemNotFound, "Item not found in this collection: " + std::string(name), "DAO.Fields");
  return i;
}

// Reads the rows of the next kBlock positions from pos in the direction of
// travel. Keys in an ascending, dense run come as one range; any other keys
// (a sort, a descending index, a filter keeping few rows) by their list.
void RecordsetImpl::fillBlock(std::int64_t pos) {
  std::int64_t n = std::int64_t(keys_.size());
  // Moving forward, the block starts at pos. Moving back, it ends at pos, so the rows about to be
  // visited are in it; near the start of the list it begins at 0.
  std::int64_t start = lastDir_ >= 0 ? pos : std::max<std::int64_t>(0, pos - kBlock + 1);
  std::int64_t end = std::min(n, start + kBlock);
  while (start < end && keys_[std::size_t(start)] == kGone) ++start;
  while (end > start && keys_[std::size_t(end - 1)] == kGone) --end;
  blockStart_ = start;
  // -1 marks a slot without values, which currentValues reports as a deleted record.
  blockRow_.assign(std::size_t(end - start), -1);
  blockKeys_.clear();
  blockVals_.clear();
  if (start >= end) return;
  // kGone slots were trimmed from both ends above, so lo and hi are real keys.
  const std::int64_t lo = keys_[std::size_t(start)], hi = keys_[std::size_t(end - 1)];
  // A range fetch may bring rows that are not wanted, so the span may be at most four times the
  // number of slots. For 100 slots, keys 1 to 400 (a difference of 399) go as a range, and keys 1
  // to 402 (401) as a list.
  if (ascending_ && hi - lo <= 4 * (end - start)) {
    std::size_t rows = table_->fetchRange(lo, hi, blockKeys_, blockVals_);
    std::int64_t p = start;
    // Merges two ascending lists. With slots {10, 12} and fetched keys {10, 11, 12}, 11 moves p on
    // to 12, matches nothing and is skipped. So rows that the filter left out, or that were added
    // since, get no slot.
    for (std::size_t r = 0; r < rows; ++r) {
      std::int64_t key = blockKeys_[r];
      while (p < end && (keys_[std::size_t(p)] == kGone || keys_[std::size_t(p)] < key)) ++p;
      if (p < end && keys_[std::size_t(p)] == key) blockRow_[std::size_t(p - start)] = std::int32_t(r);
    }
    return;
  }
  std::vector<std::int64_t> want;
  want.reserve(std::size_t(end - start));
  for (std::int64_t p = start; p < end; ++p)
    if (keys_[std::size_t(p)] != kGone) want.push_back(keys_[std::size_t(p)]);
  std::size_t rows = table_->fetchKeys(want, blockKeys_, blockVals_);
  // Slots are matched by key, so the order in which the rows come back does not matter.
  std::unordered_map<std::int64_t, std::int32_t> rowOf;
  rowOf.reserve(rows);
  for (std::size_t r = 0; r < rows; ++r) rowOf.emplace(blockKeys_[r], std::int32_t(r));
  for (std::int64_t p = start; p < end; ++p) {
    auto it = rowOf.find(keys_[std::size_t(p)]);
    if (it != rowOf.end()) blockRow_[std::size_t(p - start)] = it->second;
  }
}

// Returns the current row's values from the cached row, the snapshot or the value block, in that
// order, filling the block when pos_ lies outside it. The pointer leads into those buffers, so it
// must be used before the next move or write.
const Value* RecordsetImpl::currentValues() {
  requireCurrent();
  if (curValid_) return cur_.data();
  if (type_ == RecordsetType::Snapshot) return snap_[std::size_t(pos_)].data();
  if (blockStart_ < 0 || pos_ < blockStart_ || pos_ >= blockStart_ + std::int64_t(blockRow_.size())) fillBlock(pos_);
  std::size_t i = std::size_t(pos_ - blockStart_);
  // Block values lie row after row in one array: with 5 fields, row 3 starts at index 15. A slot
  // of -1 means that the row went away after its key was read.
  if (i < blockRow_.size() && blockRow_[i] >= 0) return &blockVals_[std::size_t(blockRow_[i]) * fields_.size()];
  throw DaoError(err::RecordDeleted, "Record is deleted.", kSource);
}

Value RecordsetImpl::value(int index) {
  checkOpen();
  if (index < 0 || index >= int(fields_.size()))
    throw DaoError(err::ItemNotFound, "Item not found in this collection.", "DAO.Fields");
  // During AddNew or Edit the caller sees the buffer, including values not yet saved; after
  // AddNew, fields not set read as null.
  if (mode_ != EditMode::None) return buf_[std::size_t(index)];
  return currentValues()[index];
}

Value RecordsetImpl::convert(int index, const Value& v) const {
  const FieldInfo& f = fields_[std::size_t(index)];
  if (v.isNull()) return v;
  // Text may be a word for true or false, or a number with trailing spaces: "yes" gives -1, "12 "
  // gives 12, while "12x" and an empty text raise a conversion error.
  auto number = [&](const Value& x) -> double {
    if (x.kind() != Value::Kind::Text) return x.asDouble();
    std::string t = x.asText();
    if (equalsNoCase(t, "true") || equalsNoCase(t, "yes") || equalsNoCase(t, "on")) return -1;
    if (equalsNoCase(t, "false") || equalsNoCase(t, "no") || equalsNoCase(t, "off")) return 0;
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    while (end && *end == ' ') ++end;
    if (t.empty() || !end || *end)
      throw DaoError(err::ConversionError, "Data type conversion error.", "DAO.Field");
    return d;
  };
  // Rounds before checking the range. In the default rounding mode halves go to the even
  // neighbour: 2.5 becomes 2 and 3.5 becomes 4. For a Byte, 255.4 is stored as 255, but 255.5
  // rounds to 256 and overflows. The negated test also rejects NaN, which fails every comparison.
  auto integral = [&](double lo, double hi) -> Value {
    double d = v.kind() == Value::Kind::Integer ? double(v.asInt()) : std::nearbyint(number(v));
    if (!(d >= lo && d <= hi)) throw DaoError(err::NumericOverflow, "Numeric field overflow.", "DAO.Field");
    return Value(static_cast<long long>(d));
  };
  switch (f.type) {
    case FieldType::Text:
    case FieldType::Memo: {
      std::string t = v.asText();
      // The limit is in characters, so accented letters use up one place each. A size of 0 sets no
      // limit.
      if (f.type == FieldType::Text && f.size > 0 && utf8Length(t) > std::size_t(f.size))
        throw DaoError(err::FieldTooSmall, "The field '" + f.name + "' is too small to accept the amount of data.",
                       "DAO.Field");
      return Value(std::move(t));
    }
    case FieldType::Boolean: return Value(number(v) != 0.0);
    case FieldType::Byte: return integral(0, 255);
    case FieldType::Integer: return integral(-32768, 32767);
    case FieldType::Long: return integral(-2147483648.0, 2147483647.0);
    // Passing through float leaves the precision that a single can hold.
    case FieldType::Single: return Value(double(float(number(v))));
    case FieldType::Double:
    case FieldType::Date: return Value(number(v));
    // Keeps four decimals: 1.23456 becomes 12345.6, rounds to 12346 and is stored as 1.2346.
    case FieldType::Currency: return Value(std::round(number(v) * 10000.0) / 10000.0);
    case FieldType::Binary:
    case FieldType::LongBinary:
    case FieldType::Guid: return Value::blob(v.asText());
  }
  return v;
}

void RecordsetImpl::setValue(int index, const Value& v) {
  checkOpen();
  if (index < 0 || index >= int(fields_.size()))
    throw DaoError(err::ItemNotFound, "Item not found in this collection.", "DAO.Fields");
  if (mode_ == EditMode::None) throw DaoError(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.", kSource);
  if (fields_[std::size_t(index)].attributes & fieldAttr::AutoIncrement)
    throw DaoError(err::NotUpdatable, "Field cannot be updated.", "DAO.Field");
  // Conversion errors surface here and not at Update. If convert throws, the buffer and the set_
  // mark keep their former state.
  buf_[std::size_t(index)] = convert(index, v);
  set_[std::size_t(index)] = true;
}

// ------------------------------------------------------------------ changes

void RecordsetImpl::requireUpdatable() const {
  checkOpen();
  if (!updatable_) throw DaoError(err::ReadOnly, "Cannot update. Database or object is read-only.", kSource);
}

void RecordsetImpl::addNew() {
  requireUpdatable();
  if (mode_ != EditMode::None) cancelUpdate();
  buf_.assign(fields_.size(), Value());
  // set_ marks the fields the caller assigned. It is passed to the table along with the buffer.
  set_.assign(fields_.size(), false);
  mode_ = EditMode::Add;
}

void RecordsetImpl::edit() {
  requireUpdatable();
  if (mode_ != EditMode::None) cancelUpdate();
  requireCurrent();
  if (options_.lock == LockMode::Pessimistic) {
    try {
      // True when the lock opened a transaction of its own, which endEdit or update must then end.
      ownsTxn_ = shared_->lockForEdit();
    } catch (const DaoError& e) {
      if (e.code() == err::TableInUse)
        throw DaoError(err::EditLocked, "Couldn't update; currently locked by another user.", kSource);
      throw;
    }
  }
  try {
    // Read anew after the lock is taken, so that the edit starts from the stored values and not
    // from an older block.
    if (!table_->fetch(keys_[std::size_t(pos_)], cur_))
      throw DaoError(err::RecordDeleted, "Record is deleted.", kSource);
  } catch (...) {
    endEdit();
    throw;
  }
  curValid_ = true;
  blockStart_ = -1;
  buf_ = cur_;
  // Kept unchanged for Update, which compares it with the stored row under optimistic locking and
  // looks for changed index fields.
  orig_ = cur_;
  set_.assign(fields_.size(), false);
  mode_ = EditMode::Edit;
}

// Ends the lock a pessimistic Edit took outside any transaction. Nothing of
// the edit is written before Update, so the lock's transaction is committed:
// writes that other recordsets of this database made meanwhile (outside any
// transaction, as far as they know) are kept.
void RecordsetImpl::endEdit() {
  if (!ownsTxn_) return;
  // Cleared first, so a failed unlock is not tried twice. The error is dropped because this also
  // runs while another exception is on its way to the caller.
  ownsTxn_ = false;
  try {
    shared_->unlockForEdit();
  } catch (...) {
  }
}

void RecordsetImpl::update() {
  checkOpen();
  if (mode_ == EditMode::None)
    throw DaoError(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.", kSource);
  std::int64_t key = 0;
  try {
    shared_->requireOpenTransaction();
    if (mode_ == EditMode::Add) {
      loadAll();  // the new key goes after every key the recordset will ever read
      key = table_->insert(set_, buf_);
      noteAdded(key);
    } else {
      key = keys_[std::size_t(pos_)];
      if (options_.lock == LockMode::Optimistic) {
        Row now;
        if (!table_->fetch(key, now)) throw DaoError(err::RecordDeleted, "Record is deleted.", kSource);
        // If the row was read with a price of 5 and another user has since stored 7, the two rows
        // differ and nothing is written. The edit is given up, and the next read fetches the
        // stored values. After other errors the buffer stays in place, and the caller can try
        // again or cancel.
        if (!(now == orig_)) {
          mode_ = EditMode::None;
          curValid_ = false;
          throw DaoError(err::RowChanged,
                         "The data has been changed. Another user edited this record and saved the changes before "
                         "you attempted to save your changes.",
                         kSource);
        }
      }
      table_->update(key, set_, buf_);
    }
    if (ownsTxn_) {
      // Here, unlike in endEdit, a failure to end the transaction reaches the caller, since the
      // written row depends on it. The flag is cleared first so that endEdit in the handler does
      // nothing more.
      ownsTxn_ = false;
      shared_->unlockForEdit();
    }
    if (mode_ == EditMode::Edit) {
      cur_ = buf_;
      curValid_ = true;
    }
  } catch (const DaoError& e) {
    endEdit();
    if (e.code() == err::TableInUse) throw DaoError(err::SaveLocked, "Could not save; currently locked by another user.", kSource);
    throw;
  }
  // The block may still hold the row's old values.
  blockStart_ = -1;
  lastModified_ = key;
  // A new row calls for a reorder under an index; an edit does so only when an index field really
  // changed. With an index on Name, saving a new Age keeps the order. The reload waits for the
  // next move, so the current row stays put for now.
  if (index_ && !reorder_) {
    if (mode_ == EditMode::Add) {
      reorder_ = true;
    } else {
      for (const auto& f : index_->fields) {
        int i = fieldIndex(f.name);
        if (i >= 0 && set_[std::size_t(i)] && !(buf_[std::size_t(i)] == orig_[std::size_t(i)])) reorder_ = true;
      }
    }
  }
  // Reset last, because the steps above still ask whether this was an add or an edit.
  mode_ = EditMode::None;
}

// Appends a new row's key at the end of the list, whatever the sort or index. Callers must have
// run loadAll first, or a later chunk would read the same key again. A key lower than the one
// before it ends the ascending order that range fetches depend on.
void RecordsetImpl::noteAdded(std::int64_t key) {
  keys_.push_back(key);
  if (keyPosValid_) keyPos_.emplace(key, std::int64_t(keys_.size()) - 1);
  if (!keys_.empty() && keys_.size() > 1 && keys_[keys_.size() - 2] != kGone && keys_[keys_.size() - 2] > key)
    ascending_ = false;
  if (recordCount() == 1) {  // the first row of an empty recordset: no longer at both ends
    bofFlag_ = eofFlag_ = false;
    if (!live(pos_)) pos_ = std::int64_t(keys_.size()) - 1;
  }
}

void RecordsetImpl::addCopy(const RecordsetImpl& source, int column, const Value& value) {
  requireUpdatable();
  if (mode_ != EditMode::None) cancelUpdate();
  source.checkOpen();
  source.requireCurrent();
  // Both recordsets must belong to the same open database, as the copy is made there from the
  // source table and key.
  if (source.shared_ != shared_)
    throw DaoError(err::NotSupported, "Operation is not supported for this type of object.", kSource);
  if (column >= int(fields_.size())) throw DaoError(err::ItemNotFound, "Item not found in this collection.", kSource);
  std::int64_t key = 0;
  try {
    shared_->requireOpenTransaction();
    loadAll();
    // The row is copied by the table and does not pass through buf_. A column of 0 or more gets
    // the given value, converted to its type; a negative one comes with a null value.
    key = table_->insertCopy(*source.table_, source.keys_[std::size_t(source.pos_)], column,
                             column >= 0 ? convert(column, value) : Value());
    noteAdded(key);
  } catch (const DaoError& e) {
    if (e.code() == err::TableInUse) throw DaoError(err::SaveLocked, "Could not save; currently locked by another user.", kSource);
    throw;
  }
  blockStart_ = -1;
  lastModified_ = key;
  if (index_) reorder_ = true;
}

bool RecordsetImpl::addCopies(const RecordsetImpl& source, const std::vector<Bookmark>& rows) {
  requireUpdatable();
  if (mode_ != EditMode::None) cancelUpdate();
  source.checkOpen();
  if (source.shared_ != shared_)
    throw DaoError(err::NotSupported, "Operation is not supported for this type of object.", kSource);
  std::vector<std::int64_t> keys;
  keys.reserve(rows.size());
  for (const Bookmark& b : rows) keys.push_back(b.key);
  std::optional<std::vector<std::int64_t>> added;
  try {
    shared_->requireOpenTransaction();
    loadAll();
    added = table_->insertCopies(*source.table_, keys);
  } catch (const DaoError& e) {
    if (e.code() == err::TableInUse) throw DaoError(err::SaveLocked, "Could not save; currently locked by another user.", kSource);
    throw;
  }
  // No result means that the table did not make the copies: the caller gets false, and the list
  // and lastModified_ are unchanged. An empty result still counts as success.
  if (!added) return false;
  for (std::int64_t key : *added) noteAdded(key);
  blockStart_ = -1;
  if (!added->empty()) lastModified_ = added->back();
  if (index_ && !added->empty()) reorder_ = true;
  return true;
}

void RecordsetImpl::deleteRows(const std::vector<Bookmark>& rows) {
  requireUpdatable();
  if (mode_ != EditMode::None) cancelUpdate();
  std::vector<std::int64_t> keys, positions;
  // Every bookmark is resolved before anything is removed, so one unknown bookmark stops the call
  // with no row deleted. The positions stay right in the loop below because markGone shifts
  // nothing.
  for (const Bookmark& b : rows) {
    const std::int64_t p = positionOf(b.key);
    if (p < 0) throw DaoError(err::RecordDeleted, "Record is deleted.", kSource);
    keys.push_back(b.key);
    positions.push_back(p);
  }
  shared_->requireOpenTransaction();
  if (table_->removeMany(keys) != std::int64_t(keys.size()))
    throw DaoError(err::RecordDeleted, "Record is deleted.", kSource);
  for (std::int64_t p : positions) {
    if (blockStart_ >= 0 && p >= blockStart_ && p < blockStart_ + std::int64_t(blockRow_.size()))
      blockRow_[std::size_t(p - blockStart_)] = -1;
    if (p == pos_) {
      curValid_ = false;
      deletedCurrent_ = true;
    }
    markGone(p);
  }
}

void RecordsetImpl::refreshOrder() {
  // Reloading right after a delete would lose the gone slot, which is the sole record of where the
  // caller stands.
  if (!reorder_ || deletedCurrent_) return;  // after a delete: once the recordset has moved on
  reorder_ = false;
  bool onRow = live(pos_);
  std::int64_t key = onRow ? keys_[std::size_t(pos_)] : 0;
  bool bof = bofFlag_, eof = eofFlag_;
  // Rebuilds the order while holding on to the current row by its key. If a changed index value
  // moves that row from slot 2 to slot 7, pos_ becomes 7 and the next move goes on from there.
  loadKeys();
  std::int64_t p = onRow ? positionOf(key) : -1;
  if (p >= 0) {
    pos_ = p;
    bofFlag_ = eofFlag_ = false;
    return;
  }
  bool empty = keys_.empty();
  // Without a row to return to, EOF stays EOF and BOF stays BOF; a current row that is missing
  // from the new list leaves the position at the end.
  pos_ = eof || (!bof && onRow) ? std::int64_t(keys_.size()) : -1;
  bofFlag_ = empty || pos_ < 0;
  eofFlag_ = empty || pos_ >= std::int64_t(keys_.size());
}

void RecordsetImpl::cancelUpdate() {
  checkOpen();
  if (mode_ == EditMode::None)
    throw DaoError(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.", kSource);
  // Leaving the mode first ends the edit even when releasing the lock fails.
  mode_ = EditMode::None;
  endEdit();
}

void RecordsetImpl::markGone(std::int64_t pos) {
  // The other keys keep their places, so the map of positions stays good.
  if (keyPosValid_) keyPos_.erase(keys_[std::size_t(pos)]);
  keys_[std::size_t(pos)] = kGone;
  ++deleted_;
}

void RecordsetImpl::deleteRow() {
  requireUpdatable();
  if (mode_ != EditMode::None) cancelUpdate();
  requireCurrent();
  std::int64_t key = keys_[std::size_t(pos_)];
  shared_->requireOpenTransaction();
  if (!table_->remove(key)) throw DaoError(err::RecordDeleted, "Record is deleted.", kSource);
  // The rows read with this one stay valid: only its own place in the block
  // is dropped, so that a loop deleting row after row reads each block once.
  if (blockStart_ >= 0 && pos_ >= blockStart_ && pos_ < blockStart_ + std::int64_t(blockRow_.size()))
    blockRow_[std::size_t(pos_ - blockStart_)] = -1;
  markGone(pos_);
  curValid_ = false;
  // The position stays on the deleted slot: reading a value raises RecordDeleted until the caller
  // moves.
  deletedCurrent_ = true;
}

// ------------------------------------------------------------------ public face

Recordset::Recordset(std::unique_ptr<RecordsetImpl> impl) : impl_(std::move(impl)) {}
// Defined here, where RecordsetImpl is a complete type, as the unique_ptr needs in order to delete
// it.
Recordset::~Recordset() = default;

RecordsetType Recordset::type() const { return impl_->type_; }
const std::string& Recordset::source() const { return impl_->source_; }
bool Recordset::updatable() const { return impl_->updatable_; }
void Recordset::close() { impl_->close(); }
bool Recordset::isOpen() const { return impl_->open_; }
const std::vector<FieldInfo>& Recordset::fields() const { return impl_->fields_; }
int Recordset::fieldCount() const { return int(impl_->fields_.size()); }
int Recordset::fieldIndex(std::string_view name) const { return impl_->fieldIndex(name); }
bool Recordset::isEOF() const { return impl_->isEOF(); }
bool Recordset::isBOF() const { return impl_->isBOF(); }
void Recordset::moveFirst() { impl_->moveFirst(); }
void Recordset::moveLast() { impl_->moveLast(); }
void Recordset::moveNext() { impl_->moveNext(); }
void Recordset::movePrev() { impl_->movePrev(); }
void Recordset::move(std::int64_t rows) { impl_->move(rows); }
std::int64_t Recordset::recordCount() const { return impl_->recordCount(); }
std::int64_t Recordset::absolutePosition() const { return impl_->absolutePosition(); }
void Recordset::setAbsolutePosition(std::int64_t pos) { impl_->setAbsolutePosition(pos); }
Bookmark Recordset::bookmark() const { return impl_->bookmark(); }
void Recordset::setBookmark(const Bookmark& b) { impl_->setBookmark(b); }
Bookmark Recordset::lastModified() const { return impl_->lastModified(); }
void Recordset::requery() { impl_->requery(); }
const std::string& Recordset::filter() const { return impl_->filter_; }
// Only stores the text. Keys already read stay in the list until requery reads them all again
// under the new filter.
void Recordset::setFilter(std::string_view filter) { impl_->filter_ = std::string(filter); }
const std::string& Recordset::sort() const { return impl_->sort_; }
// Takes effect when the keys are read again, as in requery. While an index is set, the index gives
// the order and this text is not used.
void Recordset::setSort(std::string_view sort) { impl_->sort_ = std::string(sort); }
bool Recordset::findFirst(std::string_view c) { return impl_->find(c, true, true); }
bool Recordset::findLast(std::string_view c) { return impl_->find(c, true, false); }
bool Recordset::findNext(std::string_view c) { return impl_->find(c, false, true); }
bool Recordset::findPrev(std::string_view c) { return impl_->find(c, false, false); }
bool Recordset::noMatch() const { return impl_->noMatch_; }
void Recordset::setIndex(std::string_view name) { impl_->setIndex(name); }
const std::string& Recordset::index() const { return impl_->indexName_; }
bool Recordset::seek(SeekOp op, const std::vector<Value>& key) { return impl_->seek(op, key); }
Value Recordset::value(int index) const { return impl_->value(index); }
Value Recordset::value(std::string_view name) const { return impl_->value(impl_->requireField(name)); }
void Recordset::setValue(int index, const Value& v) { impl_->setValue(index, v); }
void Recordset::setValue(std::string_view name, const Value& v) { impl_->setValue(impl_->requireField(name), v); }
void Recordset::addNew() { impl_->addNew(); }
void Recordset::edit() { impl_->edit(); }
void Recordset::update() { impl_->update(); }
void Recordset::cancelUpdate() { impl_->cancelUpdate(); }
void Recordset::deleteRow() { impl_->deleteRow(); }
void Recordset::addCopy(const Recordset& source, int column, const Value& value) {
  impl_->addCopy(*source.impl_, column, value);
}
bool Recordset::addCopies(const Recordset& source, const std::vector<Bookmark>& rows) {
  return impl_->addCopies(*source.impl_, rows);
}
void Recordset::deleteRows(const std::vector<Bookmark>& rows) { impl_->deleteRows(rows); }
EditMode Recordset::editMode() const { return impl_->mode_; }

}  // namespace platform::dao
