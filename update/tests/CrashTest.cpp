// The daily posting P:4 as the weighing program starts it, killed with
// SIGKILL at random moments and then run to its end: every transaction is
// in exactly one table, whole. HALVIK_UPDATE_KILLS (5 here; 200 as the
// README's long run) and HALVIK_UPDATE_CRASH_ROWS set the size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "common/values/DateTime.h"
#include "platform/dao/Recordset.h"
#include "platform/ipc/Process.h"
#include "update/tests/UpdateTestSupport.h"

namespace {

using namespace std::chrono_literals;
namespace dao = platform::dao;
using updtest::UpdateTest;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : fallback;
}

TEST_F(UpdateTest, TheDailyPostingSurvivesKills) {
  folder = std::make_unique<stationtest::StationFolder>("update-crash", "bin", 1);
  const int rows = EnvInt("HALVIK_UPDATE_CRASH_ROWS", 3000), kills = EnvInt("HALVIK_UPDATE_KILLS", 5);
  // Two years back: each of the three runs of P:4 moves every row one table on.
  const double old = CDateTime(CDateTime::GetCurrentTime().GetYear() - 2, 3, 1, 8, 0, 0).GetValue();
  Exec([&](dao::Database& db) {
    db.workspace().beginTrans();
    auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Table);
    for (int i = 1; i <= rows; ++i) {
      // Every fifth number has two rows (a multi-record transaction).
      for (int m = 0; m < (i % 5 == 0 ? 2 : 1); ++m) {
        rs->addNew();
        rs->setValue("TRANNUM", double(i));
        rs->setValue("MULTIPLE", m);
        rs->setValue("TIMEOUT", old + i / 5000.0);
        rs->setValue("STATION", 1);
        rs->setValue("GROSSWT", 1000.0 + i);
        rs->update();
      }
    }
    rs.reset();
    db.workspace().commitTrans();
  });
  const auto run = [&](int killAfterMs) {
    std::error_code ec;
    auto child = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/Update",
                                                    {"--display=headless", "/N", "/P:4", "/Q"}, "", ec);
    ASSERT_TRUE(child.started()) << ec.message();
    if (killAfterMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
      child.killNow();
    }
    const auto status = child.wait(120s);
    if (!status) child.killNow();
    ASSERT_TRUE(status);
  };
  std::mt19937 random(12345);
  for (int k = 0; k < kills; ++k) run(static_cast<int>(random() % 1500));
  run(-1);

  std::map<std::string, int> seen;
  Exec([&](dao::Database& db) {
    for (const char* table : {"TRAN1", "TRAN2", "TRAN3", "TRAN4"})
      for (auto rs = db.openRecordset(table, dao::RecordsetType::Snapshot); !rs->isEOF(); rs->moveNext())
        seen[rs->value("TRANNUM").asText() + "/" + rs->value("MULTIPLE").asText() + "/" + rs->value("GROSSWT").asText()] +=
            table == std::string("TRAN4") ? 1 : 100;
  });
  int expected = 0;
  for (int i = 1; i <= rows; ++i)
    for (int m = 0; m < (i % 5 == 0 ? 2 : 1); ++m, ++expected) {
      const std::string key = std::to_string(i) + "/" + std::to_string(m) + "/" + std::to_string(1000 + i);
      EXPECT_EQ(seen[key], 1) << key;  // once, and in TRAN4
    }
  EXPECT_EQ(static_cast<int>(seen.size()), expected);
}

}  // namespace
