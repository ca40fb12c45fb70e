#pragma once
// CSysLog: the station's system log writer. Every auditable event is a row
// of table SYSLOG (75): DESC the event text, WKSTN the workstation, EVENT
// the id of the event's wording (a language text of type 3), NTEP whether a
// legal-for-trade field changed, CHKCODE the text "CHKCODE", TIME now.
//
// Deletions, edits and additions (events 213, 217, 218) are also queued in
// the outbox SLSND (78) for the other stations: TIME, EVENT, DESC and SNDTO,
// the mask of stations still to receive the row (the setting SLSND). The
// outbox record exists only when that mask is not 0 (SendLog). After a
// queued row the update program is told, unless the setting MM is set.
//
// Write adds the rows in saves of their own. WriteTran adds them through the
// recordsets OpenSets opened, inside the caller's transaction, so that a
// record save and its log and outbox rows commit or roll back together; the
// notice to the update program then waits for CloseSets, after the caller's
// commit.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "common/values/DateTime.h"
#include "common/core/Station.h"

namespace platform::dao {
class Database;
}

class CTblData;
class CIdRecordset;

// Event numbers of the outbox besides those of Station.h.
namespace sysevent {
inline constexpr int RecordsDeleted = 213;
}

class CSysLog : public ISysLogWriter {
 public:
  // The notice to the update program that there is queued data to send.
  using UpdateNotifier = std::function<void()>;

  // Builds the SYSLOG record (Init(75)) on the database (not owned).
  CSysLog(platform::dao::Database* pDatabase, std::uint8_t byWorkstation);
  ~CSysLog() override;
  CSysLog(const CSysLog&) = delete;
  CSysLog& operator=(const CSysLog&) = delete;

  // Builds the outbox record (Init(78)) when the setting SLSND is not 0.
  void SendLog();
  bool HasOutbox() const { return m_pSlSnd != nullptr; }

  // The outbox switch: on at construction; off while the maintenance window
  // deletes records with their transactions.
  void SetOutboxOn(bool bOn) { m_bOutboxOn = bOn; }
  bool IsOutboxOn() const { return m_bOutboxOn; }

  // Where the notice to the update program goes (none: no notice).
  void SetUpdateNotifier(UpdateNotifier notifier) { m_notify = std::move(notifier); }

  // One log row (and its outbox row) in saves of their own. A row the writer
  // cannot save is reported without a further log row.
  void Write(int event, bool ntep, std::string_view text) override;
  // Opens the SYSLOG recordset (and the SLSND one when the outbox record
  // exists) for adding; false when they were open already.
  bool OpenSets() override;
  // One log row (and its outbox row) through the open recordsets, inside the
  // caller's transaction. Database errors go to the caller, whose save then
  // rolls back. Without open recordsets they are opened for this row.
  void WriteTran(int event, bool ntep, std::string_view text) override;
  // Closes both recordsets; then the notice of rows queued by WriteTran.
  void CloseSets() override;

 private:
  bool Queued(int event) const;
  void FillLog(int event, bool ntep, std::string_view text);
  void FillOutbox(int event, std::string_view text);
  void Notify();

  platform::dao::Database* m_pDatabase;
  std::unique_ptr<CTblData> m_pLog;
  std::uint8_t m_byWorkstation;
  std::unique_ptr<CIdRecordset> m_pLogSet;
  std::unique_ptr<CTblData> m_pSlSnd;
  std::unique_ptr<CIdRecordset> m_pSlSndSet;
  bool m_bOutboxOn = true;
  UpdateNotifier m_notify;
  bool m_bWriting = false;       // a row of Write is being saved
  bool m_bNoticePending = false; // WriteTran queued a row since OpenSets
  CDateTime m_now;               // the instant of the row being written
};
