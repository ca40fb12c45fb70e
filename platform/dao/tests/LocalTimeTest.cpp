// Date() and Now() in a condition are the station's local day and time on
// both engines, whatever zone the server keeps (the tests' server keeps the
// zone of the machine it was started on).
#include <stdlib.h>
#include <time.h>

#include "DaoFixture.h"

using namespace daotest;

namespace {

// Restores TZ at the end of a case.
class ZoneGuard {
 public:
  ZoneGuard() {
    if (const char* tz = getenv("TZ")) saved_ = tz, had_ = true;
  }
  ~ZoneGuard() {
    if (had_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace

using LocalTime = EngineTest;
DAO_BOTH_ENGINES(LocalTime);

TEST_P(LocalTime, DateAndNowAreTheStationsLocalDay) {
  ZoneGuard guard;
  // At any moment one of these zones (UTC+14, UTC-11) is on another day than UTC.
  for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    db.create(path, pw(kPassword));
    TableDef t;
    t.name = "SEEN";
    t.fields = {{"ID", FieldType::Long}, {"WHEN", FieldType::Date}};
    db.createTable(t);
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const double today = oleDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    {
      auto rs = db.openRecordset("SEEN");
      const double days[] = {today - 1, today, today + 1};
      for (int i = 0; i < 3; ++i) {
        rs->addNew();
        rs->setValue("ID", i);
        rs->setValue("WHEN", days[i]);
        rs->update();
      }
    }
    auto on = db.openRecordset("SEEN", RecordsetType::Dynaset, where("[WHEN] = Date()"));
    ASSERT_FALSE(on->isEOF());
    EXPECT_EQ(on->value("ID").asInt(), 1);
    on->moveNext();
    EXPECT_TRUE(on->isEOF());
    // Now() lies within today, local time.
    auto within = db.openRecordset("SEEN", RecordsetType::Dynaset, where("[WHEN] <= Now() And Now() < [WHEN] + 1"));
    ASSERT_FALSE(within->isEOF());
    EXPECT_EQ(within->value("ID").asInt(), 1);
    on.reset();
    within.reset();
    db.close();
    if (cluster) {
      cluster->dropDatabase(dbName);
      dbName = cluster->createDatabase();
      path = cluster->locator(dbName);
    } else {
      std::filesystem::remove(path);
    }
  }
}
