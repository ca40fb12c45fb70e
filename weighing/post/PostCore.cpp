/*
 * Moves transaction records from one table to the next, clears the last table, and deletes a date
 * range from all four. PostTranTable and DeleteTranRange hold the busy flag, turn the range into
 * RangeKeys and walk a SourceCursor along the TIMEOUT index. PostLoop adds each batch to the
 * target and deletes it from the source in one workspace transaction; DeleteLoop only deletes. A
 * lock becomes LockMet, which both loops catch to roll back, drop the cursor, wait and resume at
 * the batch's first time. Records are counted only after their commit.
 */
#include "weighing/post/PostCore.h"

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <thread>

#include "common/core/Station.h"
#include "common/core/StatusLine.h"
#include "common/records/TranCounts.h"
#include "common/station/StationServices.h"
#include "common/ui/ProgressDlg.h"
#include "common/values/DateTime.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/NameUtil.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "weighing/tran/TranUtl.h"

namespace dao = platform::dao;

bool& PostBusyFlag() {
  static bool busy = false;
  return busy;
}

void IPostHost::ShowStatus(std::string_view text) {
  if (IStatusLine* line = StationStatusLine()) line->ShowStatusText(text);
}

void IPostHost::Pump() {
  if (platform::win::Loop* loop = platform::win::Loop::currentOrNull()) loop->pumpMessages();
}

void IPostHost::Wait(std::uint32_t ms) {
  platform::win::Loop* loop = platform::win::Loop::currentOrNull();
  if (!loop) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  } else if (loop->manualClock()) {
    loop->advance(ms);
  } else {
    loop->waitPumping(ms);
  }
}

void IPostHost::ReportError(const dao::DaoError& error, std::string_view table) {
  StationReportDaoError(error, table, false);
}

IPostHost& DefaultPostHost() {
  static IPostHost host;
  return host;
}

