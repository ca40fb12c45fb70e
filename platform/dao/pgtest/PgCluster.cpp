#include "platform/dao/pgtest/PgCluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

#ifndef HALVIK_PG_SHARED_DIR
#define HALVIK_PG_SHARED_DIR ""
#endif

namespace fs = std::filesystem;

namespace pgtest {

namespace {

std::mutex g_mutex;
Cluster* g_cluster = nullptr;
bool g_tried = false;
std::string g_why;

bool isExecutable(const fs::path& p) { return ::access(p.c_str(), X_OK) == 0; }

std::string findBinDir() {
  if (const char* env = std::getenv("HALVIK_PG_BINDIR"); env && *env) {
    if (isExecutable(fs::path(env) / "initdb") && isExecutable(fs::path(env) / "pg_ctl")) return env;
    return {};
  }
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
      if (dir.empty()) continue;
      std::error_code ec;
      fs::path initdb = fs::canonical(fs::path(dir) / "initdb", ec);
      if (!ec && isExecutable(initdb) && isExecutable(initdb.parent_path() / "pg_ctl"))
        return initdb.parent_path().string();
    }
  }
  std::string best;
  int bestVersion = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    int v = std::atoi(e.path().filename().c_str());
    if (v > bestVersion && isExecutable(e.path() / "bin" / "initdb") && isExecutable(e.path() / "bin" / "pg_ctl")) {
      bestVersion = v;
      best = (e.path() / "bin").string();
    }
  }
  return best;
}

std::string randomText(std::size_t n) {
  static const char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device rd;
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kChars[rd() % (sizeof kChars - 1)];
  return s;
}

int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Runs a program (as `runAs` when not empty) with its output to `log`; its exit status.
int run(const std::vector<std::string>& argv, const std::string& runAs, const std::string& log) {
  struct passwd* pw = runAs.empty() ? nullptr : ::getpwnam(runAs.c_str());
  if (!runAs.empty() && !pw) return -1;
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (pw) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) ::_exit(126);
    }
    // Opened as the server's user, which writes to the same files later.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::close(fd);
    }
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string tail(const std::string& file) {
  std::ifstream in(file);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (all.size() > 600) all = "..." + all.substr(all.size() - 600);
  return all;
}

bool chownTo(const std::string& path, const std::string& user) {
  if (user.empty()) return true;
  struct passwd* pw = ::getpwnam(user.c_str());
  return pw && ::chown(path.c_str(), pw->pw_uid, pw->pw_gid) == 0;
}

void atExit() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_cluster) g_cluster->stop();
}

}  // namespace

bool Cluster::start(const std::string& folder, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  binDir_ = findBinDir();
  if (binDir_.empty()) return fail("the PostgreSQL server programs (initdb, pg_ctl) are not on this machine");
  if (::geteuid() == 0) {
    if (!::getpwnam("postgres")) return fail("running as root and there is no \"postgres\" user to run the server");
    runAs_ = "postgres";
  }
  folder_ = folder;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return fail("cannot make " + folder_ + ": " + ec.message());
  ::chmod(folder_.c_str(), 0700);
  if (!chownTo(folder_, runAs_)) return fail("cannot give " + folder_ + " to " + runAs_);
  // The folder's parents must let the server's user through.
  if (!runAs_.empty()) {
    for (fs::path p = fs::path(folder_).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
      struct stat st{};
      if (::stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH)) ::chmod(p.c_str(), st.st_mode | S_IXOTH);
    }
  }
  password_ = randomText(24);
  const std::string data = folder_ + "/data";
  const std::string pwfile = folder_ + "/pw";
  const std::string log = folder_ + "/server.log";
  {
    int fd = ::open(pwfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return fail("cannot write the password file");
    std::string line = password_ + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!ok || !chownTo(pwfile, runAs_)) return fail("cannot write the password file");
  }
  int rc = run({binDir_ + "/initdb", "-D", data, "-U", user_, "-A", "scram-sha-256", "--pwfile=" + pwfile, "-E",
                "UTF8", "--locale=C", "--no-sync"},
               runAs_, log);
  ::unlink(pwfile.c_str());
  if (rc != 0) return fail("initdb failed: " + tail(log));
  std::string tlsWhy;
  if (!makeCertificates(&tlsWhy)) return fail(tlsWhy);
  {
    std::ofstream conf(data + "/postgresql.conf", std::ios::app);
    conf << "\nssl = on\n"
         << "ssl_cert_file = '" << folder_ << "/server.crt'\n"
         << "ssl_key_file = '" << folder_ << "/server.key'\n";
    conf << "\nlisten_addresses = '127.0.0.1,127.0.0.2'\n"
         << "unix_socket_directories = '" << folder_ << "'\n"
         << "password_encryption = 'scram-sha-256'\n"
         << "max_connections = 200\n"
         << "fsync = off\nfull_page_writes = off\n"
         << "log_min_messages = warning\n";
  }
  for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
    port_ = freePort();
    if (!port_) continue;
    rc = run({binDir_ + "/pg_ctl", "-D", data, "-l", log, "-w", "-t", "60", "-o", "-p " + std::to_string(port_),
              "start"},
             runAs_, folder_ + "/pg_ctl.log");
    running_ = rc == 0;
  }
  if (!running_) return fail("the server did not start: " + tail(log) + tail(folder_ + "/pg_ctl.log"));
  ownerPid_ = static_cast<int>(::getpid());
  return true;
}

