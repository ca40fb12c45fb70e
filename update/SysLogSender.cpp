/*
 * Works the SLSND outbox through a list of entries held in memory. SelectUnsent appends the rows
 * that are due, Add also takes acknowledgements, and MarkSent stamps the rows of the same list, so
 * Clear must not come between a selection and its marking. A database error is reported and ends
 * the step without reaching the caller.
 */
#include "update/SysLogSender.h"

#include "common/core/Station.h"
#include "common/values/DateTime.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Format.h"

namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr const char* kOutbox = "SLSND";

double NowOr(double now) { return now != 0 ? now : CDateTime::GetCurrentTime().GetValue(); }

}  // namespace

void CSysLogSender::Add(int a, int b, std::string text) { m_entries.push_back(OutboxEntry{a, b, std::move(text)}); }

void CSysLogSender::SelectUnsent(double now) {
  // OLE dates count days, so 1.0 / 24.0 is one hour: a row stamped 10:30 is due again after 11:30.
  const CDateTime cutOff(NowOr(now) - 1.0 / 24.0);
  try {
    auto rs = m_db.openRecordset(kOutbox, dao::RecordsetType::Dynaset);
    rs->setFilter(formatText("[SENT] = False Or [TIMESNT] < #%s#", cutOff.Format("%m/%d/%Y %H:%M:%S")));
    rs->setSort("[ID]");
    rs->requery();
    for (; !rs->isEOF(); rs->moveNext())
      Add(static_cast<int>(rs->value("ID").asInt()), static_cast<int>(rs->value("EVENT").asInt()),
          rs->value("DESC").asText());
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, kOutbox, false);
  }
}

void CSysLogSender::MarkSent(double now) {
  const double sent = NowOr(now);
  try {
    auto rs = m_db.openRecordset(kOutbox, dao::RecordsetType::Dynaset);
    for (const OutboxEntry& entry : m_entries) {
      // The a of an acknowledgement is the other site's ID and could match an unrelated row here.
      if (entry.b == kAcknowledgement) continue;
      if (!rs->findFirst(formatText("[ID] = %d", entry.a))) continue;
      rs->edit();
      rs->setValue("SENT", dao::Value(true));
      rs->setValue("TIMESNT", dao::Value(sent));
      rs->update();
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, kOutbox, false);
  }
}

void CSysLogSender::DeleteRow(int id) {
  try {
    auto rs = m_db.openRecordset(kOutbox, dao::RecordsetType::Dynaset);
    if (rs->findFirst(formatText("[ID] = %d", id))) rs->deleteRow();
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, kOutbox, false);
  }
}
