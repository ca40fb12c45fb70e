#pragma once
// CUpdMainWindow: the update program's frame. It opens the station database,
// fills itself with the activity log, runs the command items of its command
// line one per posted command 293, and ends by its close sequence.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/StatusLine.h"
#include "platform/dao/Database.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"
#include "update/SiteLink.h"

class CDunWnd;
class CLogCtrl;
class CDateTime;
class CMailExchangeWnd;
class CSysLog;
class CTblData;
class CIdRecordset;
class CRecordChangeEngine;
namespace platform::sys {
class FolderWatcher;
struct FoundFile;
}
namespace platform::win {
class StatusBar;
}

namespace updcmd {
inline constexpr int ExportDatabase = 291;
inline constexpr int ImportFolder = 292;
inline constexpr int NextItem = 293;
inline constexpr int OlderDatabase = 294;
inline constexpr int ExportAll = 295;
inline constexpr int Exit = 301;
inline constexpr int About = 309;
inline constexpr int Properties = 401;
inline constexpr int SendToSites = 2011;
inline constexpr int QuitRequest = 2013;
inline constexpr int NetworkConnected = 2014;
inline constexpr int UpdateSend = 2021;
inline constexpr int StopSending = 40014;
inline constexpr int FolderChanged = 10302;
}  // namespace updcmd

namespace updtimer {
inline constexpr unsigned FolderImport = 727;
inline constexpr unsigned SendSites = 729;
inline constexpr unsigned AutoExit = 730;
inline constexpr unsigned SendDelayMs = 5000;
}  // namespace updtimer

namespace updevent {
inline constexpr int Start = 271;
inline constexpr int End = 272;
}  // namespace updevent

inline constexpr unsigned WM_TRAYNOTIFY = platform::win::WM_APP + 100;
inline constexpr unsigned kTrayIconId = 207;
inline constexpr int kUpdStatusBarId = 1234;

// A file name in a folder ("" or one ending in '/' taken as it is).
std::string InFolder(const std::string& folder, const std::string& name);
// Whether the entry is a regular file itself (a link is not).
bool IsRegularFileEntry(const std::string& path);

// The title: "<station or product name>  Update Program".
std::string UpdateWindowTitle();

namespace platform::dao {
struct TableDef;
}
// The fields of the primary key of VEH (0) or INP (40) under the settings
// ACCTVEH and TRFIRST; empty for other tables.
std::vector<std::string> PrimaryKeyFields(int tableId, int acctVeh, int trFirst);
// Adds that key to a new table's definition; false for other tables.
bool CreatePrimaryKey(platform::dao::TableDef& def, int tableId);
// An item's secret parameter: the text itself, or with "@path" the first
// line of a file only its owner may read (nullopt when it is not so).
std::optional<std::string> ItemSecret(const std::string& parameter);