namespace {

// As a fraction this is 0.99998843, so day 46174 closes at 46174.99998843. Times are taken as
// whole seconds, with none between this limit and midnight.
constexpr double kDayEnd = 86399.0 / 86400.0;  // 23:59:59 within a day

struct Limits {
  int tries;
  std::uint32_t waitMs;
  const char* text;  // try, error number, description
};
constexpr Limits kAddRetries{31, 2000, "Lock Retry %d Error %d %s"};
constexpr Limits kDeleteRetries{20, 1000, "Retry %d %d %s"};

std::string TranTable(int n) { return "TRAN" + std::to_string(n + 1); }

// The start key and the end test of a range on TIMEOUT.
struct RangeKeys {
  bool hasStart = false, hasEnd = false;
  double start = 0;
  dao::SeekOp startOp = dao::SeekOp::GreaterEqual;
  double end = 0;
  bool endIncluded = false;
  // Floor drops any time of day in the dates. For 46174 to 46176 with incl the limits are >= 46174
  // and <= 46176.99998843, three full days. Without incl they are > 46174.99998843 and < 46176,
  // which leaves day 46175 alone. A date of 0 sets no limit on its side.
  explicit RangeKeys(const CPostRange& r) {
    if (r.from != 0) {
      hasStart = true;
      const double day = std::floor(r.from);
      start = r.incl ? day : day + kDayEnd;
      startOp = r.incl ? dao::SeekOp::GreaterEqual : dao::SeekOp::Greater;
    }
    if (r.to != 0) {
      hasEnd = true;
      const double day = std::floor(r.to);
      end = r.incl ? day + kDayEnd : day;
      endIncluded = r.incl;
    }
  }
  // A time equal to the limit is still inside with incl and already past without it. The source is
  // read in TIMEOUT order, so the first record past the end closes the loop.
  bool Past(double timeout) const {
    if (!hasEnd) return false;
    return endIncluded ? timeout > end : timeout >= end;
  }
};

std::string DateText(double day) {
  if (day == 0) return {};
  return CDateTime(day).Format("%m/%d/%Y");
}

void AppendRange(std::string& text, const CPostRange& r) {
  if (r.from != 0 || r.to != 0) text += DateText(r.from) + " - " + DateText(r.to) + " ";
}

void Counts(dao::Database* db, std::array<long, 5>& counts) {
  counts[4] = 0;
  for (int i = 0; i < 4; ++i) {
    counts[i] = CountTranRecords(db, i);
    counts[4] += counts[i];
  }
}

// Thrown inside a batch to roll it back and try it again after a wait.
struct LockMet {
  dao::DaoError error;
};

// One pass over a source table: positions on the start key, skips the
// records left behind, and tells when the loop must end.
class SourceCursor {
 public:
  // Keeps a reference to the keys, so the RangeKeys must outlive the cursor.
  SourceCursor(dao::Database& db, std::string name, const RangeKeys& keys) : db_(db), name_(std::move(name)), keys_(keys) {}
  void Open() {
    dao::RecordsetOptions o;
    o.index = "TIMEOUT";
    rs_ = db_.openRecordset(name_, dao::RecordsetType::Table, o);
    timeout_ = rs_->fieldIndex("TIMEOUT");
    number_ = rs_->fieldIndex("TRANNUM");
  }
  // Positions on the first record at or after `from` (the start key when
  // `useStart`); false when there is none.
  bool Seek(bool useStart, double from) {
    // Without a start date the key is 0 with GreaterEqual, so the first pass begins at the lowest
    // time from 0 on. A resumed pass seeks the first time of the batch that was rolled back; if
    // that time is 0 it goes to the table's first record instead.
    if (useStart) {
      rs_->seek(keys_.startOp, {dao::Value(keys_.start)});
      if (rs_->noMatch()) return false;
    } else if (from != 0) {
      rs_->seek(dao::SeekOp::GreaterEqual, {dao::Value(from)});
      if (rs_->noMatch()) return false;
    } else {
      rs_->moveFirst();
    }
    SkipLeft();
    return !rs_->isEOF();
  }
  // Passes over records that could not be posted. left_ holds bookmark keys and survives Drop and
  // Open, so a table opened again after a lock does not offer them a second time.
  void SkipLeft() {
    while (!rs_->isEOF() && left_.count(rs_->bookmark().key)) rs_->moveNext();
  }
  // The EOF test must come first, because Timeout reads the current record.
  bool AtEnd() const { return rs_->isEOF() || keys_.Past(Timeout()); }
  double Timeout() const { return rs_->value(timeout_).asDouble(); }
  double Number() const { return rs_->value(number_).asDouble(); }
  void Next() {
    rs_->moveNext();
    SkipLeft();
  }
  void Leave() { left_.insert(rs_->bookmark().key); }
  bool IsOpen() const { return rs_ != nullptr; }
  void Drop() { rs_.reset(); }
  dao::Recordset& rs() { return *rs_; }

 private:
  dao::Database& db_;
  std::string name_;
  const RangeKeys& keys_;
  std::unique_ptr<dao::Recordset> rs_;
  std::set<std::int64_t> left_;
  int timeout_ = -1, number_ = -1;
};

// The batches of a run commit atomically without a flush each; the end of
// the run flushes them.
class DeferredFlush {
 public:
  explicit DeferredFlush(dao::Database& db) : db_(db) {
    try {
      db_.setDeferredFlush(true);
      on_ = true;
    } catch (const dao::DaoError&) {
    }
  }
  // Runs on each way out of a loop. Errors end here, since one that escaped a destructor would end
  // the program.
  ~DeferredFlush() {
    try {
      if (on_) db_.setDeferredFlush(false);
    } catch (const dao::DaoError&) {
    }
  }

