// The command items: one item a posted command 293.
#include <algorithm>

#include "common/records/TableCatalog.h"
#include "common/values/DateTime.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "update/CommandItem.h"
#include "update/LogCtrl.h"
#include "update/UpdMainWindow.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

constexpr int kDefaultSitePort = 3009;
constexpr long kDefaultPurgeDays = 45;

// Midnight of a date as stored.
double Midnight(int year, int month, int day) {
  CDateTime date;
  date.SetDateTime(year, month, day, 0, 0, 0);
  return date.GetValue();
}

}  // namespace

// Runs a single item and then posts the command for the next, so the message loop gets a turn
// between items. The index moves on before the item runs, so a call made while an item is still at
// work takes the following item and not the same one again. When the list is used up, EndRun takes
// over.
void CUpdMainWindow::ProcessCommandItem() {
  if (m_bClosed) return;
  if (m_nNextItem >= m_items.size()) {
    EndRun();
    return;
  }
  const std::string item = m_items[m_nNextItem++];
  const CCommandItem parsed = CCommandItem::Parse(item);
  AddLine("\r\nCommand item: " + parsed.Shown(item));

  bool next = true;
  switch (parsed.letter) {
    case 'X': {
      const auto p = parsed.Parameters(3);
      const int table = static_cast<int>(ItemNumber(p[0]));
      // A number without a table name skips the export but not the run: the next item is still
      // posted.
      if (*GetTableName(table) != '\0') ExportTableFile(table, p[1], p[2]);
      break;
    }
    case 'O':
      CountScans(parsed.Parameters(1)[0]);
      break;
    case 'P': {
      const long kind = ItemNumber(parsed.Parameters(1)[0]);
      AddLine(formatText("Posting %d", static_cast<int>(kind)));
      // Kind 4 posts three times, each with its own limit: on the 17th of May these are midnight
      // of the 17th of May, of the 1st of May and of the 1st of January. Kinds 0 to 3 post once
      // without a date; other numbers only leave the log line. An empty parameter reads as kind 0.
      if (kind == 4) {
        // Read once, so that the three limits belong to the same day even when midnight passes
        // during the posting.
        const CDateTime now = CDateTime::GetCurrentTime();
        PostAndClearTransactions(0, 0, Midnight(now.GetYear(), now.GetMonth(), now.GetDay()), false);
        PostAndClearTransactions(1, 0, Midnight(now.GetYear(), now.GetMonth(), 1), false);
        PostAndClearTransactions(2, 0, Midnight(now.GetYear(), 1, 1), false);
      } else if (kind >= 0 && kind <= 3) {
        PostAndClearTransactions(static_cast<int>(kind), 0, 0, true);
      }
      break;
    }
    case 'W': {
      const auto p = parsed.Parameters(5);
      const long own = ItemNumber(p[2]), target = ItemNumber(p[3]);
      // A site is numbered 1-32: any other number gives no bit of the mask.
      auto inRange = [](long site) { return site >= 1 && site <= 32; };
      // An empty own site and a target of 0 pass silently, while an own site given as "0" is
      // reported. The report does not end the item: the number outside the range simply counts as
      // 0 below.
      if ((!p[2].empty() && !inRange(own)) || (target > 0 && !inRange(target)))
        AddLine("Site numbers are 1 to 32: a number outside gives no site", true);
      m_nOwnSite = inRange(own) ? static_cast<int>(own) : 0;
      // Site 1 is the lowest bit: site 3 gives 1 << 2 = 4, and site 32 the top bit of a 32-bit
      // mask.
      m_nTargetMask = inRange(target) ? (1u << (target - 1)) : 0;
      if (!p[0].empty() && p[0].front() == '*') {
        std::string host = p[0].substr(1);
        long port = kDefaultSitePort;
        if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
          // "*host:4000" gives port 4000 and "*host" keeps 3009, but "*host:" reads as 0 and is
          // refused below.
          port = ItemNumber(host.substr(colon + 1));
          host.erase(colon);
        }
        if (port < 1 || port > 65535) {
          AddLine(formatText("Port [%d] refused: ports are 1 to 65535", static_cast<int>(port)), true);
          break;
        }
        m_strSiteHost = host;
        m_nSitePort = static_cast<int>(port);
        BuildSiteRecords();
        AddLine(formatText("Write Trans to PC Name/IP [%s] Port [%d] Site From [%d] To [%d]", host,
                           static_cast<int>(port), static_cast<int>(own), static_cast<int>(target)));
      } else {
        m_strWritePath[0] = p[0];
        m_strWritePath[1] = p[1];
        m_nWritePathInUse = 0;
        // The host branch stores only 1 to 65535, so 0 marks a target that is a path.
        m_nSitePort = 0;
        BuildSiteRecords();
        AddLine(formatText("Write Trans to [%s] Alt [%s] Site From [%d] To [%d]", p[0], p[1],
                           static_cast<int>(own), static_cast<int>(target)));
      }
      break;
    }
    case 'F':
      StartWatcher(parsed.Parameters(1)[0]);
      break;
    case 'B':
      Backup(parsed.Parameters(1)[0]);
      break;
    case 'Y':
      SetTrayMode(static_cast<int>(ItemNumber(parsed.Parameters(1)[0])));
      break;
    case 'N':
      break;  // decided at creation: no log file for this run
    case 'C':
      CompactDatabaseFile();
      break;
    case 'U': {
      const std::string days = parsed.Parameters(1)[0];
      // Only an empty parameter takes the 45 days; "0" is passed on as 0.
      PurgeSysLog(days.empty() ? kDefaultPurgeDays : static_cast<int>(ItemNumber(days)));
      break;
    }
    case 'T':
      // Queued ahead of the next item's command, which is posted at the end of this method.
      post(win::WM_COMMAND, updcmd::ImportFolder);
      break;
    case 'Q': {
      const std::string minutes = parsed.Parameters(1)[0];
      // A negative number becomes 0, which EndRun takes as closing at once.
      m_nQuitDelay = minutes.empty() ? 0 : static_cast<int>(std::max(0L, ItemNumber(minutes)));
      break;
    }
    case 'I':
    case 'A': {
      const auto p = parsed.Parameters(2);
      const int table = static_cast<int>(ItemNumber(p[0]));
      if (*GetTableName(table) != '\0') ImportItem(table, p[1], parsed.letter == 'I');
      break;
    }
    case 'S':
      SysLogItem(parsed.Parameters(1)[0]);
      break;
    case 'V':
      VerifyPrimaryKeys();
      break;
    case 'E':
      MailItem(parsed);
      break;
    case 'G': {
      // G:port[,peers]: the site server; peers a ';' list of the addresses
      // that may send besides the W target.
      const auto p = parsed.Parameters(2);
      const long port = p[0].empty() ? kDefaultSitePort : ItemNumber(p[0]);
      if (port < 0 || port > 65535) {
        AddLine(formatText("Port [%d] refused: ports are 1 to 65535", static_cast<int>(port)), true);
        break;
      }
      StartSiteServer(static_cast<int>(port), p[1]);
      break;
    }
    case 'R':
      MailExchangeItem(parsed);
      break;
    // When the window could not be created no line will report, so the next item is posted right
    // away.
    case 'D':
      // The items go on when the line is up (command 2014).
      next = !DialUpItem(parsed);
      break;
    case 'H':
      HangUpItem();
      break;
    default:
      // An empty item has the letter 0 and ends here too. Nothing is posted, so EndRun is not
      // reached by this path.
      next = false;  // an unknown letter stops the run here
      break;
  }
  // The item itself may have closed the window, hence the second look at m_bClosed.
  if (next && !m_bClosed) post(win::WM_COMMAND, updcmd::NextItem);
}

void CUpdMainWindow::EndRun() {
  AddLine("Finished with command line");
  m_bCommandLineRunning = false;
  SetRunHost(false);
  // A delay of 0 closes now, a positive one starts the exit timer and a negative one leaves the
  // program open. Item Q cannot set a negative delay.
  if (m_nQuitDelay == 0) {
    m_byQueuedProgram = 0;
    post(win::WM_CLOSE);
  } else if (m_nQuitDelay > 0) {
    AddLine(formatText("Automatic exit in %d minutes", m_nQuitDelay));
    // Minutes to milliseconds: 5 minutes are 300000.
    StartTimer(updtimer::AutoExit, static_cast<unsigned>(m_nQuitDelay) * 60000u);
  }
}
