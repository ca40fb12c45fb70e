#pragma once
// A PostgreSQL server of the tests' own: a cluster made by initdb in a
// temporary folder and started by pg_ctl on a free port, listening on
// 127.0.0.1 and 127.0.0.2 (two "machines" of one host), every TCP login by
// scram-sha-256 with a password made at random, TLS offered with a
// certificate for 127.0.0.1 signed by a CA of the tests' own (caFile()).
//
// Under CTest one cluster serves the whole run: the test "pgcluster_start"
// (pgtestctl start) makes it in the build tree's folder "pgcluster" and
// "pgcluster_stop" stops it and removes the folder; the tests that need it
// are marked with the fixture "pgcluster" (PGCLUSTER of halvik_library) and
// find it through the folder's state file. A test program run by hand, with
// no cluster running there, starts one of its own at its first use and stops
// it (the folder removed) when it ends.
//
// When the process runs as root, the cluster belongs to the system's
// "postgres" user (the server refuses to run as root). The server's
// programs are looked for in $HALVIK_PG_BINDIR, then beside initdb on PATH,
// then in the newest /usr/lib/postgresql/N/bin.
//
// Tests call pgtest::Cluster::get(&why) and skip with `why` when it gives
// nullptr (no server programs on this machine, or the server did not start).

#include <string>

namespace pgtest {

class Cluster {
 public:
  // The process's cluster, started on first use; nullptr (and `why`) when
  // it cannot be had. Thread-safe.
  static Cluster* get(std::string* why = nullptr);

  int port() const { return port_; }
  const std::string& user() const { return user_; }          // a superuser role
  const std::string& password() const { return password_; }  // the role's; never log it
  const std::string& binDir() const { return binDir_; }
  const std::string& folder() const { return folder_; }      // the cluster's temporary folder

  // A new empty database (a fresh name each call); its name.
  std::string createDatabase();
  void dropDatabase(const std::string& name);
  // The "pgsql:" locator of database `name` through `host` (127.0.0.1 or 127.0.0.2).
  std::string locator(const std::string& name, const std::string& host = "127.0.0.1") const;
  // A libpq connection text for database `name` without the password
  // (pass password() as the "password" keyword of PQconnectdbParams).
  std::string conninfo(const std::string& name, const std::string& host = "127.0.0.1") const;

  // The CA that signed the server's certificate (made for the name
  // 127.0.0.1 only), and one that did not.
  std::string caFile() const;
  std::string otherCaFile() const;

  // Runs one statement as the superuser on database `name` ("postgres" for
  // the server's own); false (and `error`) when it failed.
  bool exec(const std::string& name, const std::string& sql, std::string* error = nullptr) const;

  // Stops the server and removes the folder (a shared cluster is left to
  // pgcluster_stop); get() then starts no other.
  void stop();

  // For pgtestctl: makes and starts the shared cluster in `folder`, or stops
  // it; false (and `why`) on failure.
  static bool startShared(const std::string& folder, std::string* why);
  static bool stopShared(const std::string& folder, std::string* why);

 private:
  Cluster() = default;
  bool start(const std::string& folder, std::string* why);
  bool makeCertificates(std::string* why);
  bool attach(const std::string& folder);
  bool stopServer();

  int port_ = 0;
  int ownerPid_ = 0;
  std::string user_ = "halvik";
  std::string password_;
  std::string binDir_;
  std::string folder_;
  std::string runAs_;  // the system user the server runs as ("" this process's)
  bool running_ = false;
  bool shared_ = false;  // the run's cluster: left running at exit
  int databases_ = 0;
};

}  // namespace pgtest
