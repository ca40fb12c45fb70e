// The site line between two update programs on loopback, both with their
// databases: site 1 sends `rows` queued transactions (100,000 by default) to
// site 2's server, row by row, each stored and committed there before its
// "OK". Against it, the same bytes in the same lock-step between two raw
// sockets without a database: a client sends each row and waits for the
// reply, a server answers "OK" to each row. Both go through the same relay,
// which keeps the bytes of the first run for the second. Prints rows/s and
// the ratio.
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/TranFill.h"
#include "data/StationData.h"
#include "platform/comm/BlockingSocket.h"
#include "platform/comm/TcpSocket.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/ipc/Process.h"
#include "platform/sys/DefaultPassword.h"
#include "platform/win/Desktop.h"
#include "platform/win/Loop.h"
#include "tools/siterelay/SiteRelay.h"
#include "update/UpdMainWindow.h"

namespace fs = std::filesystem;
namespace dao = platform::dao;
namespace win = platform::win;
namespace comm = platform::comm;
using namespace std::chrono_literals;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::uint16_t FreePort() {
  comm::TcpListener probe;
  probe.listen("127.0.0.1", 0);
  return probe.port();
}

struct Site {
  fs::path root, db;
  std::uint16_t port = 0;
  platform::ipc::ChildProcess process;
};

void MakeSite(Site& s, const fs::path& root, const std::string& base) {
  s.root = root;
  const fs::path data = root / "app" / "Dovrenna Scale Mfg" / "bin";
  fs::create_directories(data);
  fs::create_directories(root / "config");
  s.db = data / "QETDATA.MDB";
  fs::copy_file(base, s.db);
  s.port = FreePort();
}

long Queued(const Site& s) {
  dao::Database db;
  dao::OpenOptions o;
  o.password = platform::sys::defaultDatabasePassword();
  o.lockTimeout = 5000ms;
  db.open(s.db.string(), o);
  return static_cast<long>(db.openRecordset("TRANSND", dao::RecordsetType::Snapshot)->recordCount());
}

bool Start(Site& s, const fs::path& runtime, const std::vector<std::string>& items) {
  ::setenv("HALVIK_APPDATA_DIR", (s.root / "app").c_str(), 1);
  ::setenv("HALVIK_CONFIG_DIR", (s.root / "config").c_str(), 1);
  ::setenv("HALVIK_RUNTIME_DIR", runtime.c_str(), 1);
  std::vector<std::string> args = {"--display=headless", "N"};
  args.insert(args.end(), items.begin(), items.end());
  std::error_code ec;
  s.process = platform::ipc::ChildProcess::start(std::string(HALVIK_BIN_DIR) + "/Update", args, "", ec);
  return s.process.started();
}

std::optional<win::DesktopWindow> WindowOf(win::Desktop& desktop, const Site& s) {
  for (const auto& w : desktop.windows())
    if (w.pid == s.process.pid() && w.title.ends_with("Update Program")) return w;
  return std::nullopt;
}