 private:
  dao::Database& db_;
  bool on_ = false;
};

// Begins a batch; a lock met here counts as one of the tries.
void BeginBatch(dao::Database& db) {
  try {
    db.workspace().beginTrans();
  } catch (const dao::DaoError& e) {
    if (dao::isLockError(e.code())) throw LockMet{e};
    throw;
  }
}

void RollbackQuietly(dao::Database& db) {
  try {
    if (db.workspace().inTransaction()) db.workspace().rollback();
  } catch (const dao::DaoError&) {
  }
}

// Waits before another try; false when the tries are used up.
bool RetryWait(const LockMet& lock, int& tries, const Limits& limits, IPostHost& host) {
  // The count rises before the test: with a limit of 20, locks 1 to 20 each get a wait and the
  // 21st returns false. Callers roll back first, so no transaction stays open during the wait, and
  // start counting afresh after a commit.
  if (++tries > limits.tries) return false;
  host.ShowStatus(platform::sys::formatText(limits.text, tries, lock.error.code(), lock.error.description()));
  host.Wait(limits.waitMs);
  return true;
}

// The network pauses after every 50 posted records.
void NetPause(long posted, IPostHost& host) {
  // The pauses add up: 50 gives 500 ms, 200 gives 3500 ms and 2000 gives 8500 ms. The caller
  // passes the multiple of 50 that was crossed, not the actual count, which would seldom divide
  // evenly.
  std::uint32_t ms = 500;
  if (posted % 200 == 0) ms += 3000;
  if (posted % 2000 == 0) ms += 5000;
  host.Wait(ms);
}

// Deletes records of the cursor's range in batches. Returns how the loop
// ended; `deleted` counts the committed deletes.
PostEnd DeleteLoop(dao::Database& db, SourceCursor& src, const std::string& table, int batchRecords, IPostHost& host,
                   long& deleted) {
  DeferredFlush deferred(db);
  bool first = true;
  double resume = 0;
  long shown = 0;
  // The outer loop takes one turn for each committed batch, the inner one turns again only after a
  // lock. batchRecords must be at least 1: with 0, a first record whose number is not 0 would end
  // the batch empty, and the loop would never move on.
  for (;;) {
    int tries = 0;
    for (;;) {
      if (!src.IsOpen() || first) {
        src.Open();
        if (!src.Seek(first, first ? 0 : resume)) return PostEnd::Completed;
      }
      if (src.AtEnd()) return PostEnd::Completed;
      if (StationStopFlag()) return PostEnd::Stopped;
      // Taken before the first delete as the place to resume. The batch's records have this time
      // or a later one, so seeking it finds them again after a rollback.
      const double batchStart = src.Timeout();
      long inBatch = 0;
      try {
        BeginBatch(db);
        double lastNumber = 0;
        while (!src.AtEnd() && !StationStopFlag()) {
          const double number = src.Number();
          // The limit yields to the transaction number: if records 50 and 51 share a number, the
          // batch takes 51 too and ends where the number changes. This holds for neighbours in
          // TIMEOUT order.
          if (inBatch >= batchRecords && number != lastNumber) break;
          try {
            src.rs().deleteRow();
          } catch (const dao::DaoError& e) {
            if (dao::isLockError(e.code())) throw LockMet{e};
            throw;
          }
          lastNumber = number;
          ++inBatch;
          src.Next();
        }
        db.workspace().commitTrans();
      } catch (const LockMet& lock) {
        RollbackQuietly(db);
        src.Drop();  // the rolled-back rows are back: read the table again
        first = false;
        resume = batchStart;
        if (!RetryWait(lock, tries, kDeleteRetries, host)) {
          host.ReportError(lock.error, table);
          return PostEnd::Failed;
        }
        continue;
      } catch (const dao::DaoError& e) {
        RollbackQuietly(db);
        host.ReportError(e, table);
        return PostEnd::Failed;
      }
      deleted += inBatch;
      // Whole fifties are compared because batches vary in size: going from 48 to 103 shows one
      // text, with 103, and going from 103 to 140 shows none.
      if (deleted / 50 != shown / 50) host.ShowStatus(platform::sys::formatText("Deleted %d records", deleted));
      shown = deleted;
      host.Pump();
      first = false;
      resume = batchStart;
      break;
    }
  }
}

struct PostCounts {
  long posted = 0;
  int duplicates = 0;
  int renumbered = 0;
  std::vector<std::pair<double, double>> renumberings;
};

enum class AddOutcome { Added, Duplicate, Renumbered, Left };

// The columns a run needs, found once.
struct ColumnMap {
  int number = -1;                       // TRANNUM in the target
  int sourceNumber = -1, sourceMultiple = -1;
  ColumnMap(dao::Recordset& source, dao::Recordset& to) {
    number = to.fieldIndex("TRANNUM");
    sourceNumber = source.fieldIndex("TRANNUM");
    sourceMultiple = source.fieldIndex("MULTIPLE");
  }
};

// Adds the source's current record to the target under `number`, trying
// the next tenths while the number belongs to another transaction.
AddOutcome AddToTarget(dao::Recordset& source, dao::Recordset& target, dao::Recordset& lookup, const ColumnMap& map,
                       double& number, IPostHost& host, const std::string& table) {
  const double original = source.value(map.sourceNumber).asDouble();
  const dao::Value multiple = source.value(map.sourceMultiple);
  // Up to eleven numbers are tried: 1234 first, then 1234.1 and so on to 1235. number is a
  // reference, so the caller learns which one was used.
  for (int attempt = 0; attempt <= 10; ++attempt) {
    try {
      // The row as it is stored, under its number.
      target.addCopy(source, map.number, dao::Value(number));
      return number == original ? AddOutcome::Added : AddOutcome::Renumbered;
    } catch (const dao::DaoError& e) {
      if (dao::isLockError(e.code())) throw LockMet{e};
      if (e.code() != dao::err::DuplicateKey) {
        host.ReportError(e, table);
        return AddOutcome::Left;
      }
    }
    // Finds the row that holds the key. If there is none, a further tenth would not answer the
    // error, so the record is left.
    lookup.seek(dao::SeekOp::Equal, {dao::Value(number), multiple});
    if (lookup.noMatch()) return AddOutcome::Left;
    // The same station and time out under the same key mean the record is already in the target.
    // It is not added again, but PostRecord still deletes it from the source.
    if (lookup.value("STATION") == source.value("STATION") && lookup.value("TIMEOUT") == source.value("TIMEOUT"))
      return AddOutcome::Duplicate;
    // Rounding to six decimals stops binary fractions from drifting over repeated additions, so
    // 1234.1 plus 0.1 is the same double as 1234.2 and matches as a key.
    number = std::round((number + 0.1) * 1e6) / 1e6;
  }
  return AddOutcome::Left;
}

// Deletes posted records from the source; a lock met repeats the batch.
void DeleteRows(dao::Recordset& source, const std::vector<dao::Bookmark>& rows) {
  try {
    source.deleteRows(rows);
  } catch (const dao::DaoError& e) {
    if (dao::isLockError(e.code())) throw LockMet{e};
    throw;
  }
}

// Posts the source's current record on its own: added (under the number its
// transaction has in this run), found already there, renumbered, or left.
void PostRecord(SourceCursor& src, dao::Recordset& target, dao::Recordset& lookup, std::unique_ptr<ColumnMap>& columns,
                std::map<double, double>& batchNumbers, const std::map<double, double>& newNumbers, PostCounts& batch,
                IPostHost& host, const std::string& targetName) {
  // A transaction keeps one new number for its records: this batch's numbers are looked up first,
  // then those of committed batches. Otherwise a later record whose own key is free would stay
  // under the old number, apart from the rest.
  const double original = src.Number();
  double number = original;
  if (auto it = batchNumbers.find(original); it != batchNumbers.end()) number = it->second;
  else if (auto kept = newNumbers.find(original); kept != newNumbers.end()) number = kept->second;
  if (!columns) columns = std::make_unique<ColumnMap>(src.rs(), target);
  const AddOutcome outcome = AddToTarget(src.rs(), target, lookup, *columns, number, host, targetName);
  if (outcome == AddOutcome::Left) {
    src.Leave();
    return;
  }
  if (outcome == AddOutcome::Duplicate) ++batch.duplicates;
  if (outcome == AddOutcome::Renumbered) {
    ++batch.renumbered;
    // Must come before the entry below is made, which is how a transaction is listed once and not
    // for each of its records.
    if (!batchNumbers.count(original) && !newNumbers.count(original)) batch.renumberings.emplace_back(original, number);
    batchNumbers[original] = number;
  }
  DeleteRows(src.rs(), {src.rs().bookmark()});
  ++batch.posted;
}

PostEnd PostLoop(dao::Database& db, SourceCursor& src, const std::string& sourceName, const std::string& targetName,
                 const CPostOptions& options, IPostHost& host, PostCounts& counts) {
  std::unique_ptr<dao::Recordset> target, lookup;
  try {
    target = db.openRecordset(targetName, dao::RecordsetType::Table);
    dao::RecordsetOptions o;
    o.index = "PrimaryKey";
    o.lock = dao::LockMode::ReadOnly;
    lookup = db.openRecordset(targetName, dao::RecordsetType::Table, o);
  } catch (const dao::DaoError& e) {
    host.ReportError(e, targetName);
    return PostEnd::NotOpen;
  }
  DeferredFlush deferred(db);
  std::unique_ptr<ColumnMap> columns;
  std::map<double, double> newNumbers;  // the run's renumbered transactions
  bool first = true;
  double resume = 0;
  // Counts locks in a row. It lives outside the loop because a repeated batch is a new turn of it,
  // and goes back to 0 after a commit.
  int tries = 0;
  using clock = std::chrono::steady_clock;
  auto seconds = [](clock::time_point since) { return std::chrono::duration<double>(clock::now() - since).count(); };
  for (;;) {
    const auto positioning = clock::now();
    if (!src.IsOpen() || first) {
      src.Open();
      if (!src.Seek(first, first ? 0 : resume)) return PostEnd::Completed;
    }
    if (src.AtEnd()) return PostEnd::Completed;
    if (StationStopFlag()) return PostEnd::Stopped;
    if (options.times) options.times->positioning += seconds(positioning);
    const double batchStart = src.Timeout();
    PostCounts batch;
    // Numbers given in this batch alone. They join newNumbers after the commit; a rollback
    // discards them together with the rows stored under them.
    std::map<double, double> batchNumbers;
    try {
      BeginBatch(db);
      // The batch's records: about batchRecords, never splitting a number.
      std::vector<dao::Bookmark> rows;
      bool renumbered = false;  // holds a transaction the run gave a new number
      double lastNumber = 0;
      // This pass gathers bookmarks and changes nothing, so the cursor ends on the first record of
      // the next batch. A stop ends the gathering early, and what was gathered is still posted and
      // committed.
      while (!src.AtEnd() && !StationStopFlag()) {
        const double original = src.Number();
        if (long(rows.size()) >= options.batchRecords && original != lastNumber) break;
        lastNumber = original;
        // addCopies is given no new numbers, so a batch holding a transaction that was renumbered
        // earlier in the run has to go record by record.
        if (newNumbers.count(original)) renumbered = true;
        rows.push_back(src.rs().bookmark());
        src.Next();
      }
      std::optional<dao::Bookmark> next;  // where the batch ended
      if (!src.rs().isEOF()) next = src.rs().bookmark();
      // The whole batch in two statements when no key clashes; else record by record.
      bool whole = false;
      if (!renumbered) {
        try {
          whole = target->addCopies(src.rs(), rows);
        } catch (const dao::DaoError& e) {
          // Other errors are not reported here: whole stays false, and the pass over single
          // records handles whatever goes wrong for the record concerned.
          if (dao::isLockError(e.code())) throw LockMet{e};
        }
      }
      if (whole) {
        DeleteRows(src.rs(), rows);
        batch.posted = long(rows.size());
      } else {
        for (const dao::Bookmark& row : rows) {
          src.rs().setBookmark(row);
          PostRecord(src, *target, *lookup, columns, batchNumbers, newNumbers, batch, host, targetName);
        }
        if (next) {
          src.rs().setBookmark(*next);
        } else {
          // The end of the table has no bookmark, so it is reached by stepping past the last
          // record. Otherwise the next turn would start on the last row handled.
          src.rs().moveLast();
          if (!src.rs().isEOF()) src.rs().moveNext();
        }
      }
      const auto commit = clock::now();
      db.workspace().commitTrans();
      if (options.times) options.times->commits += seconds(commit);
    } catch (const LockMet& lock) {
      RollbackQuietly(db);
      src.Drop();  // the rolled-back rows are back: read the table again
      first = false;
      resume = batchStart;
      if (!RetryWait(lock, tries, kAddRetries, host)) {
        host.ReportError(lock.error, targetName);
        return PostEnd::Failed;
      }
      continue;
    } catch (const dao::DaoError& e) {
      RollbackQuietly(db);
      host.ReportError(e, sourceName);
      return PostEnd::Failed;
    }
    tries = 0;
    const long before = counts.posted;
    counts.posted += batch.posted;
    counts.duplicates += batch.duplicates;
    counts.renumbered += batch.renumbered;
    counts.renumberings.insert(counts.renumberings.end(), batch.renumberings.begin(), batch.renumberings.end());
    newNumbers.insert(batchNumbers.begin(), batchNumbers.end());
    // One turn for each multiple of 50 the batch crossed: from 48 to 103, k is 50 and then 100, so
    // there are two pauses, though both texts show 103.
    for (long k = (before / 50 + 1) * 50; k <= counts.posted; k += 50) {
      host.ShowStatus(platform::sys::formatText("Posted %d records", counts.posted));
      if (options.netPauses) NetPause(k, host);
    }
    host.Pump();
    first = false;
    resume = batchStart;
  }
}

}  // namespace

