/*
 * Gives the tools' tests their files: a folder that cleans up after itself, builders for tables
 * and rows, a row count and a process that keeps a file open. The builders work through the
 * database layer itself. MakeRowsDb, RowCount and Holder share kPassword, so a file made by the
 * first can be opened by the other two without naming a password. Holder's constructor returns
 * after its child has opened the file or has ended.
 */
#pragma once
// Small databases of the tools' tests: a fresh folder, files made through
// the database layer, and a second process that holds a file open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace toolstest {

namespace dao = platform::dao;
namespace fs = std::filesystem;

inline constexpr const char* kPassword = "QJTR526";

struct Folder {
  fs::path root;
  explicit Folder(const std::string& name) {
    // The clock's tick count in the name keeps two runs with the same name out of each other's
    // files.
    root = fs::path(HALVIK_TEST_DIR) /
           ("setuptools-" + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root);
  }
  ~Folder() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string operator/(const std::string& file) const { return (root / file).string(); }
};

inline dao::FieldDef Field(const std::string& name, dao::FieldType type, int size = 0) {
  dao::FieldDef f;
  f.name = name;
  f.type = type;
  f.size = size;
  return f;
}

inline void AddTable(dao::Database& db, const std::string& name, std::vector<dao::FieldDef> fields) {
  dao::TableDef t;
  t.name = name;
  t.fields = std::move(fields);
  db.createTable(t);
}

// A row of a field-definition table.
inline void AddDefinition(dao::Database& db, const std::string& table, int key, const std::string& id, int type,
                          int flags, const std::string& prompt, int length) {
  auto rs = db.openRecordset(table);
  rs->addNew();
  rs->setValue("KY", key);
  rs->setValue("ID", id);
  rs->setValue("TYP", type);
  rs->setValue("FLG", flags);
  rs->setValue("PR", prompt);
  rs->setValue("LN", length);
  rs->update();
}

inline void AddDefinitionTable(dao::Database& db, const std::string& name) {
  AddTable(db, name,
           {Field("KY", dao::FieldType::Long), Field("ID", dao::FieldType::Text, 255),
            Field("TYP", dao::FieldType::Byte), Field("FLG", dao::FieldType::Byte),
            Field("PR", dao::FieldType::Text, 255), Field("LN", dao::FieldType::Byte)});
}

// A database of one table T with `rows` rows.
inline void MakeRowsDb(const std::string& path, int rows) {
  dao::Database db;
  db.create(path, kPassword);
  AddTable(db, "T", {Field("ID", dao::FieldType::Long), Field("NAME", dao::FieldType::Text, 40)});
  // The rows are written in one transaction, which is committed after the recordset is closed.
  db.workspace().beginTrans();
  auto rs = db.openRecordset("T");
  for (int i = 0; i < rows; ++i) {
    rs->addNew();
    rs->setValue("ID", i);
    rs->setValue("NAME", "row " + std::to_string(i));
    rs->update();
  }
  rs->close();
  db.workspace().commitTrans();
  db.close();
}

// Opens the database anew and lets it go on return, so a count does not leave the file in use for
// the next tool. A failed open throws and fails the test.
inline std::int64_t RowCount(const std::string& path, const std::string& password = kPassword) {
  dao::Database db;
  dao::OpenOptions o;
  o.password = password;
  db.open(path, o);
  return db.openRecordset("T")->recordCount();
}

// A child process holding the file open (shared) until it is ended.
class Holder {
 public:
  explicit Holder(const std::string& path) {
    int ready[2];
    // Without a pipe no child is started and pid_ keeps its -1, which the destructor skips.
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      dao::Database db;
      dao::OpenOptions o;
      o.password = kPassword;
      // Opened after the fork, so the open file belongs to another process, which is what the
      // tools have to notice.
      db.open(path, o);
      (void)!write(ready[1], "x", 1);
      // The child must not return into the test code it was copied from; it sleeps here until the
      // destructor kills it.
      for (;;) pause();
    }
    // With the parent's write end closed, the read below ends even if the child dies before it
    // writes its byte; otherwise it would wait for good.
    close(ready[1]);
    char c;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
  }
  ~Holder() {
    // The test also guards kill(): a pid of -1 would address every process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Waiting makes sure that the child is gone, and its hold on the file with it, before the
      // test goes on.
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace toolstest
