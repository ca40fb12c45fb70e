#pragma once
// The weighing program's side of backups: the daily posting and the backup
// reminder at the first view, the backup and restore commands, the update
// program's notices of a finished backup, and the colour scheme toggle.
// The copying itself is the update program's, started with command items.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dao {
class Database;
}
namespace platform::win {
class Window;
}

// Commands and messages of the main window these handle.
namespace backupcmd {
inline constexpr int ToggleColor = 10239, Backup = 10240, CheckBackup = 10241, Restore = 10245;
inline constexpr unsigned BackupDone = 0x0400 + 201, Backup2Done = 0x0400 + 202;
}  // namespace backupcmd

// A parameter of a command item as the update program reads it back:
// '%', blank and ',' written %25, %20 and %2C.
std::string EncodeItemParameter(std::string_view text);

struct CBackupHost {
  platform::win::Window* pMain = nullptr;  // owner of the questions; receives command 10240
  platform::dao::Database* pDatabase = nullptr;
  std::string strDbPath;                   // the database file (".MDB"), or a server locator
  std::string strDbPassword;               // to open the clean database and reopen this one (never logged)
  unsigned closeWaitMs = 3000;             // the pause after closing the database for a restore
  // Starts the update program with command items, one an argument (default:
  // the station's launcher, program kind 4); false when it did not start.
  std::function<bool(const std::vector<std::string>& items)> startUpdate;
  // Queues the program for the way out and closes the main window.
  std::function<void(std::uint8_t kind, const std::vector<std::string>& items)> exitTo;
  // The folder of a second copy (default: the folder browser).
  std::function<std::optional<std::string>()> chooseFolder;
  // The days of a declined reminder (default: the reminder dialog); nullopt on Cancel.
  std::function<std::optional<std::string>()> askDays;
};

class CBackupCommands {
 public:
  explicit CBackupCommands(CBackupHost host);

  void OnCheckBackup();
  void OnBackupDatabase();
  // WM_USER+201 and +202: wParam the tables, lParam the records exported.
  void OnBackupDone(long tables, long records);
  void OnBackup2Done(long tables, long records);
  // False when nothing was done (no right, or the operator said No).
  bool OnRestoreDatabase();
  void OnToggleColor();

  // The names beside the database: "R.MDB" (moved aside), "_std.MDB" (clean).
  std::string AsidePath() const;
  std::string CleanPath() const;

 private:
  bool Start(const std::vector<std::string>& items);
  // Marks a finished backup: LASTBU now, BUEXT 0.
  void BackupRecorded();

  CBackupHost m_host;
};
