#pragma once
// The mail update exchange of item R: two sites without a line between them
// keep in step by mail. Each cycle reads this site's mailbox over POP3
// (applying the changes the other site sent and deleting the outbox rows it
// acknowledged), then sends one update message over SMTP holding the
// acknowledgements and this site's due outbox rows.
//
// CMailExchangeWnd is the hidden window that owns the cycle timer, the
// current session and the outbox collector; CUpdSocket runs one POP3 or
// SMTP session, request by reply, while the window loop pumps.
//
// Only update messages from the other site's address (the recipient) are
// read; a change is acknowledged only once it is applied, and RCVLOG keeps
// a change read again (mode L leaves the messages in the mailbox) from being
// applied twice. Control characters and '`' of a change text travel as
// "`%04X", as characters outside Windows-1252 do.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/Window.h"
#include "update/SysLogSender.h"

class CLogCtrl;
class CRecordChangeEngine;
namespace platform::dao {
class Database;
}
namespace platform::comm {
class BlockingSocket;
}

namespace mailx {
inline constexpr unsigned kCycleTimer = 722;
inline constexpr int kSessionEnded = 10100;
inline constexpr int kPop3Port = 110;
inline constexpr int kSmtpPort = 25;
inline constexpr const char* kSubject = "Subject: Halvik Update Information KWPTXYZ";
inline constexpr const char* kBegin = "** Begin Update **";
inline constexpr const char* kEnd = "** End Update **";
}  // namespace mailx

// The line security of the mail sessions, from the settings SMTPTLS (0 TLS
// when offered, 1 required, 2 never), SMTPPLAIN and SMTPCA.
struct MailLineSecurity {
  int mode = 0;
  bool plainAllowed = false;
  std::string caFile;
};

// "host[:port]" split, the port `fallback` when none is given; false for a
// port outside 1-65535.
bool SplitMailHost(const std::string& text, int fallback, std::string& host, int& port);
// A change text for an update message line, and back.
std::string EscapeInstructionText(std::string_view text);
std::string UnescapeInstructionText(std::string_view text);
// The update message's lines (each ending CR LF but the last, "\r\n.").
std::vector<std::string> UpdateMessageLines(const std::string& sender, const std::string& recipient,
                                            const std::vector<OutboxEntry>& entries);

struct MailInstruction {
  int message = 0;
  int a = 0;
  int b = 0;
  std::string text;
};
// The instructions of an update message's text (its lines, dot
// transparency undone), appended in order.
void ReadInstructions(const std::vector<std::string>& lines, int message, std::vector<MailInstruction>& out);

class CMailExchangeWnd;

class CUpdSocket {
 public:
  enum Kind { kSmtp = 0, kPop3 = 1 };

  // POP3: `user` and `secret` are the mailbox's login, `peer` the address
  // update messages must come from. SMTP: `user` is the sender and `peer`
  // the recipient.
  CUpdSocket(CLogCtrl* log, Kind kind, std::string host, std::string user, std::string secret, std::string peer,
             char mode, platform::dao::Database& db, CMailExchangeWnd* owner, CSysLogSender* outbox,
             MailLineSecurity security);
  ~CUpdSocket();

  // The whole session; false when it could not connect.
  bool Run();

  const std::vector<MailInstruction>& Instructions() const { return m_instructions; }
  // The changes applied (or found applied before) and so acknowledged.
  const std::vector<int>& Acknowledged() const { return m_acknowledged; }

  static void SetReplyTimeout(int ms) { s_replyTimeoutMs = ms; }

 private:
  bool RunPop3();
  bool RunSmtp();
  bool Connect(int defaultPort);
  void Log(std::string_view text, bool timeStamp = false);
  // One command (logged as `shown`) with CR LF.
  bool Send(const std::string& command, const std::string& shown);
  bool Send(const std::string& command) { return Send(command, command); }
  bool ReadLine(std::string& line);
  // POP3: the status line ("+OK" true); `lines` the multi-line body.
  bool Pop3Reply(std::vector<std::string>* lines = nullptr);
  // SMTP: the whole reply; its code.
  int SmtpReply();
  bool Pop3Secure(const std::string& greeting);
  bool Pop3Login(const std::string& greeting);
  bool StartTls();
  void ApplyInstructions();
  void FinishMailbox(const std::vector<int>& messages, const std::vector<int>& updates);
  bool IsPeerFrom(const std::string& header) const;

  static int s_replyTimeoutMs;

  CLogCtrl* m_pLog;
  Kind m_kind;
  std::string m_strHost, m_strUser, m_strSecret, m_strPeer;
  char m_mode;
  platform::dao::Database& m_db;
  CMailExchangeWnd* m_pOwner;
  CSysLogSender* m_pOutbox;
  MailLineSecurity m_security;
  std::unique_ptr<platform::comm::BlockingSocket> m_pSocket;
  std::string m_buffer;
  bool m_bConnected = false;
  std::vector<MailInstruction> m_instructions;
  std::vector<int> m_acknowledged;
};

class CMailExchangeWnd : public platform::win::Window {
 public:
  struct Settings {
    std::string popHost, popUser, popPassword;
    int minutes = 10;
    char mode = 'L';
    std::string smtpHost, sender, recipient;
    MailLineSecurity security;
  };
  CMailExchangeWnd(CLogCtrl* log, Settings settings, platform::dao::Database& db);
  ~CMailExchangeWnd() override;

  bool Create(platform::win::Window* parent);

  bool InSession() const { return m_bInSession; }
  // A close asked for during a session: the parent gets WM_CLOSE after it.
  void CloseAfterSession() { m_bCloseAfter = true; }
  int Cycles() const { return m_nCycles; }
  const Settings& GetSettings() const { return m_settings; }
  CSysLogSender& Outbox() { return m_outbox; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnTimer(platform::win::Message& m);
  platform::win::LResult OnCommand(platform::win::Message& m);
  void OnSessionEnd();
  void RunSession(CUpdSocket::Kind kind);

  CLogCtrl* m_pLog;
  Settings m_settings;
  platform::dao::Database& m_db;
  CSysLogSender m_outbox;
  std::unique_ptr<CUpdSocket> m_pSession;
  bool m_bPop3Phase = true;
  bool m_bInSession = false;
  bool m_bCloseAfter = false;
  int m_nCycles = 0;
};
