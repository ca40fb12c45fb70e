#pragma once
// CDunWnd: the dial-up window of item D. A hidden child of the main window
// that dials a phone-book entry, checks the line every 15 s, redials after
// the set minutes when it is lost and, once the line is up, posts command
// 2014 to the main window (which lets the command items go on). Item H and
// the main window's close hang it up.
#include <cstdint>
#include <string>

#include "platform/net/Dialup.h"
#include "platform/win/Window.h"

class CLogCtrl;
namespace platform::dao {
class Database;
}

namespace duntimer {
inline constexpr unsigned Check = 6;
inline constexpr unsigned Redial = 7;
inline constexpr unsigned CloseRemoteHost = 12;
inline constexpr unsigned LineUp = 13;
}  // namespace duntimer

// The dial's state notices, posted to the window by the dial-up service.
inline constexpr unsigned WM_DIALNOTICE = platform::win::WM_APP + 126;

class CDunWnd : public platform::win::Window {
 public:
  static constexpr int kId = 5;
  static constexpr int kDefaultRedialMinutes = 10;
  static constexpr int kHangUpQueries = 20;  // at most 20 x 500 ms
  static constexpr unsigned kHangUpPauseMs = 500;

  // The texts as the item gives them (already decoded once); minutes 0: 10.
  CDunWnd(CLogCtrl* log, std::string entry, std::string user, std::string password, std::string domain,
          int redialMinutes, platform::dao::Database* db, platform::win::Window* parent);
  ~CDunWnd() override;

  void Dial();
  void LostConnection();
  // Ends the connection and waits until it is gone (at most 20 x 500 ms).
  void HangUp();

  bool Dialling() const { return m_bDialling; }
  platform::net::DialHandle Connection() const { return m_hRasConn; }
  int RedialMinutes() const { return m_nRedialMinutes; }
  const platform::net::DialParams& DialParams() const { return m_params; }

  // The text of a connection state ("Unknown state" for one without).
  static const char* StateText(int state);

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnTimer(platform::win::Message& m);
  platform::win::LResult OnDialNotice(platform::win::Message& m);
  void Log(const std::string& text, bool red = false);
  bool SetTimerLogged(unsigned id, unsigned ms, bool repeating, const char* failure);
  void CheckConnection();
  void LineUp();
  void CloseRemoteHostWindows();
  void Pause(unsigned ms);

  CLogCtrl* m_pLog;
  std::string m_strEntry, m_strUser, m_strPassword, m_strDomain;
  int m_nRedialMinutes;
  platform::dao::Database* m_pDb;  // kept, not used here
  platform::win::Window* m_pParent;
  platform::net::DialParams m_params;
  platform::net::DialHandle m_hRasConn = 0;
  bool m_bDialling = false;
  bool m_bHangingUp = false;
};
