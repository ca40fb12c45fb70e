#pragma once
// Maintenance of the station database file: compaction, repair and the
// password change, shared by the configuration program and the update
// program, and the field lookup of the database tools.
//
// Compaction and repair need the file to themselves: they open it
// exclusively and are refused, with nothing changed, while any other program
// has it open. The rebuilt copy S+"Z.MDB" keeps the password; the file as it
// was is kept as S+"B.MDB"; then one rename puts the copy in the file's
// place, so at every moment the database's name holds a whole database with
// its password. S is the path without its extension; a name without one is
// refused. Only the Z and B names are ever deleted.
//
// On a server database ("pgsql:..."), which has no file to copy, compaction
// and repair are the server's own (VACUUM and REINDEX of the database's
// tables, with no Z or B copy), and the password change is refused: the
// password is the server role's, changed on the server.
#include <functional>
#include <string>
#include <string_view>

#include "platform/dao/Recordset.h"

namespace platform::dao {
class Database;
}

enum class DbToolStatus {
  Done,
  InUse,        // another program has the file open: nothing changed
  NoExtension,  // the file's name has no extension to build S from
  Failed,       // a database error (code and description below); the file is as it was
  CheckFailed,  // repair: the rebuilt file did not pass the check; the file is as it was
};

struct DbToolResult {
  DbToolStatus status = DbToolStatus::Done;
  int error = 0;            // the database error number when Failed
  std::string description;  // its text, or the check's findings
  bool ok() const { return status == DbToolStatus::Done; }
};

// S + "Z.MDB" and S + "B.MDB" of a database path; empty when the name has
// no extension.
std::string CompactCopyName(const std::string& dbPath);
std::string CompactBackupName(const std::string& dbPath);

// `step` (may be empty) hears 2 when the copy starts and 8 when it is made.
DbToolResult CompactDatabase(const std::string& dbPath, const std::string& password,
                             const std::function<void(int step)>& step = {});
// As compaction, and the rebuilt file must pass the storage's integrity check
// before it takes the file's place.
DbToolResult RepairDatabase(const std::string& dbPath, const std::string& password);
DbToolResult ChangeDatabasePassword(const std::string& dbPath, const std::string& oldPassword,
                                    const std::string& newPassword);

// 1 when `table` of the database has a column `field` (names compared
// without regard to case), its information in `info` when given; 0
// otherwise, also on a database error.
int FieldExists(platform::dao::Database& db, std::string_view table, std::string_view field,
                platform::dao::FieldInfo* info = nullptr);