// Words the same limits as RangeKeys for a query instead of a seek, so the two must change
// together.
std::string TranRangeFilter(const CPostRange& range) {
  std::string filter;
  if (range.from != 0)
    filter = "[TIMEOUT] " + std::string(range.incl ? ">= #" : "> #") + DateText(range.from) +
             (range.incl ? " 00:00:00#" : " 23:59:59#");
  if (range.to != 0) {
    if (!filter.empty()) filter += " And ";
    filter += "[TIMEOUT] " + std::string(range.incl ? "<= #" : "< #") + DateText(range.to) +
              (range.incl ? " 23:59:59#" : " 00:00:00#");
  }
  return filter;
}

bool HasTimeoutIndex(dao::Database& db, std::string_view name) {
  for (const dao::IndexDef& index : db.indexes(name))
    if (dao::equalsNoCase(index.name, "TIMEOUT")) return true;
  return false;
}

void CreateTimeoutIndex(dao::Database& db, std::string_view name) {
  dao::IndexDef index;
  index.name = "TIMEOUT";
  index.fields.push_back({"TIMEOUT", false});
  db.createIndex(name, index);
}

CPostResult PostTranTable(dao::Database* db, const CPostOptions& options, IPostHost& host, ISysLogWriter* log) {
  CPostResult result;
  if (PostBusyFlag()) {
    result.end = PostEnd::Busy;
    return result;
  }
  // From here on each return must clear the flag by hand, or later runs would end as Busy.
  PostBusyFlag() = true;
  const int n = options.table;
  Counts(db, result.before);
  std::string& text = result.logText;
  // With table 0, no dates and 12, 5, 3 and 0 records, of which 10 are posted, the text becomes: 0
  // "12 5 3 0 20 " "2 15 3 0 20 ". The fifth count is the sum.
  text = std::to_string(n) + " ";
  AppendRange(text, options.range);
  text += "\"";
  for (long c : result.before) text += std::to_string(c) + " ";
  text += "\" \"";

  PostCounts counts;
  const RangeKeys keys(options.range);
  if (!db || !db->isOpen()) {
    StationLangMessage(130, 0);
    result.end = PostEnd::NotOpen;
  } else {
    const std::string sourceName = TranTable(n);
    SourceCursor src(*db, sourceName, keys);
    bool open = true;
    try {
      src.Open();
      // Asked only with a start date, to tell an empty choice from a finished run. The loops open
      // and seek again for their first batch, so they do not rely on this position.
      if (keys.hasStart && !src.Seek(true, 0)) {
        StationMessage(postmsg::NoStartRecord, kProductName, 0);
        PostBusyFlag() = false;
        result.end = PostEnd::NoStart;
        return result;
      }
    } catch (const dao::DaoError& e) {
      host.ReportError(e, sourceName);
      result.end = PostEnd::NotOpen;
      open = false;
    }
    if (open) {
      host.ShowStatus("Posting and clearing transactions");
      StationStopFlag() = false;
      if (n == 3) {
        long deleted = 0;
        result.end = DeleteLoop(*db, src, sourceName, options.batchRecords, host, deleted);
        counts.posted = deleted;
      } else {
        result.end = PostLoop(*db, src, sourceName, TranTable(n + 1), options, host, counts);
      }
      host.ShowStatus({});
    }
  }
  result.moved = counts.posted;
  result.duplicates = counts.duplicates;
  result.renumbered = counts.renumbered;
  result.renumberings = counts.renumberings;
  // A stop pressed during the last batch finds the loop at the end of its range, which it reports
  // as Completed; the flag still makes the run count as stopped.
  if (result.end == PostEnd::Completed && StationStopFlag()) result.end = PostEnd::Stopped;

  Counts(db, result.after);
  for (long c : result.after) text += std::to_string(c) + " ";
  if (result.duplicates) text += platform::sys::formatText(" Dup. %d", result.duplicates);
  if (result.renumbered) {
    text += platform::sys::formatText(" Dup. Chg. %d", result.renumbered);
    for (auto& [from, to] : result.renumberings) text += " " + TranNumberText(from) + ">" + TranNumberText(to);
  }
  text += "\"";
  if (result.end == PostEnd::Stopped) {
    text += std::string(" ") + postmsg::Stopped + " ";
    StationStopFlag() = false;
  }
  if (log) log->Write(postmsg::Posted, false, text);
  PostBusyFlag() = false;
  return result;
}

