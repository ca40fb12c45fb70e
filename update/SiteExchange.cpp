// The site line of the update window: the send run of command 2011 over the
// W item's target, and the receiver of the G item's server.
//
// A queue row changes only after the other site answered "OK" to it; the
// receiver answers "OK" only after the row is committed. A send error, a
// closed line, an overlong reply or a reply that does not come in time end
// the run at once: a late reply can then never be taken for the next row's.
#include <chrono>
#include <thread>

#include "common/core/Station.h"
#include "common/records/IdRecordset.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/StationServices.h"
#include "common/text/LangMsgBox.h"
#include "platform/comm/HostAddresses.h"
#include "platform/dao/Error.h"
#include "platform/dao/Workspace.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "update/LogCtrl.h"
#include "update/RecordChangeEngine.h"
#include "update/UpdMainWindow.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

constexpr int kTranSendTable = 77, kTranTable = 30, kOutboxTable = 78, kSysLogTable = 75;
constexpr std::uint32_t kConnectWaitMs = 5000;
constexpr std::uint32_t kReplyWaitMs = 2000;
// Counts the bytes of one reply before its closing zero byte. The expected replies, "OK" and
// "FAIL", are far shorter.
constexpr std::size_t kMaxReply = 64;
const char* const kTranTables[] = {"TRAN1", "TRAN2", "TRAN3", "TRAN4"};

std::unique_ptr<CTblData> MakeRecord(dao::Database& db, int table) {
  auto record = std::make_unique<CTblData>(&db, GetTableName(table));
  record->Init(table);
  return record;
}

// The record's field list or values as one site line (without its line end,
// which SendSiteLine adds: the line is then followed by an empty one).
std::string FieldList(const CTblData& record) {
  std::string line;
  record.AppendFieldNames(line);
  return line;
}
std::string FieldValues(const CTblData& record) {
  std::string line;
  record.AppendFieldValues(line);
  return line;
}

// Takes the whole 127 block as local, not just one address. A mapped IPv6 prefix must be removed
// beforehand, as SitePeerAllowed does.
bool IsLoopback(const std::string& address) { return address.rfind("127.", 0) == 0 || address == "::1"; }

// The value of column `name` of a row, read whole as a number.
bool KeyNumber(const CCsvFields& fields, const std::string& line, const char* name, double& value) {
  // Names and values are matched by position, so a value must be read for each column, including
  // those that aren't wanted. An empty value, a partly numeric one such as "12a" or a missing
  // column gives false.
  CCsvReader reader{line};
  std::string text;
  for (int i = 0; i < fields.GetCount(); ++i) {
    CsvNextValue(reader, text);
    if (fields.At(i) != name) continue;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
  }
  return false;
}

}  // namespace

void CUpdMainWindow::BuildSiteRecords() {
  // The three records are built together, so testing the first is enough. SiteRun takes its
  // absence as the sign that sending was not set up.
  if (m_pTranSendRecord || !m_db.isOpen()) return;
  m_pTranSendRecord = MakeRecord(m_db, kTranSendTable);
  m_pTranRecord = MakeRecord(m_db, kTranTable);
  m_pOutboxRecord = MakeRecord(m_db, kOutboxTable);
}

// ---- sending

void CUpdMainWindow::SendDataToSites() {
  if (m_bClosed) return;
  // The run pumps messages while it waits, so this method can be entered again from within itself.
  // The second call only leaves a note, and however many calls come in, one further run follows.
  if (m_bSending) {
    m_bSendAgain = true;
    return;
  }
  m_bSending = true;
  SiteRun();
  // Each run ends with its socket closed, so the next one starts on a new connection with no
  // leftover reply.
  m_pTermSocket.reset();
  m_bSending = false;
  // A close that was held back goes before a repeated run. Both are posted, not called, so that
  // this call has returned before they are handled.
  if (m_bCloseAfterSend) {
    m_bCloseAfterSend = false;
    post(win::WM_CLOSE);
  } else if (m_bSendAgain) {
    m_bSendAgain = false;
    post(win::WM_COMMAND, updcmd::SendToSites);
  }
}

