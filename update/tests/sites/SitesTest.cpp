// Two sites on loopback as two update programs: everything each site did
// reaches the other once, through a clean line, through a line that is cut,
// loses a reply or holds one back, and through programs killed at random
// moments. HALVIK_SITES_TRANS and HALVIK_SITES_CHANGES (300 and 100 here;
// 2000 and 500 as the README's run), HALVIK_SITES_KILL_TRANS,
// HALVIK_SITES_KILL_CHANGES and HALVIK_SITES_KILLS (6 here, 50 as the
// README's run) size them.
#include <random>

#include "update/tests/sites/SiteRun.h"

namespace {

using sitetest::EnvInt;
using sitetest::TwoSites;
using namespace std::chrono_literals;

TEST_F(TwoSites, EverythingEachSiteDidArrivesOnceAtTheOther) {
  const int trans = EnvInt("HALVIK_SITES_TRANS", 300), changes = EnvInt("HALVIK_SITES_CHANGES", 100);
  // The vehicles and materials first, then the work on them while the
  // programs run.
  ASSERT_NO_FATAL_FAILURE(StartWithRecords());
  for (auto& s : site) {
    Work(s, trans, changes, 1);
    Send(s);
  }
  ASSERT_TRUE(Exchange(300s)) << "queues left: " << Queued(site[0]) << " " << Queued(site[1]);
  for (auto& s : site) Stop(s, false);
  ExpectInStep(2u * static_cast<std::size_t>(trans));
}

TEST_F(TwoSites, NothingIsLostOrDoubledByBrokenLinesAndKills) {
  const int trans = EnvInt("HALVIK_SITES_KILL_TRANS", 100), changes = EnvInt("HALVIK_SITES_KILL_CHANGES", 20);
  const int kills = EnvInt("HALVIK_SITES_KILLS", 6);
  ASSERT_NO_FATAL_FAILURE(StartWithRecords());
  for (auto& s : site) {
    Stop(s, false);
    Work(s, trans, changes, 1);
  }
  std::size_t expected = 2u * static_cast<std::size_t>(trans);
  const std::set<std::string> queued[2] = {QueuedTransactions(site[0]), QueuedTransactions(site[1])};
  // A queue row leaves only after the other site has the transaction: read
  // the queue first, then the other site's tables.
  auto expectNoRowGoneBeforeItsOk = [&] {
    for (int n : {0, 1}) {
      const auto left = QueuedTransactions(site[n]);
      const auto there = Transactions(site[1 - n]);
      for (const std::string& key : queued[n])
        if (!left.count(key)) {
          EXPECT_EQ(there.count(key), 1u) << "site " << n + 1 << " let " << key << " go";
        }
    }
  };
  for (auto& s : site) Start(s);

  // The line: cut after a few rows, a reply lost, a reply held past the
  // sender's wait, each way.
  const siterelay::Faults faults[] = {{3, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 4, 2500}, {17, 0, 0, 0}};
  int round = 2;
  for (const siterelay::Faults& f : faults) {
    for (auto& s : site) Work(s, 15, 3, round++);  // rows for the faults to meet
    expected += 30;
    for (auto& r : relay) r->setNextFaults(f);
    const std::size_t before[2] = {relay[0]->traffic().size(), relay[1]->traffic().size()};
    Send(site[0]);
    Send(site[1]);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until &&
           (relay[0]->traffic().size() == before[0] || relay[1]->traffic().size() == before[1] ||
            relay[0]->openConnections() + relay[1]->openConnections() > 0))
      loop->waitPumping(20);
    expectNoRowGoneBeforeItsOk();
  }
  int cuts = 0;
  std::string seen;
  for (auto& r : relay) {
    for (const auto& t : r->traffic()) {
      cuts += t.cut;
      seen += std::to_string(t.rows) + (t.cut ? "cut " : " ");
    }
    seen += "| ";
  }
  EXPECT_GE(cuts, 2) << "rows of each connection: " << seen;

  // Kills at random moments of the exchange, either side.
  std::mt19937 random(EnvInt("HALVIK_SITES_SEED", 36));
  for (int k = 0; k < kills; ++k) {
    sitetest::Site& victim = site[random() % 2];
    if (k % 2 == 0) {
      Work(site[random() % 2], 20, 5, 100 + k);  // more work meanwhile
      expected += 20;
    }
    Send(site[0]);
    Send(site[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(random() % 1200);
    while (std::chrono::steady_clock::now() < until) loop->waitPumping(5);
    Stop(victim, true);
    expectNoRowGoneBeforeItsOk();
    Start(victim);
  }
  ASSERT_TRUE(Exchange(240s)) << "queues left: " << Queued(site[0]) << " " << Queued(site[1]);
  for (auto& s : site) Stop(s, false);
  expectNoRowGoneBeforeItsOk();
  ExpectInStep(expected);
}

}  // namespace