CDeleteResult DeleteTranRange(dao::Database* db, const CPostRange& range, IPostHost& host, ISysLogWriter* log) {
  CDeleteResult result;
  if (PostBusyFlag()) {
    result.end = PostEnd::Busy;
    return result;
  }
  if (!db || !db->isOpen()) {
    StationLangMessage(130, 0);
    result.end = PostEnd::NotOpen;
    return result;
  }
  PostBusyFlag() = true;
  StationStopFlag() = false;
  AppendRange(result.logText, range);
  // With neither date set the keys have no limits, and the records of all four tables are deleted.
  const RangeKeys keys(range);
  for (int n = 0; n < 4 && !StationStopFlag(); ++n) {
    const std::string name = TranTable(n);
    SourceCursor src(*db, name, keys);
    try {
      src.Open();
    } catch (const dao::DaoError& e) {
      // A table that cannot be opened is reported and passed over. TableDone is called here too,
      // so the host's steps keep pace with the tables.
      host.ReportError(e, name);
      host.TableDone();
      continue;
    }
    const PostEnd end = DeleteLoop(*db, src, name, 50, host, result.deleted);
    host.TableDone();
    // Ends the whole delete; batches committed before this, in this table or an earlier one, stay
    // deleted.
    if (end == PostEnd::Failed) {
      result.end = end;
      break;
    }
  }
  if (result.end == PostEnd::Completed && StationStopFlag()) result.end = PostEnd::Stopped;
  StationStopFlag() = false;
  host.ShowStatus({});
  if (log) log->Write(postmsg::Posted, false, result.logText);
  PostBusyFlag() = false;
  return result;
}
