#pragma once
// The site queues of a test's station: transactions and outbox rows put in,
// what the tables hold read back, and the loop pumped in real time.
#include <chrono>
#include <functional>
#include <thread>

#include "common/records/TblData.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Clock.h"
#include "update/tests/UpdateTestSupport.h"

namespace updtest {

class SiteQueueTest : public UpdateTest {
 protected:
  platform::dao::Database& Db() { return main->Database(); }
  // Pumps (in real time) until `done` or `ms`.
  void PumpUntil(const std::function<bool()>& done, std::uint32_t ms = 5000) {
    const std::uint32_t start = platform::sys::tickCount();
    while (!done() && platform::sys::tickCount() - start < ms) {
      loop->pumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Empty(const char* table) { Db().deleteRows(table, ""); }
  void AddTransaction(const char* table, double number, const std::string& station, const std::string& remark) {
    CTblData tran(&Db(), table);
    tran.Init(30);
    tran.ClearAll(1);
    tran.SetDblNew("TRANNUM", number);
    tran.SetStrNew("STATION", station);
    tran.SetStrNew("TRL2DESC", remark);
    std::string change;
    ASSERT_TRUE(tran.AddNew(nullptr, change, true));
  }
  void Queue(double number, std::uint32_t sendTo) {
    CTblData row(&Db(), "TRANSND");
    row.Init(77);
    row.ClearAll(1);
    row.SetDblNew("TRANNUM", number);
    row.SetLongNew("SNDTO", static_cast<std::int32_t>(sendTo));
    std::string change;
    ASSERT_TRUE(row.AddNew(nullptr, change, true));
  }
  void QueueChange(int event, const std::string& description, std::uint32_t sendTo) {
    CTblData row(&Db(), "SLSND");
    row.Init(78);
    row.ClearAll(1);
    row.SetLongNew("EVENT", event);
    row.SetStrNew("DESC", description);
    row.SetLongNew("SNDTO", static_cast<std::int32_t>(sendTo));
    std::string change;
    ASSERT_TRUE(row.AddNew(nullptr, change, true));
  }
  // "TRANNUM:SNDTO " of every TRANSND row.
  std::string TranQueue() {
    std::string out;
    auto rs = Db().openRecordset("SELECT * FROM [TRANSND] ORDER BY [TRANNUM]", platform::dao::RecordsetType::Snapshot);
    for (; !rs->isEOF(); rs->moveNext())
      out += std::to_string(static_cast<int>(rs->value("TRANNUM").asDouble())) + ":" +
             std::to_string(rs->value("SNDTO").asInt()) + " ";
    return out;
  }
  long Count(const std::string& sql) {
    auto rs = Db().openRecordset(sql, platform::dao::RecordsetType::Snapshot);
    long n = 0;
    for (; !rs->isEOF(); rs->moveNext()) ++n;
    return n;
  }
  // One send run of the window, to its end.
  void SendRun() {
    main->post(platform::win::WM_COMMAND, updcmd::SendToSites);
    loop->pumpMessages();
    PumpUntil([&] { return !main->SiteSending(); });
  }
  // Sets the station masks of the settings row (read when a window starts).
  void SetSendMasks(std::int32_t transactions, std::int32_t changes) {
    Exec([&](platform::dao::Database& db) {
      auto rs = db.openRecordset("CFG", platform::dao::RecordsetType::Dynaset);
      rs->edit();
      rs->setValue("TRANSND", platform::dao::Value(transactions));
      rs->setValue("SLSND", platform::dao::Value(changes));
      rs->update();
    });
  }
};

}  // namespace updtest
