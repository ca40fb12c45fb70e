#pragma once
// The record loops of posting: TRAN1 to TRAN2, TRAN2 to TRAN3 and TRAN3 to
// TRAN4 (each transaction added to the next table and deleted from its own),
// clearing TRAN4, and deleting a date range from all four tables.
//
// Every loop works in workspace transactions of about 50 records that never
// split a transaction number: the add to the target and the delete from the
// source of a transaction commit together, so a process stopped at any
// moment leaves each transaction in exactly one table. A lock met when a
// batch begins or inside one rolls the batch back, waits outside the
// transaction with messages pumped, and repeats the batch; the tries are
// bounded (31 tries 2000 ms apart for adds, 20 tries 1000 ms apart for
// deletes). Between records the loops test the station's stop flag; after
// each batch they show their count and pump messages.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::dao {
class Database;
class DaoError;
}  // namespace platform::dao
class ISysLogWriter;

// Set while a posting, clearing or range delete runs (one at a time a station).
bool& PostBusyFlag();

// A date range of TIMEOUT: days as stored (0: unset). With `incl` both days
// are part of the range; without it the range lies strictly between them.
struct CPostRange {
  double from = 0;
  double to = 0;
  bool incl = false;
};

// What the loops show and how they wait. The default host shows texts in the
// station's status line, pumps the thread's loop and waits pumping (with a
// manual clock the wait moves the clock on).
class IPostHost {
 public:
  virtual ~IPostHost() = default;
  virtual void ShowStatus(std::string_view text);
  virtual void Pump();
  virtual void Wait(std::uint32_t ms);
  // Shows and logs a database error met on `table`.
  virtual void ReportError(const platform::dao::DaoError& error, std::string_view table);
  // The range delete finished one of the four tables.
  virtual void TableDone() {}
};
IPostHost& DefaultPostHost();

// Where a run's time went (for measurements; seconds, added to).
struct CPostTimes {
  double commits = 0;     // the batches' commits
  double positioning = 0; // opening the source and seeking at each batch
};

struct CPostOptions {
  int table = 0;            // 0-2: post TRAN(table+1) to TRAN(table+2); 3: clear TRAN4
  CPostRange range;
  bool netPauses = false;   // the station works in a network with NETDELAY above 0
  int batchRecords = 50;
  CPostTimes* times = nullptr;
};

enum class PostEnd {
  Completed,
  Stopped,   // the stop flag ended the run
  NoStart,   // no record at or after the start date (nothing logged)
  Failed,    // a database error ended the run (reported)
  NotOpen,   // the database or a table could not be opened (reported)
  Busy,      // another posting operation runs (nothing done)
};

struct CPostResult {
  PostEnd end = PostEnd::Completed;
  long moved = 0;          // records posted (exact duplicates included) or deleted
  int duplicates = 0;      // records found already in the target
  int renumbered = 0;      // records posted under a new number
  std::vector<std::pair<double, double>> renumberings;  // old and new number of each transaction
  std::array<long, 5> before{}, after{};                // TRAN1-TRAN4 and their sum
  std::string logText;     // the text of system log event 212
};

namespace postmsg {
inline constexpr int Posted = 212;  // system log event of a run
inline constexpr const char* NoStartRecord = "No records are found that satisfy the start date";
inline constexpr const char* Stopped = "\"Stopped before completion\"";
}  // namespace postmsg

// Posts or clears one table (options.table) and writes event 212 to `log`
// (when given). Database not open or a table missing: reported, and the
// counts are still logged.
CPostResult PostTranTable(platform::dao::Database* db, const CPostOptions& options, IPostHost& host,
                          ISysLogWriter* log);

struct CDeleteResult {
  PostEnd end = PostEnd::Completed;
  long deleted = 0;
  std::string logText;
};
// Deletes the records of the range from TRAN1-TRAN4 in turn and writes
// event 212 with the range.
CDeleteResult DeleteTranRange(platform::dao::Database* db, const CPostRange& range, IPostHost& host,
                              ISysLogWriter* log);

// The Jet condition of a range on TIMEOUT for the range export, dates month
// first: "[TIMEOUT] >= #01/31/2024 00:00:00#" (with incl) or "[TIMEOUT] >
// #01/31/2024 23:59:59#" for the start, "<= ... 23:59:59#" or "< ...
// 00:00:00#" for the end, joined by " And "; empty without dates.
std::string TranRangeFilter(const CPostRange& range);

// Whether table `name` has an index named TIMEOUT; CreateTimeoutIndex adds
// one (non-unique, ascending, on TIMEOUT).
bool HasTimeoutIndex(platform::dao::Database& db, std::string_view name);
void CreateTimeoutIndex(platform::dao::Database& db, std::string_view name);