// The site CA of the tests, the server's certificate it signed for the
// address 127.0.0.1 only (so that a check of the name through 127.0.0.2
// fails), and a second CA that signed nothing of this server.
bool Cluster::makeCertificates(std::string* why) {
  const std::string openssl = "/usr/bin/openssl";
  if (!isExecutable(openssl)) {
    if (why) *why = "openssl is not on this machine (the tests' server needs a certificate)";
    return false;
  }
  const std::string f = folder_ + "/";
  const std::string log = f + "openssl.log";
  {
    std::ofstream ext(f + "server.ext");
    ext << "subjectAltName = IP:127.0.0.1\n";
  }
  chownTo(f + "server.ext", runAs_);
  const std::vector<std::vector<std::string>> steps = {
      {openssl, "req", "-x509", "-new", "-nodes", "-days", "7", "-subj", "/CN=Halvik tests CA", "-keyout",
       f + "ca.key", "-out", f + "ca.pem"},
      {openssl, "req", "-x509", "-new", "-nodes", "-days", "7", "-subj", "/CN=Another CA", "-keyout",
       f + "other-ca.key", "-out", f + "other-ca.pem"},
      {openssl, "req", "-new", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", f + "server.key", "-out",
       f + "server.csr"},
      {openssl, "x509", "-req", "-in", f + "server.csr", "-CA", f + "ca.pem", "-CAkey", f + "ca.key",
       "-CAcreateserial", "-days", "7", "-extfile", f + "server.ext", "-out", f + "server.crt"},
  };
  for (const auto& step : steps) {
    if (run(step, runAs_, log) != 0) {
      if (why) *why = "making the tests' certificates failed: " + tail(log);
      return false;
    }
  }
  ::chmod((f + "server.key").c_str(), 0600);
  return true;
}

std::string Cluster::caFile() const { return folder_ + "/ca.pem"; }
std::string Cluster::otherCaFile() const { return folder_ + "/other-ca.pem"; }

bool Cluster::attach(const std::string& folder) {
  std::ifstream in(folder + "/state");
  if (!in) return false;
  std::string port;
  std::getline(in, port);
  std::getline(in, password_);
  std::getline(in, binDir_);
  std::getline(in, runAs_);
  port_ = std::atoi(port.c_str());
  if (!port_ || password_.empty()) return false;
  folder_ = folder;
  running_ = true;
  shared_ = true;
  std::string error;
  return exec("postgres", "SELECT 1", &error);
}

bool Cluster::stopServer() {
  if (!running_) return true;
  running_ = false;
  return run({binDir_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "fast", "-w", "stop"}, runAs_,
             folder_ + "/pg_ctl.log") == 0;
}

Cluster* Cluster::get(std::string* why) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_tried) {
    g_tried = true;
    auto* c = new Cluster();
    const std::string shared = HALVIK_PG_SHARED_DIR;
    if (!shared.empty() && c->attach(shared)) {
      g_cluster = c;
    } else {
      delete c;
      c = new Cluster();
      char tmpl[] = "/tmp/halvik-pg-XXXXXX";
      if (::mkdtemp(tmpl) && c->start(tmpl, &g_why)) {
        g_cluster = c;
        std::atexit(atExit);
      } else {
        if (!c->folder_.empty()) {
          c->stopServer();
          std::error_code ec;
          fs::remove_all(c->folder_, ec);
        }
        delete c;
      }
    }
  }
  if (!g_cluster && why) *why = g_why;
  return g_cluster;
}

std::string Cluster::conninfo(const std::string& name, const std::string& host) const {
  return "host=" + host + " port=" + std::to_string(port_) + " dbname=" + name + " user=" + user_ +
         " connect_timeout=10";
}

std::string Cluster::locator(const std::string& name, const std::string& host) const {
  return "pgsql:host=" + host + ";port=" + std::to_string(port_) + ";dbname=" + name + ";user=" + user_;
}

bool Cluster::exec(const std::string& name, const std::string& sql, std::string* error) const {
  const std::string info = conninfo(name);
  const char* keys[] = {"dbname", "password", nullptr};
  const char* values[] = {info.c_str(), password_.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  bool ok = PQstatus(conn) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(conn, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && error) *error = PQresultErrorMessage(r);
    PQclear(r);
  } else if (error) {
    *error = PQerrorMessage(conn);
  }
  PQfinish(conn);
  return ok;
}

std::string Cluster::createDatabase() {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++databases_) + "_" + randomText(6);
  }
  for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string error;
  // CREATE DATABASE copies template1, which must not be in use at that moment: try a few times.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (exec("postgres", "CREATE DATABASE \"" + name + "\"", &error)) return name;
    ::usleep(100000);
  }
  throw std::runtime_error("CREATE DATABASE failed: " + error);
}

void Cluster::dropDatabase(const std::string& name) {
  exec("postgres", "DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
}

void Cluster::stop() {
  if (static_cast<int>(::getpid()) != ownerPid_ || shared_) return;  // a forked child, or the run's cluster
  stopServer();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

bool Cluster::startShared(const std::string& folder, std::string* why) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  Cluster c;
  if (!c.start(folder, why)) {
    c.stopServer();
    if (!std::getenv("HALVIK_PG_KEEP")) fs::remove_all(folder, ec);
    return false;
  }
  const std::string state = folder + "/state";
  int fd = ::open(state.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string text = std::to_string(c.port_) + "\n" + c.password_ + "\n" + c.binDir_ + "\n" + c.runAs_ + "\n";
  bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  if (!ok) {
    c.stopServer();
    if (why) *why = "cannot write " + state;
    return false;
  }
  return true;
}

bool Cluster::stopShared(const std::string& folder, std::string* why) {
  Cluster c;
  bool ok = true;
  if (c.attach(folder) || fs::exists(folder + "/data/postmaster.pid")) {
    if (c.binDir_.empty()) c.binDir_ = findBinDir();
    c.running_ = true;
    ok = c.stopServer();
    if (!ok && why) *why = "pg_ctl stop failed: " + tail(folder + "/pg_ctl.log");
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return ok;
}

}  // namespace pgtest