void CUpdMainWindow::SiteRun() {
  if (!m_pTranSendRecord) {
    AddLine("Send trans to other site command line not specified");
    return;
  }
  m_bLineBroken = false;
  m_strRunStamp.clear();
  try {
    CIdRecordset queue(m_db, *m_pTranSendRecord);
    queue.Open("TRANSND");
    if (!queue.IsEOF()) {
      // A port above 0 sends over the socket and -1 leaves the transactions queued; with other
      // values they are written to a path. A failed connection or write returns from the whole
      // run, so the change queue isn't tried either.
      if (m_nSitePort > 0) {
        if (!m_pTermSocket && !ConnectToSite(true)) return;
        SendTransactions(queue);
      } else if (m_nSitePort != -1) {
        if (!WriteTransactionsToPath(queue)) return;
      }
    } else {
      AddLine("No buffered transactions to send", true);
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "TRANSND", false);
  }
  // On a broken line the second stream must not start: its first row could be answered by a late
  // reply to the last transaction.
  if (m_bLineBroken) return;
  try {
    CIdRecordset queue(m_db, *m_pOutboxRecord);
    queue.Open("SLSND");
    if (!queue.IsEOF()) {
      if (m_nSitePort != 0) {
        // Both streams share one connection. It is made here only if the transaction queue was
        // empty or didn't use the socket.
        if (!m_pTermSocket && !ConnectToSite(true)) return;
        SendDatabaseChanges(queue);
      } else {
        WriteChangesToPath(queue);
      }
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "TRANSND", false);
  }
}

