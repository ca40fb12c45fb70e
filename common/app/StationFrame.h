#pragma once
// CStationFrame: what the main windows of the station programs (weighing,
// formatter, configuration) have in common. It owns the station database,
// the system log, the operator, profile and MEM records and the status bar,
// answers the frame messages every program answers alike (a size change lays
// the frame out, a clock change is logged, the frame keeps a least size, its
// destruction ends the loop), and gives the steps of start-up and close-down
// the programs share, each program calling them in its own order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dao/Database.h"
#include "platform/win/Menu.h"
#include "platform/win/Window.h"

class CMsgStatusBar;
class CSysLog;
class CTblData;

// The commands of the Help pop-up below.
namespace helpcmd {
inline constexpr int Contents = 307, Topic = 308, ReadMe = 394, MakerPage = 361, ProductPage = 362, About = 309;
}  // namespace helpcmd

// The Help pop-up of the formatter's and the configuration program's menu
// bars: contents, topic, read-me file, the two Internet links and About.
void AppendStationHelpMenu(platform::win::Menu& bar);

// The WM_PAINT of a plain window: white, with `text` in the middle.
void PaintCentredText(platform::win::Window& window, const std::string& text);

class CStationFrame : public platform::win::Window {
 public:
  static constexpr int kStatusBarId = 1234;
  static constexpr unsigned kMailslotTimer = 701, kPresenceTimer = 716;
  // The least size a frame is dragged to.
  static constexpr platform::win::Point kMinTrackSize{635, 475};

  ~CStationFrame() override;

  bool IsDatabaseOpen() const { return m_db.isOpen(); }
  platform::dao::Database& Database() { return m_db; }
  CSysLog* SysLog() const { return m_pSysLog.get(); }
  CMsgStatusBar* StatusBar() const { return m_pStatusBar.get(); }
  bool LoggedIn() const { return m_bLoggedIn; }

  // Presence queries of a networked station (formatter and configuration):
  // a query a second until no station takes it.
  void SendPresenceQuery();
  void StopPresenceQueries();
  bool PresenceQueriesOn() const { return m_bQuerying; }
  // The own mailslot's reader, every 100 ms while presence runs.
  virtual void ReadMailslot() = 0;

 protected:
  // `timeChangedEvent`: the system log event a change of the clock writes.
  explicit CStationFrame(int timeChangedEvent);

  // Lays the frame's windows out; called on every size change.
  virtual void LayOut() {}

  // ---- start-up
  // An overlapped frame window with caption, system menu and sizing border.
  bool CreateFrameWindow(const char* className, const std::string& caption, const platform::win::Rect& rect);
  // Makes the frame the station's main window and shows it.
  void ShowFrame(int showCommand);
  // Opens `db` on `path` (the configured database when empty) with the
  // configured password; a failure is reported naming `shown` (the path
  // when not given). True when the database is open.
  static bool OpenStationDb(platform::dao::Database& db, bool exclusive = false, const std::string& path = {},
                            std::optional<std::string> shown = std::nullopt);
  // The open database becomes the station's, and the language texts read it.
  void BindDatabase();
  // The system log over the database, made the station's.
  CSysLog& OpenSysLog();
  // The settings record (a failure said when `sayFailure`), the settings
  // read from it, and the LAN transport started.
  void ReadStationSettings(bool sayFailure);
  // On a networked station: the own mailslot and the reader and presence
  // timers.
  void StartPresence();
  // The operator and profile records (nobody logged in: the profile is not
  // the station's) and the MEM record, made the station's.
  void CreateStationRecords();
  // The status bar along the bottom, made the station's; false (and no bar)
  // when it could not be made.
  bool CreateFrameStatusBar();

  // ---- running
  void WriteLog(int event, const std::string& text = {});
  // Reads up to 256 station records of other workstations: a presence query
  // is answered with `letter`, an answer's workstation and letter go to
  // `answered`.
  void ReadPresenceRecords(char letter, const std::function<void(std::uint8_t, char)>& answered);
  // The next language the settings offer (the current one stays when none
  // is) made the current one, and the frame turned to it: texts and table
  // captions read again, written right to left for language 10, laid out
  // again.
  void SwitchToNextLanguage();
  // The client area less the status bar.
  platform::win::Rect AboveStatusBar() const;
  // Puts the status bar along the bottom and `header` over the top fifth of
  // the client area; returns the rectangle between them.
  platform::win::Rect LayOutBars(platform::win::Window* header);
  // README.DOC, else README.TXT of the data folder, opened by the desktop;
  // neither: message 690.
  static void ShowReadMe();

  // ---- close-down
  // The reader and presence timers stopped and the own mailslot closed.
  void EndPresence();
  // Lets go of the station globals that point at the frame's objects and
  // deletes the status bar, the system log and the records.
  void FreeFrameObjects();
  // FreeFrameObjects, then the database closed.
  void CloseFrameDatabase();
  // Starts program `kind` (a launcher kind; 0 starts nothing).
  static void StartNextProgram(int kind, const std::vector<std::string>& arguments = {});

  platform::dao::Database m_db;
  std::unique_ptr<CSysLog> m_pSysLog;
  std::unique_ptr<CTblData> m_pOper, m_pProfile, m_pMem;
  std::unique_ptr<CMsgStatusBar> m_pStatusBar;
  bool m_bLoggedIn = false;
  bool m_bQuerying = false;
  bool m_bClosing = false;

 private:
  platform::win::LResult OnFrameSize(platform::win::Message& m);
  platform::win::LResult OnTimeChange(platform::win::Message& m);
  platform::win::LResult OnGetMinMaxInfo(platform::win::Message& m);
  platform::win::LResult OnDestroy(platform::win::Message& m);

  int m_nTimeChangedEvent;
};