class CUpdMainWindow : public platform::win::Window,
                       private IStatusLine,
                       private CTermSocketSink,
                       private CSiteReceiver {
 public:
  // `items`: the command items, one per argument (a leading '/' is taken off).
  explicit CUpdMainWindow(std::vector<std::string> items);
  ~CUpdMainWindow() override;

  bool CreateFrame(int showCommand);

  CLogCtrl* Log() const { return m_pLog; }
  platform::win::StatusBar* StatusBar() const { return m_pStatusBar; }
  // The status bar's single text (empty: its panes again).
  void ShowStatusText(std::string_view text) override;
  platform::dao::Database& Database() { return m_db; }
  bool CommandLineRunning() const { return m_bCommandLineRunning; }
  int QuitDelay() const { return m_nQuitDelay; }
  std::uint8_t TrayMode() const { return m_byTrayMode; }
  std::uint8_t QueuedProgram() const { return m_byQueuedProgram; }
  void QueueProgram(std::uint8_t kind) { m_byQueuedProgram = kind; }
  const std::string& WatchFolder() const { return m_strWatchFolder; }
  bool Watching() const;

  // Writes one line to the activity log (nothing before the log exists).
  void AddLine(std::string_view text, bool timeStamp = false, bool coloured = false, std::uint32_t colour = 0);

  // The command items (update/CommandItems.cpp).
  void ProcessCommandItem();

  // The operations the items run (update/Maintenance.cpp, Posting.cpp,
  // TableFiles.cpp, Backups.cpp).
  int CompactDatabaseFile();
  long PurgeSysLog(int days);
  int CountScans(const std::string& file);
  void PostAndClearTransactions(int kind, double start, double end, bool wholeDays);
  void Backup(const std::string& target);
  long ExportTableAscii(platform::dao::Database& db, int tableId, const std::string& folder);
  void ExportAllTables(platform::dao::Database& db, const std::string& folder, long& records, int& tables,
                       bool countEvery);
  long ExportTableFile(int tableId, const std::string& file, const std::string& day);
  // Imports one table file (`path` a file, a "*.ASC" path, or a folder
  // holding "<TABLE>.ASC"); the rows added, or -1 when it does not open.
  long ImportTableFile(int tableId, const std::string& path, bool deleteExisting, bool withProgress, bool pathIsFile,
                       std::int32_t sendMask);
  // Items I and A: one file, or every new file of a pattern.
  void ImportItem(int tableId, const std::string& file, bool deleteExisting);
  // Item S: another site's system log files.
  void SysLogItem(const std::string& parameter);
  // Reads one system log file into SYSLOGI and applies it; 1 when read.
  int ImportSysLogFile(const std::string& file, int site);
  void ImportFolder(const std::string& folder);
  void ExportDatabaseToFolder(const std::string& file);
  void ExportOlderDatabase();
  // Item V: the primary keys of VEH and INP against the settings.
  void VerifyPrimaryKeys();
  // Item E: one mail with the files attached (update/MailItem.cpp).
  void MailItem(const struct CCommandItem& item);
  void SendMailWithFiles(const std::string& server, int port, const std::string& sender, const std::string& to,
                         const std::string& cc, const std::string& files, const std::string& extra,
                         const std::string& user, const std::string& password, int authentication);
  // The control file of a pattern: the last file imported from it.
  static bool ReadControlFile(const std::string& path, std::string& name);
  static bool WriteControlFile(const std::string& path, const std::string& name);

  // The site line (update/SiteExchange.cpp). Command 2011: one send run to
  // the W item's target; a request during a run runs once after it.
  void SendDataToSites();
  int ConnectToSite(bool wait);
  int SendSiteLine(std::string_view text);
  int SendTransactions(CIdRecordset& queue);
  // The queued transaction into m_pTranRecord from TRAN1-TRAN4, looking
  // first in `table` (then the table that held it); false when none does.
  bool LoadQueuedTransaction(double number, int& table);
  int SendDatabaseChanges(CIdRecordset& queue);
  // Item G: the site server on `port`; `peers` a ';' list of the addresses
  // allowed besides the W target (none: loopback alone).
  bool StartSiteServer(int port, const std::string& peers);
  CHTTPSvr* SiteServer() const { return m_pSiteServer.get(); }

  // The file drop (update/SiteFiles.cpp): the queue's rows for the target
  // written to a file in the write path; 1 when the file was dropped whole
  // (the queue rows then changed), 0 when the queue stays as it was.
  int WriteTransactionsToPath(CIdRecordset& queue);
  int WriteChangesToPath(CIdRecordset& queue);
  // Applies the rows staged in SYSLOGI, forwarding them to the SLSND mask
  // without the sending site's bit; the rows applied, or -1.
  int ApplyStagedSysLog(int site);
  // The mail exchange of item R (update/MailExchange.cpp); null without one.
  CMailExchangeWnd* MailExchange() const { return m_pMailExchange; }
  // Items D and H (update/DialUpItems.cpp): the dial-up window, made (true:
  // the items wait for the line) and hung up and deleted.
  bool DialUpItem(const struct CCommandItem& item);
  void HangUpItem();
  CDunWnd* DunWindow() const { return m_pDunWnd.get(); }
  bool SiteSending() const { return m_bSending; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnClose(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnSetFocus(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnTimer(platform::win::Message& m);
  platform::win::LResult OnCommand(platform::win::Message& m);
  platform::win::LResult OnTrayNotify(platform::win::Message& m);

  void BuildMenu();
  void LayOut();
  void SetTrayMode(int mode);
  void MailExchangeItem(const struct CCommandItem& item);
  void OnMailExchangeEnded();
  // Command 10302 and timer 727 (update/WatchedFolder.cpp).
  void ImportWatchedFolder();
  // Commands 291, 292, 294 and 295 (update/TableFiles.cpp).
  void OnTableFileCommand(int id);
  void StartTimer(unsigned id, unsigned ms);
  void StopTimer(unsigned id);
  bool AskQuit();
  // The close sequence after the quit question.
  void ShutDown();
  void EndRun();
  void StartWatcher(const std::string& folder);
  void StopWatcher();
  void NetworkConnected();
  void SetTrayIcon(bool add);
  void ReopenDatabase();
  bool OpenDatabase();

  // The site line's sink and receiver.
  void OnConnect(int error) override;
  void OnSend(int error) override;
  void SocketReceive(int error) override;
  void OnClose(int error) override;
  bool RcvHTTP(HTTPConn& conn, const char* data, std::size_t count) override;
  void OnAccepted() override;
  void SiteRun();
  // Pumps until `done` or `ms` milliseconds of real time have passed.
  bool WaitSite(const std::function<bool()>& done, std::uint32_t ms);
  // Sends one queue row and waits for its reply (0 none, 1 OK, 2 FAIL);
  // after OK the row's SNDTO loses the target's bit, or the row goes.
  std::uint8_t SendQueueRow(CIdRecordset& queue, CTblData& row, std::uint32_t sendTo, const std::string& line);
  void HandleSiteLine(HTTPConn& conn, const std::string& line);
  bool ReceiveTransaction(const CCsvFields& fields, const std::string& line);
  bool ReceiveChange(const CCsvFields& fields, const std::string& line);
  bool SitePeerAllowed(const std::string& address) const;
  // The file drop and the received files (update/SiteFiles.cpp).
  class CDropFile;
  struct QueueChange {
    std::int64_t bookmark;
    bool drop;  // its transaction is gone: the row goes whatever its bits
  };
  bool ApplyQueueChanges(CIdRecordset& queue, CTblData& row, const std::vector<QueueChange>& changes,
                         const char* table);
  std::string DropFileStamp();
  void ImportReceivedFile(const std::string& folder, const platform::sys::FoundFile& found, char kind);
  bool ImportTransactionFile(const std::string& path, int site);
  bool ImportChangeFile(const std::string& path, int site);
  bool ApplyReceivedChange(int event, const std::string& description, const CDateTime& time,
                           std::int32_t forwardMask);
  // Built by item W for the sending side; kept with the window.
  void BuildSiteRecords();

  platform::dao::Database m_db;
  CLogCtrl* m_pLog = nullptr;  // a child, deleted with its window
  platform::win::StatusBar* m_pStatusBar = nullptr;  // a child, deleted with its window
  // While the command items run nobody may be there to close a box: boxes
  // with only OK go to the log, questions are still asked.
  class CRunMessageHost;
  std::unique_ptr<CRunMessageHost> m_pRunHost;
  void SetRunHost(bool on);
  std::unique_ptr<CSysLog> m_pSysLog;
  std::unique_ptr<platform::win::Menu> m_pMenu;
  std::unique_ptr<platform::sys::FolderWatcher> m_pWatcher;

  std::vector<std::string> m_items;
  std::size_t m_nNextItem = 0;
  bool m_bCommandLineRunning = false;
  int m_nQuitDelay = -1;
  std::uint8_t m_byQueuedProgram = 0;
  std::uint8_t m_byTrayMode = 0;
  std::string m_strWatchFolder;
  std::string m_strWritePath[2];
  int m_nWritePathInUse = 0;
  bool m_bTimer[3] = {false, false, false};
  bool m_bClosed = false;
  // Site sending set-up of item W.
  int m_nOwnSite = 0;
  std::uint32_t m_nTargetMask = 0;
  std::string m_strSiteHost;
  int m_nSitePort = 0;
  std::unique_ptr<CTblData> m_pTranSendRecord, m_pTranRecord, m_pOutboxRecord;
  std::unique_ptr<CTermSocket> m_pTermSocket;
  int m_nConnectState = 2;
  std::string m_strReply;
  std::uint8_t m_byReplyState = 0;
  bool m_bReplyDone = false;   // a reply came, or the line ended
  bool m_bLineBroken = false;  // send error, close or an overlong reply: the run ends
  bool m_bSending = false;
  bool m_bSendAgain = false;
  bool m_bCloseAfterSend = false;
  // The site server of item G and the receiver's records.
  std::unique_ptr<CHTTPSvr> m_pSiteServer;
  std::vector<std::string> m_sitePeers;
  std::unique_ptr<CTblData> m_pRcvChangeRecord, m_pRcvTranRecord;
  std::unique_ptr<CRecordChangeEngine> m_pRcvEngine;
  // Received transactions are queued for these sites (a file's import).
  std::int32_t m_nRcvForwardMask = 0;
  bool m_bRcvDbError = false;  // the last received transaction met a database error
  std::string m_strRunStamp;   // the send run's start, in drop file names
  bool m_bScanningFolder = false;
  CMailExchangeWnd* m_pMailExchange = nullptr;  // a child, deleted with its window
  std::unique_ptr<CDunWnd> m_pDunWnd;
  // Whether the last table export wrote every row, and whether every table
  // of the last whole-database export did.
  bool m_bLastExportComplete = false;
  long m_nLastExportExpected = 0;
  bool m_bAllExported = false;
};