bool CUpdMainWindow::WaitSite(const std::function<bool()>& done, std::uint32_t ms) {
  const std::uint32_t start = platform::sys::tickCount();
  win::Loop& loop = win::Loop::current();
  while (!done() && platform::sys::tickCount() - start < ms) {
    // In short slices: a pump returns only when its time is up, and a
    // reply waited for in 10 ms slices cost each row up to 10 ms.
    loop.waitPumping(1);
    // A manual clock pumps once: the sockets still need real time.
    if (loop.manualClock()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The condition is tested once more, so an event that arrives in the last slice still counts as
  // in time.
  return done();
}

// m_nConnectState is 0 while the connection is pending, 1 when it is made and 2 when it failed;
// OnConnect and OnClose set it while WaitSite pumps. The result is 1 only for a connection that
// was waited for. With wait false the result is 0 even though the attempt goes on and the socket
// is kept.
int CUpdMainWindow::ConnectToSite(bool wait) {
  m_pTermSocket = std::make_unique<CTermSocket>(static_cast<CTermSocketSink*>(this));
  m_nConnectState = 0;
  const int error = m_pTermSocket->Socket().connect(m_strSiteHost, static_cast<std::uint16_t>(m_nSitePort));
  if (error != 0) {
    if (m_pTermSocket->Socket().createFailed())
      StationMessage("Socket creation failed.", kProductName, msgbox::Ok | msgbox::IconExclamation);
    m_nConnectState = 2;
    m_pTermSocket.reset();
    return 0;
  }
  if (!wait) return 0;
  WaitSite([this] { return m_nConnectState != 0; }, kConnectWaitMs);
  if (m_nConnectState == 1) return 1;
  if (m_nConnectState == 0) AddLine("Socket Connect timeout");
  m_pTermSocket.reset();
  return 0;
}

int CUpdMainWindow::SendSiteLine(std::string_view text) {
  if (!m_pTermSocket || m_bLineBroken) return 0;
  std::string bytes = SiteWireBytes(text);
  bytes += "\r\n";
  const std::size_t sent = m_pTermSocket->Socket().send(bytes);
  // A partly sent line also breaks the run, because anything sent after it would be joined to the
  // fragment at the other end. Once m_bLineBroken is set, this method sends nothing more.
  if (sent < bytes.size()) {
    AddLine("Socket send error");
    m_bLineBroken = true;
    return 0;
  }
  return static_cast<int>(sent);
}

// Sends one row and waits for its answer: 1 for "OK", 2 for "FAIL", 0 when there was no usable
// reply or the send failed. Only 1 changes the queue.
std::uint8_t CUpdMainWindow::SendQueueRow(CIdRecordset& queue, CTblData& row, std::uint32_t sendTo,
                                          const std::string& line) {
  // Both must be reset before the line goes out; otherwise the answer to the row before would end
  // the wait at once.
  m_byReplyState = 0;
  m_bReplyDone = false;
  if (!SendSiteLine(line)) return 0;
  WaitSite([this] { return m_bReplyDone; }, kReplyWaitMs);
  if (m_byReplyState != 1) return m_byReplyState;
  // Received: the target's bit is done; the row goes with the last bit.
  const std::uint32_t remaining = sendTo & ~m_nTargetMask;
  if (m_nTargetMask == 0 || remaining == 0) {
    queue.Delete();
  } else {
    queue.Edit();
    row.SetLong("SNDTO", static_cast<std::int32_t>(remaining));
    queue.Update();
  }
  return 1;
}

// Starts at the table where the last transaction was found, as the next one is likely to be there
// too. With table = 2 the order is 2, 3, 0, 1. On success table is moved to the hit; on failure it
// keeps its value.
bool CUpdMainWindow::LoadQueuedTransaction(double number, int& table) {
  const std::string filter = "[TRANNUM] = " + ExactNumberText(number);
  for (int k = 0; k < 4; ++k) {
    const int t = (table + k) % 4;
    m_pTranRecord->ClearStored();
    if (m_pTranRecord->Load(filter, kTranTables[t])) {
      table = t;
      return true;
    }
  }
  return false;
}

int CUpdMainWindow::SendTransactions(CIdRecordset& queue) {
  // The stream opens with its mark and the sender's site in at least two digits, "_T07" for site
  // 7. The field list must come next, since the receiver takes the first line after the mark as
  // the column names.
  SendSiteLine(formatText("_T%02d", m_nOwnSite));
  AddLine("Sending transactions", true);
  const std::string title = text();
  SendSiteLine(FieldList(*m_pTranRecord));
  int table = 0;
  CTblData& row = *m_pTranSendRecord;
  while (!queue.IsEOF() && !m_bLineBroken) {
    const auto sendTo = static_cast<std::uint32_t>(row.GetLong("SNDTO"));
    // The row waits for other sites only, so it is passed over and stays in the queue.
    if (m_nTargetMask != 0 && (sendTo & m_nTargetMask) == 0) {
      queue.MoveNext();
      continue;
    }
    const double number = row.GetDbl("TRANNUM");
    if (!LoadQueuedTransaction(number, table)) {
      // Its transaction is gone from every table: nothing left to send.
      queue.Delete();
      queue.MoveNext();
      continue;
    }
    setText(formatText("%g Sending", number));
    const std::uint8_t reply = SendQueueRow(queue, row, sendTo, FieldValues(*m_pTranRecord));
    // A refused row stays queued for a later run, and this run goes on with the next row.
    if (reply == 2) AddLine(formatText("Bad result sending %g", number));
    if (reply == 0) {
      if (!m_bLineBroken) AddLine(formatText("Timeout sending %g", number));
      // Without an answer it is unknown whether the other site stored the row, so it stays queued
      // and may be sent again. Setting the flag also holds back the "_E" below and the second
      // stream.
      m_bLineBroken = true;
      break;
    }
    queue.MoveNext();
  }
  setText(title);
  SendSiteLine("_E");
  return 1;
}

// Runs like SendTransactions, but the queue row is itself the data: its own fields are sent, and
// no other table has to be searched.
int CUpdMainWindow::SendDatabaseChanges(CIdRecordset& queue) {
  SendSiteLine(formatText("_S%02d", m_nOwnSite));
  AddLine("Sending database changes", true);
  SendSiteLine(FieldList(*m_pOutboxRecord));
  win::PumpMessages();
  CTblData& row = *m_pOutboxRecord;
  while (!queue.IsEOF() && !m_bLineBroken) {
    const auto sendTo = static_cast<std::uint32_t>(row.GetLong("SNDTO"));
    if (m_nTargetMask != 0 && (sendTo & m_nTargetMask) == 0) {
      queue.MoveNext();
      continue;
    }
    const std::uint8_t reply = SendQueueRow(queue, row, sendTo, FieldValues(row));
    if (reply == 2) AddLine("Bad response", true);
    if (reply == 0) {
      if (!m_bLineBroken) AddLine("Timeout", true);
      m_bLineBroken = true;
      break;
    }
    queue.MoveNext();
  }
  SendSiteLine("_E");
  return 1;
}

void CUpdMainWindow::OnConnect(int error) { m_nConnectState = error == 0 ? 1 : 2; }

void CUpdMainWindow::OnSend(int) {}

void CUpdMainWindow::OnClose(int) {
  // The other site ended the line: the row in flight gets no reply.
  m_bLineBroken = true;
  // Ends the wait in SendQueueRow at once instead of letting it run for the full reply time.
  m_bReplyDone = true;
  // A line closed while still connecting counts as a failed connection, which ends the wait in
  // ConnectToSite.
  if (m_nConnectState == 0) m_nConnectState = 2;
}

// Collects reply bytes up to a zero byte. One read may hold part of a reply or several replies, so
// the unfinished rest stays in m_strReply for the next call.
void CUpdMainWindow::SocketReceive(int error) {
  if (error != 0 || !m_pTermSocket) return;
  char buffer[256] = {};
  const long n = m_pTermSocket->Socket().receive(buffer, 255);
  if (n <= 0) return;
  for (long i = 0; i < n; ++i) {
    if (buffer[i] != '\0') {
      m_strReply += buffer[i];
      // The 65th byte without a closing zero ends the run. The done flag is set with it so that
      // the waiting sender stops at once, with no valid reply.
      if (m_strReply.size() > kMaxReply) {
        AddLine("Reply too long: the line is closed", true);
        m_strReply.clear();
        m_bLineBroken = true;
        m_bReplyDone = true;
        return;
      }
      continue;
    }
    const std::string reply = SiteWireText(m_strReply);
    AddLine(formatText("Socket write response [%s]\r\n", reply));
    m_byReplyState = reply == "OK" ? 1 : reply == "FAIL" ? 2 : 0;
    // Any other text doesn't end the wait, so the row then runs into its timeout unless a valid
    // reply still follows.
    if (m_byReplyState != 0) m_bReplyDone = true;
    m_strReply.clear();
  }
  if (!m_strReply.empty()) AddLine(formatText("SocketReceive [%s]\r\n", SiteWireText(m_strReply)));
}

// ---- the server and its receiver

bool CUpdMainWindow::StartSiteServer(int port, const std::string& peers) {
  m_sitePeers.clear();
  // Splits the list at semicolons, trims blanks and drops empty entries, so "a; ;b;" gives a and
  // b. Without a semicolon the whole text is one entry.
  for (std::size_t start = 0; start <= peers.size();) {
    std::size_t end = peers.find(';', start);
    if (end == std::string::npos) end = peers.size();
    std::string peer = peers.substr(start, end - start);
    while (!peer.empty() && peer.front() == ' ') peer.erase(0, 1);
    while (!peer.empty() && peer.back() == ' ') peer.pop_back();
    if (!peer.empty()) m_sitePeers.push_back(peer);
    start = end + 1;
  }
  // The old server is stopped before the new one starts, since both may want the same port.
  if (m_pSiteServer) m_pSiteServer->Stop();
  m_pSiteServer = std::make_unique<CHTTPSvr>(m_pLog, static_cast<CSiteReceiver*>(this));
  if (m_pSiteServer->Start(port, [this](const std::string& address) { return SitePeerAllowed(address); }))
    return true;
  // A null pointer stands for "no server", which RcvHTTP tests after each line.
  m_pSiteServer.reset();
  return false;
}

// Decides whether a peer may connect, against the site host and the peer list. If neither is set,
// only this computer may.
bool CUpdMainWindow::SitePeerAllowed(const std::string& peer) const {
  std::string address = peer;
  // An IPv4 peer can show up in its IPv6-mapped form; without the prefix it compares equal to a
  // plain entry.
  if (address.rfind("::ffff:", 0) == 0) address.erase(0, 7);
  const bool loopback = IsLoopback(address);
  if (m_sitePeers.empty() && m_strSiteHost.empty()) return loopback;
  // An entry is an address, or a name whose addresses are looked up (for
  // at most 2 s) when no entry names the peer's address itself.
  auto literal = [&](const std::string& entry) { return entry == address || (entry == "localhost" && loopback); };
  auto matches = [&](const std::string& entry) {
    if (literal(entry)) return true;
    for (const std::string& found : platform::comm::hostAddresses(entry, 2000)) {
      std::string a = found;
      if (a.rfind("::ffff:", 0) == 0) a.erase(0, 7);
      if (a == address) return true;
    }
    return false;
  };
  // All direct comparisons come before the first name lookup, so a peer listed by address never
  // waits for the lookup of another entry.
  if (!m_strSiteHost.empty() && literal(m_strSiteHost)) return true;
  for (const std::string& entry : m_sitePeers)
    if (literal(entry)) return true;
  if (!m_strSiteHost.empty() && matches(m_strSiteHost)) return true;
  for (const std::string& entry : m_sitePeers)
    if (matches(entry)) return true;
  return false;
}

// The run is posted so that it starts from the message loop and not inside the server's call,
// because it pumps messages itself.
void CUpdMainWindow::OnAccepted() { post(win::WM_COMMAND, updcmd::SendToSites); }

// Cuts the received bytes into lines and hands each one on. The unfinished line is kept in the
// connection's own state, so a line may span several reads and connections don't mix. A false
// result tells the server to close the connection.
bool CUpdMainWindow::RcvHTTP(HTTPConn& conn, const char* data, std::size_t count) {
  CSiteParseState& s = conn.state;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = data[i];
    if (c != '\r' && c != '\n' && c != '\0') {
      if (s.line.size() >= CSiteParseState::kMaxLine) {
        AddLine(formatText("Line over %d bytes from %s: the connection is closed",
                           static_cast<int>(CSiteParseState::kMaxLine), conn.peerAddress));
        s.line.clear();
        return false;
      }
      s.line += c;
      continue;
    }
    // CR LF and the extra line end after field lists and values produce empty lines, which mean
    // nothing here.
    if (s.line.empty()) continue;
    const std::string line = SiteWireText(s.line);
    s.line.clear();
    AddLine(formatText("RcvHTTP [%s]\r\n", line));
    HandleSiteLine(conn, line);
    // Handling a line can end with the server gone. The connection then must not be touched again,
    // so the loop stops at once.
    if (!m_pSiteServer) return false;
  }
  // (Only the start of a long line: each read would log it all again.)
  if (!s.line.empty()) AddLine(formatText("RcvHTTP leftover[%s]\r\n", SiteWireText(s.line.substr(0, 200))));
  return true;
}

// Needs a line that isn't empty, because its first character is read unchecked. The state goes
// from a stream mark to the field list and then to data lines, until "_E" or a new mark.
void CUpdMainWindow::HandleSiteLine(HTTPConn& conn, const std::string& line) {
  CSiteParseState& s = conn.state;
  if (line.front() == '_') {
    const char kind = line.size() > 1 ? line[1] : '\0';
    if (kind == 'S') {
      AddLine("Receiving system log");
      s.streamMode = 1;
      s.fieldListSeen = false;
    } else if (kind == 'T') {
      AddLine("Receiving transactions");
      s.streamMode = 2;
      s.fieldListSeen = false;
    } else if (kind == 'E') {
      AddLine("End of receive");
      s.streamMode = 0;
    }
    // Marks and field lists get no answer, and the sender waits for none. Each answer therefore
    // belongs to exactly one data row.
    return;
  }
  // Data outside a stream is dropped without an answer.
  if (s.streamMode == 0) return;
  if (!s.fieldListSeen) {
    s.fields = CCsvFields(line);
    s.fieldListSeen = true;
    AddLine(formatText(s.streamMode == 1 ? "SysLog Header [%s]" : "Tran Header [%s]", line));
    return;
  }
  bool ok = false;
  if (s.streamMode == 1) {
    ok = ReceiveChange(s.fields, line);
  } else {
    AddLine(formatText("Tran [%s]", line));
    ok = ReceiveTransaction(s.fields, line);
  }
  m_pSiteServer->SendText(conn, ok ? "OK" : "FAIL");
}

bool CUpdMainWindow::ReceiveChange(const CCsvFields& fields, const std::string& line) {
  if (!m_db.isOpen()) return false;
  // The record and the engine are made on first use and kept for later rows, which is why the
  // record is cleared before each row is read into it.
  if (!m_pRcvChangeRecord) m_pRcvChangeRecord = MakeRecord(m_db, kSysLogTable);
  if (!m_pRcvEngine) m_pRcvEngine = std::make_unique<CRecordChangeEngine>(m_db, m_pLog);
  CTblData& record = *m_pRcvChangeRecord;
  record.ClearStored();
  record.SetFromCsv(fields, line);
  try {
    // Only a result of 1 is answered with "OK". A change that the engine refuses gets "FAIL", so
    // the sender keeps its row.
    return m_pRcvEngine->ApplyRecordChange(record.GetLong("EVENT"), record.GetStr("DESC")) == 1;
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "SYSLOG", true);
    return false;
  }
}

