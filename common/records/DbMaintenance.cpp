/*
 * Compacts and repairs a database and changes its password, turning database exceptions into
 * DbToolResult values. These three first ask whether the path is a server locator. A file to be
 * compacted or repaired goes through Rebuild: exclusive open, copy to the Z name, for a repair the
 * check of that copy, the old state kept as B, and last the copy put in place. The order matters,
 * because the file stays under its own name until that last step.
 */
#include "common/records/DbMaintenance.h"

#include <chrono>

#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Server.h"
#include "platform/sys/Files.h"

namespace dao = platform::dao;

namespace {

// The path less its extension: the last '.' of the file's own name.
std::string Stem(const std::string& dbPath) {
  const std::size_t slash = dbPath.rfind('/');
  const std::size_t dot = dbPath.rfind('.');
  // A dot counts only inside the file's own name and not as its first character: "/d/st.mdb" gives
  // "/d/st", while "/d.x/st" and "/d/.mdb" give an empty stem, which callers take as a refusal.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
      (slash != std::string::npos && dot == slash + 1))
    return {};
  return dbPath.substr(0, dot);
}

bool NamesEqual(std::string_view a, std::string_view b) {
  // Compares byte by byte; the casts to unsigned char are needed because tolower is undefined for
  // negative values.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Only FileInUse becomes InUse; every other code is Failed, with code and text passed on.
DbToolResult FromError(const dao::DaoError& e) {
  DbToolResult r;
  r.status = e.code() == dao::err::FileInUse ? DbToolStatus::InUse : DbToolStatus::Failed;
  r.error = e.code();
  r.description = e.description();
  return r;
}

// The tools' open: exclusive, waiting a second at most for other users to go.
dao::OpenOptions ExclusiveOpen(const std::string& password) {
  dao::OpenOptions options;
  options.exclusive = true;
  options.password = password;
  options.lockTimeout = std::chrono::milliseconds(1000);
  return options;
}

// Rebuilds the file through its Z copy, keeping it as B. With `check`, the
// copy must pass the integrity check before it takes the file's place.
DbToolResult Rebuild(const std::string& dbPath, const std::string& password, bool check,
                     const std::function<void(int)>& step) {
  const std::string zCopy = CompactCopyName(dbPath), bFile = CompactBackupName(dbPath);
  if (zCopy.empty()) return {DbToolStatus::NoExtension, 0, dbPath};
  // Declared outside the try blocks so that the handler below can still close it.
  dao::Database db;
  try {
    // Nothing has been deleted or written yet, so a refused open leaves the Z and B files of an
    // earlier run alone too.
    db.open(dbPath, ExclusiveOpen(password));
  } catch (const dao::DaoError& e) {
    return FromError(e);
  }
  bool copyMade = false;
  try {
    platform::sys::deleteFile(zCopy);
    platform::sys::deleteFile(bFile);
    if (step) step(2);
    db.backup(zCopy);
    copyMade = true;
    if (step) step(8);
    if (check) {
      std::string findings;
      {
        // The inner block closes the copy before it is deleted or renamed below.
        dao::Database copy;
        dao::OpenOptions readOnly;
        readOnly.exclusive = true;
        readOnly.password = password;
        copy.open(zCopy, readOnly);
        findings = copy.integrityCheck();
      }
      // Any text other than "ok" is taken as findings and handed to the caller as the description,
      // with error number 0.
      if (findings != "ok") {
        db.close();
        platform::sys::deleteFile(zCopy);
        return {DbToolStatus::CheckFailed, 0, findings};
      }
    }
    // The B file must be made before the replacement, since afterwards the database's name holds
    // the new copy.
    db.keepCopy(bFile);
    db.replaceFileAndClose(zCopy);
  } catch (const dao::DaoError& e) {
    db.close();
    if (copyMade) platform::sys::deleteFile(zCopy);
    return FromError(e);
  }
  return {};
}

// A server database has no file to copy: it is compacted and repaired on
// the server, and its password is the server role's.
bool OnServer(const std::string& dbPath) { return dao::isServerLocator(dbPath); }

DbToolResult CompactOnServer(const std::string& locator, const std::string& password,
                             const std::function<void(int)>& step) {
  // Exclusive, as for a file: no other program may be working on it.
  dao::Database db;
  try {
    db.open(locator, ExclusiveOpen(password));
    if (step) step(2);
    db.compactServer();
    // Reached only when the server has finished; after an error the caller hears no 8.
    if (step) step(8);
  } catch (const dao::DaoError& e) {
    return FromError(e);
  }
  return {};
}

DbToolResult RepairOnServer(const std::string& locator, const std::string& password) {
  try {
    dao::repairDatabase(locator, password);
  } catch (const dao::DaoError& e) {
    return FromError(e);
  }
  return {};
}

}  // namespace

std::string CompactCopyName(const std::string& dbPath) {
  const std::string s = Stem(dbPath);
  // An empty stem stays empty, so no bare "Z.MDB" can result. The ending is fixed: "/d/st.dat"
  // gives "/d/stZ.MDB".
  return s.empty() ? s : s + "Z.MDB";
}

std::string CompactBackupName(const std::string& dbPath) {
  const std::string s = Stem(dbPath);
  return s.empty() ? s : s + "B.MDB";
}

DbToolResult CompactDatabase(const std::string& dbPath, const std::string& password,
                             const std::function<void(int)>& step) {
  if (OnServer(dbPath)) return CompactOnServer(dbPath, password, step);
  return Rebuild(dbPath, password, false, step);
}

DbToolResult RepairDatabase(const std::string& dbPath, const std::string& password) {
  if (OnServer(dbPath)) return RepairOnServer(dbPath, password);
  return Rebuild(dbPath, password, true, {});
}

DbToolResult ChangeDatabasePassword(const std::string& dbPath, const std::string& oldPassword,
                                    const std::string& newPassword) {
  // Refused before any connection is made, so neither password is sent.
  if (OnServer(dbPath))
    return {DbToolStatus::Failed, dao::err::NotSupported,
            "The password of a server database is its role's: it is changed on the server (psql's \\password), "
            "then in each workstation's properties."};
  try {
    dao::changeDatabasePassword(dbPath, oldPassword, newPassword);
  } catch (const dao::DaoError& e) {
    return FromError(e);
  }
  return {};
}

int FieldExists(dao::Database& db, std::string_view table, std::string_view field, dao::FieldInfo* info) {
  try {
    // The first matching column wins. A database error ends in the same 0 as an absent column, and
    // `info` is then left as it was.
    for (const dao::FieldInfo& f : db.fields(table)) {
      if (!NamesEqual(f.name, field)) continue;
      if (info) *info = f;
      return 1;
    }
  } catch (const dao::DaoError&) {
  }
  return 0;
}