// The raw pair: a server answering "OK" to each row, a client sending the
// recorded bytes row by row and waiting for each reply.
double RawLockStep(win::Loop& loop, const std::string& bytes, int& rows) {
  comm::BlockingListener listener;
  listener.listen("127.0.0.1", 0);
  siterelay::CSiteRelay relay(0, listener.port());
  relay.setRecording(false);
  std::thread server([&] {
    auto conn = listener.accept(10000);
    if (!conn) return;
    siterelay::RowCounter counter;
    char buffer[65536];
    for (long n; (n = conn->receive(buffer, sizeof buffer, 10000)) > 0;)
      for (int r = counter.feed(buffer, static_cast<std::size_t>(n)); r > 0; --r) conn->sendAll("OK", 3, 10000);
  });
  // The rows' ends in the bytes.
  std::vector<std::size_t> ends;
  siterelay::RowCounter counter;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (counter.feed(bytes.data() + i, 1) > 0) ends.push_back(i + 1);
  rows = static_cast<int>(ends.size());
  double seconds = 0;
  std::atomic<bool> done{false};
  std::thread client([&] {
    comm::BlockingSocket socket;
    if (socket.connect("127.0.0.1", relay.port(), "", 10000) != 0) {
      done = true;
      return;
    }
    const auto t = std::chrono::steady_clock::now();
    std::size_t from = 0;
    for (std::size_t end : ends) {
      socket.sendAll(bytes.data() + from, end - from, 10000);
      from = end;
      for (char c = 1; c != '\0';)
        if (socket.receive(&c, 1, 10000) <= 0) break;
    }
    seconds = Seconds(t);
    socket.close();
    done = true;
  });
  while (!done) loop.waitPumping(5);
  for (int i = 0; i < 100 && relay.openConnections() > 0; ++i) loop.waitPumping(5);
  client.join();
  listener.close();
  server.join();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const fs::path folder = fs::temp_directory_path() / "halvik-bench-site";
  fs::remove_all(folder);
  fs::create_directories(folder / "run");
  fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::string password = platform::sys::defaultDatabasePassword();
  const std::string base = (folder / "BASE.MDB").string(), sender = (folder / "SENDER.MDB").string();
  stationdata::buildDatabase(HALVIK_DATA_DIR, base, password);
  fs::copy_file(base, sender);
  bench::FillTran1(sender, password, rows);
  {
    dao::Database db;
    dao::OpenOptions o;
    o.password = password;
    db.open(sender, o);
    db.workspace().beginTrans();
    auto rs = db.openRecordset("TRANSND", dao::RecordsetType::Table);
    for (int i = 1; i <= rows; ++i) {
      rs->addNew();
      rs->setValue("TRANNUM", double(i));
      rs->setValue("MULTIPLE", 0);
      rs->setValue("STATION", "S1");
      rs->setValue("SNDTO", 2);
      rs->update();
    }
    rs.reset();
    db.workspace().commitTrans();
  }
  Site one, two;
  MakeSite(one, folder / "site1", sender);
  MakeSite(two, folder / "site2", base);
  ::setenv("HALVIK_RUNTIME_DIR", (folder / "run").c_str(), 1);
  win::Loop loop;
  win::Desktop desktop(loop);
  siterelay::CSiteRelay relay(0, two.port);
  if (!Start(two, folder / "run", {"G:" + std::to_string(two.port)}) ||
      !Start(one, folder / "run", {"W:*127.0.0.1:" + std::to_string(relay.port()) + ",,1,2"})) {
    std::fprintf(stderr, "the update programs did not start\n");
    return 1;
  }
  std::optional<win::DesktopWindow> w;
  for (int i = 0; i < 400 && !(w = WindowOf(desktop, one)); ++i) loop.waitPumping(25);
  for (int i = 0; i < 400 && !WindowOf(desktop, two); ++i) loop.waitPumping(25);
  if (!w) return 1;
  // Site 2's server takes connections once its items have run.
  for (int i = 0; i < 200; ++i) {
    comm::BlockingSocket probe;
    if (probe.connect("127.0.0.1", two.port, "", 1000) == 0) break;
    loop.waitPumping(25);
  }
  loop.waitPumping(500);
  const auto t = std::chrono::steady_clock::now();
  desktop.post(*w, win::WM_COMMAND, updcmd::SendToSites);
  while ((relay.traffic().empty() || relay.openConnections() > 0) && Seconds(t) < 3600) loop.waitPumping(5);
  const double site = Seconds(t);
  const long left = Queued(one);
  for (Site* s : {&one, &two}) {
    s->process.terminate();
    if (!s->process.wait(30s)) s->process.killNow();
  }
  const siterelay::Traffic traffic = relay.traffic().front();
  int rawRows = 0;
  const double raw = RawLockStep(loop, traffic.sent, rawRows);
  std::printf("%d transactions over the site line (%zu bytes, %d rows answered, %ld left in the queue)\n", rows,
              traffic.sent.size(), traffic.replyCount, left);
  std::printf("site line, both databases  %9.3f s  %9.0f rows/s\n", site, traffic.replyCount / site);
  std::printf("raw sockets, same bytes    %9.3f s  %9.0f rows/s\n", raw, rawRows / raw);
  std::printf("ratio %.1f (goal 10)\n", site / raw);
  fs::remove_all(folder);
  return left == 0 ? 0 : 1;
}