bool CUpdMainWindow::ReceiveTransaction(const CCsvFields& fields, const std::string& line) {
  if (!m_db.isOpen()) return false;
  if (!m_pRcvTranRecord) m_pRcvTranRecord = MakeRecord(m_db, kTranTable);
  if (!m_pRcvEngine) m_pRcvEngine = std::make_unique<CRecordChangeEngine>(m_db, m_pLog);
  double number = 0, multiple = 0;
  // MULTIPLE must be a whole number that fits a 32-bit integer, as it is cast to one below. The
  // range is tested before the cast to long long, which is undefined for values outside that
  // type's range. 2.5 becomes 2 in the cast, differs and is refused.
  if (!KeyNumber(fields, line, "TRANNUM", number) || !KeyNumber(fields, line, "MULTIPLE", multiple) ||
      multiple < 0 || multiple > 2147483647.0 || multiple != static_cast<double>(static_cast<long long>(multiple))) {
    AddLine("Transaction refused: its key is not a number");
    return false;
  }
  // Every field not in the row starts empty, not with the last row's value.
  CTblData& record = *m_pRcvTranRecord;
  record.ClearStored();
  record.SetFromCsv(fields, line);
  const std::string filter = formatText("[TRANNUM] = %s And [MULTIPLE] = %d", ExactNumberText(number),
                                        static_cast<int>(multiple));
  // The search for the key, the new row, the accumulators and the forwarding entry share one
  // transaction, so an error caught below undoes them together.
  dao::Workspace workspace(m_db);
  try {
    workspace.beginTrans();
    CTblData probe(&m_db, "TRAN1");
    probe.Init(kTranTable);
    for (const char* table : kTranTables) {
      probe.ClearStored();
      if (!probe.Load(filter, table)) continue;
      // Nothing has been written yet, and both outcomes below leave the method, so the transaction
      // is ended first. A resend returns true so that the sender can drop its row, while the
      // accumulators stay as they are.
      workspace.rollback();
      // The same transaction again (a resend, or the other stream was
      // first): received; the key of another one is a clash.
      if (probe.GetStr("STATION") == record.GetStr("STATION") &&
          probe.GetTime("TIMEOUT").GetValue() == record.GetTime("TIMEOUT").GetValue())
        return true;
      AddLine(formatText("Transaction %g %d clashes with another in %s", number, static_cast<int>(multiple),
                         std::string(table)));
      return false;
    }
    CIdRecordset rs(m_db, record);
    rs.Open("TRAN1", true);
    rs.AddNew();
    rs.Update();
    rs.Close();
    m_pRcvEngine->UpdateRelatedRecords(kTranTable, record);
    if (m_nRcvForwardMask != 0) {
      // On to the other sites with the transaction, in the same commit.
      CTblData queued(&m_db, "TRANSND");
      queued.Init(kTranSendTable);
      queued.ClearStored();
      queued.SetDbl("TRANNUM", number);
      // The forward mask becomes the SNDTO bits of the new queue row, one for each site, and
      // SendQueueRow clears them one by one as the sites confirm.
      queued.SetLong("SNDTO", m_nRcvForwardMask);
      queued.SetStr("STATION", record.GetStr("STATION"));
      queued.SetLong("MULTIPLE", static_cast<std::int32_t>(multiple));
      CIdRecordset queue(m_db, queued);
      queue.Open("TRANSND", true);
      queue.AddNew();
      queue.Update();
    }
    workspace.commitTrans();
    return true;
  } catch (const dao::DaoError& e) {
    // The error may have come before the transaction began or after it ended, so it is rolled back
    // only if still open.
    if (workspace.inTransaction()) workspace.rollback();
    StationReportDaoError(e, "TRAN1", true);
    m_bRcvDbError = true;
    return false;
  }
}
