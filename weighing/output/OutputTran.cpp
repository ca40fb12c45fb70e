/*
 * Prints tickets, sends ASCII records and exports recordsets for a transaction. The constructor
 * loads the layouts, conditions and ASCII destination; BindDevices comes later, because device
 * printers and the ASCII device sink are looked up through the owner it sets. PrintTicket then
 * takes one of three routes: a device, raw text to a printer, or a drawn page. The walks over a
 * recordset read each row into the shared transaction record, so code that needs its earlier
 * contents must save them first. Exports pass counters and flags to the layouts through the memory
 * record.
 */
#include "weighing/output/OutputTran.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <set>

#include "common/core/Station.h"
#include "common/core/StatusLine.h"
#include "common/expr/TblSet.h"
#include "common/ascii/AsciiFile.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldTime.h"
#include "common/records/FldWeight.h"
#include "common/records/IdRecordset.h"
#include "common/records/SqlQuote.h"
#include "common/records/MemRecord.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/values/UnitSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/print/Printers.h"
#include "platform/print/RawJob.h"
#include "platform/print/qt/PdfJob.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"
#include "weighing/devices/DevCommPort.h"

namespace print = platform::print;

namespace {

// The row number is the kind used throughout: 2 and 3 are tested by number, and it also picks the
// bit in byPrtTxt. Reordering the rows would therefore change behaviour.
constexpr CTktKind kKindTable[COutputTranUtl::kKinds] = {
    {"LOG", "TKTL", "LOGPRT", false},        {"INB", "TKTI", "INBPRT", false},
    {"TKT", "TKT", "TKTPRT", true},          {"ALT", "TKTA", "ALTPRT", true},
    {"STKT1", "TKTS1", "STKT1PRT", false},   {"STKT2", "TKTS2", "STKT2PRT", false},
    {"STKT3", "TKTS3", "STKT3PRT", false},
};
constexpr std::string_view kDefaultPrinter = "[Default Printer]";
// The system log row of a lost ASCII record: the event of an output error.
constexpr int kAsciiLostEvent = 10002;  // an ASCII destination could not be written
constexpr int kPrinterNotFound = 782, kPrinterNotFoundHelp = 783;

// A missing configuration, a missing key and a blank value all come back as empty text, so callers
// need only one test.
std::string CfgText(const CTblData* cfg, std::string_view key) {
  return cfg && cfg->FindField(key) ? cfg->GetStr(key) : std::string();
}
// A Bool key; a key stored as text is on when it reads as a true value.
bool CfgBool(const CTblData* cfg, std::string_view key) {
  const CFldItem* f = cfg ? cfg->FindField(key) : nullptr;
  if (!f) return false;
  if (f->GetType() != 1) return f->IsNonZero();
  std::string t = f->GetText();
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Case has been folded above, so yes and Yes both count. Any other text, ON included, is off.
  return t == "1" || t == "-1" || t == "TRUE" || t == "YES" || t == "Y";
}

// A failed print step, said as the operator sees it: the step, then why.
void ReportPrintFailure(const char* step, const print::PrintStatus& s) {
  StationMessage(step, AppTitle(), msgbox::Ok | msgbox::IconExclamation);
  if (!s.detail.empty()) StationMessage(s.detail, AppTitle(), msgbox::Ok | msgbox::IconExclamation);
}

}  // namespace

// The kind is not checked here; the caller must pass 0 to kKinds - 1.
const CTktKind& TktKind(int kind) { return kKindTable[kind]; }

// The loaders work on m_pSet, so they run in the body, after the base class has been built.
// Without a host the default one is used.
COutputTranUtl::COutputTranUtl(platform::dao::Database* pDb, CTblData* pCfg, ISysLogWriter* pSysLog,
                               platform::win::Window* pOwner, std::uint8_t byTranTbl, bool bLoadScripts, bool bFill,
                               ITranHost* pHost)
    : CTranUtl(pDb, pCfg, pSysLog, pOwner, byTranTbl, bLoadScripts, bFill, pHost),
      m_pOutHost(pHost ? pHost : &DefaultTranHost()) {
  LoadTicket();
  SetTktCond();
  LoadAscii();
}

void COutputTranUtl::LoadAscii() {
  // The owner is read when a record is sent, not now, so a device owner set after construction
  // still works. The sink holds this object's address and must not be called after its end. False
  // means that no device has that id.
  m_pSet->SetAsciiDeviceSink([this](int id, const std::string& text) {
    CDevCommPort* dev = m_pDevOwner ? m_pDevOwner->FindDeviceById(id) : nullptr;
    if (!dev) return false;
    dev->SendStr(text);
    return true;
  });
  const std::string dest = CfgText(m_pCfg, "AUTO0");
  m_pSet->SetAsciiDestination(dest);
  // Without a destination or an open database no layout is loaded. HasAsciiOutput asks for both a
  // destination and a record.
  if (!dest.empty() && m_pDb && m_pDb->isOpen()) m_pSet->LoadAsc("ASCT");
}

bool COutputTranUtl::HasAsciiOutput() const {
  return !m_pSet->GetAsciiDestination().empty() && m_pSet->HasAsciiRecord();
}

void COutputTranUtl::OutputAscii() {
  const CTblSet::AsciiResult r = m_pSet->OutputAscii(m_pOutHost->GetDataFolder());
  if (r != CTblSet::AsciiResult::CannotOpen && r != CTblSet::AsciiResult::NoDevice) return;
  // Said once per destination and run: a station writing every transaction
  // to a missing share would otherwise fill its log.
  static std::mutex guard;
  static std::set<std::string> said;
  const std::string dest = m_pSet->GetAsciiDestination();
  {
    // The set is static and so shared by every object of this class. The lock covers only the
    // lookup; the log, the status line and the callback run outside it.
    std::lock_guard<std::mutex> lock(guard);
    if (!said.insert(dest).second) return;
  }
  const std::string text = "ASCII output lost: " + std::string(r == CTblSet::AsciiResult::NoDevice ? "no device " : "cannot open ") + dest;
  if (m_pSysLog) m_pSysLog->Write(kAsciiLostEvent, false, text);
  if (IStatusLine* line = StationStatusLine()) line->ShowStatusText(text);
  if (m_lostReport) m_lostReport(text);
}

void COutputTranUtl::LoadTicket() {
  for (int k = 0; k < kKinds; ++k) {
    CTkt& tkt = m_tkt[static_cast<std::size_t>(k)];
    // Cleared before the switch is looked at, so a kind that has been turned off keeps no layout
    // from an earlier load.
    tkt.Clear();
    m_bTktOn[static_cast<std::size_t>(k)] = CfgBool(m_pCfg, kKindTable[k].on);
    if (!m_bTktOn[static_cast<std::size_t>(k)] || !m_pDb || !m_pDb->isOpen()) continue;
    // The ticket and the alternate ticket take their conditions from the
    // settings; every other kind from its layout.
    const bool own = k != 2 && k != 3;
    tkt.LoadTicket(m_pSet.get(), kKindTable[k].table, own);
    if (own) m_pSet->SetOutputCond(k, tkt.Page().m_strCondText);
  }
}

void COutputTranUtl::SetTktCond() {
  // Slots 2 and 3 are the ticket and alternate ticket, which LoadTicket leaves for the settings.
  // Slot 7 lies past the seven ticket kinds, 0 to 6. A blank setting leaves its slot as it was.
  static constexpr std::pair<const char*, int> kConds[] = {{"CONDTKT", 2}, {"CONDALT", 3}, {"CONDTRN", 7}};
  for (const auto& [key, slot] : kConds) {
    const std::string text = CfgText(m_pCfg, key);
    if (!text.empty()) m_pSet->SetOutputCond(slot, text);
  }
  const std::string message = CfgText(m_pCfg, "CONDMSG");
  if (!message.empty()) m_pSet->SetPrompt(0, message, CfgBool(m_pCfg, "CONDBP"));
}

void COutputTranUtl::SetCommPrinter(int kind, CDevCommPort* pDev) {
  if (kind >= 0 && kind < kKinds) m_commPrinter[static_cast<std::size_t>(kind)] = pDev;
}

// Gives the ticket and alternate ticket their device when the printer setting names one. An id
// that is not found stores null, and PrintTicket then turns to the device passed to it.
void COutputTranUtl::BindDevices(IDevOwner& devices) {
  SetDeviceOwner(&devices);
  for (int k = 0; k < kKinds; ++k) {
    int id = 0;
    if (kKindTable[k].commPrinter && IsDevicePrinter(CfgText(m_pCfg, kKindTable[k].printer), id))
      SetCommPrinter(k, devices.FindDeviceById(id));
  }
}

// Accepts DEV and one to three digits, so the id is at most 999 and cannot overflow: DEV12 gives
// 12, while DEV and DEV1234 are refused. After a refusal id may hold part of a number, so use it
// only when the result is true.
bool COutputTranUtl::IsDevicePrinter(std::string_view text, int& id) {
  if (text.size() < 4 || text.size() > 6 || !text.starts_with("DEV")) return false;
  id = 0;
  for (char c : text.substr(3)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    id = id * 10 + (c - '0');
  }
  return true;
}

bool COutputTranUtl::TestCond(int kind) { return m_pSet->TestCond(kind); }

int COutputTranUtl::AskPrompt(int kind) { return m_pSet->AskPrompt(kind, m_pOwner); }

// Tries a device first and a printer second. True means that the chosen route reported no failure;
// false also covers a kind out of range and a condition that said no.
bool COutputTranUtl::PrintTicket(bool reprint, int kind, CDevCommPort* pDev) {
  if (kind < 0 || kind >= kKinds) return false;
  // The ticket and the alternate ticket of a store print as their
  // conditions say (a reprint has asked them already).
  if (!reprint && (kind == 2 || kind == 3) && !TestCond(kind)) return false;
  CTkt& tkt = m_tkt[static_cast<std::size_t>(kind)];
  // A device bound to the kind wins over the one passed in; the other kinds use only the one
  // passed in.
  CDevCommPort* comm = kKindTable[kind].commPrinter ? m_commPrinter[static_cast<std::size_t>(kind)] : nullptr;
  if (!comm) comm = pDev;
  if (comm) {
    // The start and stop commands frame the ticket text, so the three calls must stay in this
    // order.
    comm->SendCmd(m_bAltStart ? "PRTSTRT2" : "PRTSTRT");
    tkt.PrtComm(*comm);
    comm->SendCmd("PRTSTOP");
    return true;
  }
  std::string printer = CfgText(m_pCfg, kKindTable[kind].printer);
  if (printer == kDefaultPrinter) {
    const auto found = print::defaultPrinter();
    if (!found) {
      StationMessage("There is no default printer to print the ticket", AppTitle(), msgbox::Ok | msgbox::IconExclamation);
      return false;
    }
    // The placeholder is replaced by a real name here, because both print routes open the printer
    // by name.
    printer = found->name;
  }
  // Each kind has its own bit: a value of 4 sets bit 2, which sends the ticket as raw text and
  // leaves the alternate ticket a drawn page.
  const bool raw = (SysSettings().byPrtTxt >> kind) & 1;
  const bool printed = raw ? PrintRaw(kind, printer) : PrintPage(kind, printer);
  // A reprint counts only once it is on paper.
  if (printed && reprint) UpdateReprintCount();
  return printed;
}

bool COutputTranUtl::PrintRaw(int kind, const std::string& printer) {
  print::RawJob job;
  if (const print::PrintStatus s = job.open(printer); !s) {
    if (s.error == print::PrintError::NoSuchPrinter) {
      StationMessage("Could not find printer", AppTitle(), msgbox::Ok | msgbox::IconExclamation);
    } else {
      ReportPrintFailure("Could not open printer", s);
    }
    return false;
  }
  if (const print::PrintStatus s = job.startDoc("Ticket"); !s) {
    ReportPrintFailure("Could not start document", s);
    return false;
  }
  if (!m_tkt[static_cast<std::size_t>(kind)].PrtDirect(job)) {
    // The document is ended even though the text failed, and its status supplies the reason shown
    // to the operator.
    const print::PrintStatus s = job.endDoc();
    ReportPrintFailure("Could not print the ticket", s);
    return false;
  }
  if (const print::PrintStatus s = job.endDoc(); !s) {
    ReportPrintFailure("Could not print the ticket", s);
    return false;
  }
  return true;
}

bool COutputTranUtl::PrintPage(int kind, const std::string& printer) {
  CTkt& tkt = m_tkt[static_cast<std::size_t>(kind)];
  print::PageSetup setup;
  // Only layouts with flag value 2 bring their own paper size; for the rest the setup keeps its
  // defaults.
  if (tkt.Page().Flags() == 2) {
    setup.paperWidth = tkt.Page().m_nPaperWidth;
    setup.paperLength = tkt.Page().m_nPaperLength;
  }
  print::PrintStatus s;
  std::unique_ptr<print::PageJob> job = print::qt::openPageJob(printer, setup, s);
  if (!job) {
    StationLangMessageOver(m_pOwner, kPrinterNotFound, kPrinterNotFoundHelp, msgbox::IconExclamation, {printer});
    return false;
  }
  if (s = job->startDoc("Ticket"); !s) {
    ReportPrintFailure("Could not start document", s);
    return false;
  }
  if (s = job->startPage(); !s) {
    // From here on a document is open, so a failed page step aborts it before reporting. A failure
    // of startDoc above leaves nothing to abort.
    job->abortDoc();
    ReportPrintFailure("Could not print the ticket", s);
    return false;
  }
  tkt.Prt(job->context(), false);
  if (s = job->endPage(); !s) {
    job->abortDoc();
    ReportPrintFailure("Could not print the ticket", s);
    return false;
  }
  if (s = job->endDoc(); !s) {
    ReportPrintFailure("Could not print the ticket", s);
    return false;
  }
  return true;
}

// Adds one to the reprint count of every row that carries the transaction's number, as a
// multi-record transaction has several.
void COutputTranUtl::UpdateReprintCount() {
  if (!m_pDb || !m_pDb->isOpen()) return;
  const std::string filter = "[TRANNUM] = " + TranNumberText(m_pTran->GetDbl("TRANNUM"));
  // The walk reads each row into the transaction record; a multi-record
  // transaction's record holds its totals, which are put back afterwards.
  std::vector<std::unique_ptr<CFldItem>> kept;
  if (SysSettings().byMrec != 0) kept = m_pTran->SnapshotFields();
  // The engine's recordset when open (it is on the table the transaction
  // was found in), else one of its own on the engine's table.
  CIdRecordset own(*m_pDb, *m_pTran);
  const bool useOwn = !m_pTranSet || !m_pTranSet->IsOpen();
  CIdRecordset& rs = useOwn ? own : *m_pTranSet;
  try {
    if (useOwn) rs.Open(m_pTran->GetQueryName() == "ALLTRANS" ? "TRAN1" : std::string_view(m_pTran->GetQueryName()));
    for (bool found = rs.FindFirst(filter); found; found = rs.FindNext(filter)) {
      rs.Edit();
      const std::uint8_t count = m_pTran->GetByte("REPRT");
      // The count is one byte: 254 becomes 255, and 255 goes on to 1. Plain addition would wrap to
      // 0 and look like a ticket never reprinted.
      m_pTran->SetByte("REPRT", static_cast<std::uint8_t>((count == 255 ? 0 : count) + 1));
      rs.Update();
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "Update Reprint Count", false);
  }
  // Outside the try block, so the recordset is closed after a database error too.
  if (useOwn) rs.Close();
  if (!kept.empty()) m_pTran->RestoreFields(kept);
}

// Sums all rows of one transaction number into the transaction record and returns how many were
// counted. It returns 0 and changes nothing when the text is no number or the recordset is not
// open.
int COutputTranUtl::LoadTranTotals(std::string_view numberText) {
  double number = 0;
  if (!ParseTranNumber(numberText, number) || !m_pTranSet || !m_pTranSet->IsOpen()) return 0;
  // The sums need a record of their own, since each row found is read into m_pTran and would
  // overwrite them.
  CTblData totals(m_pDb, m_pTran->GetTableName());
  totals.Init(30);
  totals.AssignNewFrom(*m_pTran);
  const std::uint8_t unit = UnitSettings().GetStorageUnit();
  for (const char* name : CTblSet::kSumFields) {
    const CFldItem* f = totals.FindField(name);
    // A weight starts as zero in the storage unit, so that it carries a unit; the other sum fields
    // start as a plain 0.
    if (f && f->GetType() == FLD_WEIGHT) {
      totals.SetWtNew(name, CWtValue(0, unit));
    } else {
      totals.SetDblNew(name, 0);
    }
  }
  const std::string filter = "[TRANNUM] = " + TranNumberText(number);
  int counted = 0;
  bool found = false;
  CDateTime timeOut;
  try {
    for (bool row = m_pTranSet->FindFirst(filter); row; row = m_pTranSet->FindNext(filter)) {
      found = true;
      // Taken before the void test, so a voided row counts as found and gives its time but adds
      // nothing to the sums. The last row's time wins. If all rows are void, the record is loaded
      // with zero sums and the result is 0.
      timeOut = m_pTran->GetTime("TIMEOUT");
      if (m_pTran->GetBool("VOID")) continue;
      ++counted;
      ReadRelated(true);
      AddSumSet(totals);
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "Load Tran Totals", false);
  }
  if (found) {
    totals.SetDblNew("TRANNUM", number);
    m_pTran->AssignNewFrom(totals);
    if (SysSettings().byMrec == 2) ReadRelated(true);
    // The totals were copied before the walk and hold the earlier time, so this must come after
    // they are assigned.
    m_pTran->SetTimeNew("TIMEOUT", timeOut);
    std::string change;
    m_pTran->CommitChanges(change, false);
    // NREC is a byte and stops at 255: 300 rows store 255, while the function still returns 300.
    if (CTblData* mem = StationGlobals().pMem) mem->SetByte("NREC", static_cast<std::uint8_t>(std::min(counted, 255)));
  }
  return counted;
}

void COutputTranUtl::SetPrintStamp(std::string_view oper, std::string_view name, bool reprint) {
  CTblData* mem = StationGlobals().pMem;
  if (!mem) return;
  // Writes a field only when the memory record has it, so a layout set without one of these fields
  // is no error.
  auto set = [mem](std::string_view field, auto apply) {
    if (mem->FindField(field)) apply();
  };
  set("OPER", [&] { mem->SetStr("OPER", oper); });
  set("OPNAME", [&] { mem->SetStr("OPNAME", name); });
  set("TIME", [&] { mem->SetTime("TIME", CDateTime::GetCurrentTime()); });
  set("REPRINT", [&] { mem->SetBool("REPRINT", reprint); });
}

// ---- exports

namespace {

constexpr int kExportOpenFailed = 3002, kExportOpenFailedHelp = 3003;
constexpr int kExportingText = 3101;  // a status bar text

// The export's counters in the memory record: the new value, which the
// layout's conditions read, and the stored value, which a field printing
// the counter formats.
void SetMemLong(CTblData& mem, std::string_view name, std::int32_t value) {
  // Both values must be written: with only one of them, conditions and printed counters would
  // disagree.
  mem.SetLong(name, value);
  mem.SetLongNew(name, value);
}
void SetMemByte(CTblData& mem, std::string_view name, std::uint8_t value) {
  mem.SetByte(name, value);
  mem.SetByteNew(name, value);
}
void SetMemBool(CTblData& mem, std::string_view name, bool value) {
  mem.SetBool(name, value);
  mem.SetBoolNew(name, value);
}

// The wait cursor and the status line's progress text of an export, for
// its lifetime; the status line's idle text comes back at its end.
class ExportProgress {
 public:
  explicit ExportProgress(const std::string& path)
      : m_text(platform::sys::formatText(LangString(kExportingText, langtype::HelpLine), path)) {
    // The wait cursor needs a running loop, so an export without one goes on with no cursor.
    if (platform::win::Loop::currentOrNull()) m_cursor.emplace();
  }
  ~ExportProgress() { Show({}); }
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;
  // Each row shows the text again (a message box's help line may have
  // taken the pane meanwhile).
  void Row() const { Show(m_text); }

 private:
  static void Show(std::string_view text) {
    if (IStatusLine* line = StationStatusLine()) line->ShowStatusText(text);
  }
  std::string m_text;
  std::optional<platform::win::WaitCursor> m_cursor;
};

// The grouping text of a Time break field: month, week or day.
std::string GroupText(const CDateTime& t, std::uint8_t sty) {
  const std::uint8_t g = sty & 0x06;
  // The year is part of each text, so March of two years makes two groups. 9 March 2024 gives
  // 202403 by month and 20240309 by day; day is also the choice when neither or both bits are set.
  return t.Format(g == 0x02 ? "%Y%m" : g == 0x04 ? "%Y%U" : "%Y%m%d");
}

}  // namespace

// Writes the held rows of one group. Flag 0x40 puts the group's row count in place of the first
// ~NUM~ of each entry, so with three held rows each shows 3. The count is known only at the
// group's end, which is why rows are held.
void COutputTranUtl::WriteAsciiLines(CAsciiFile& file, int& count, std::vector<std::string>& lines) {
  const bool number = m_pSet->GetAscFilterFlags() & 0x40;
  std::string text;
  for (std::string& line : lines) {
    if (number) {
      if (const std::size_t at = line.find("~NUM~"); at != std::string::npos) line.replace(at, 5, std::to_string(count));
    }
    text += line;
  }
  if (!text.empty()) file.Write(text);
  // Rows and count are emptied together, ready for the next group.
  lines.clear();
  count = 0;
}

// Writes a header, the detail rows and a total after each group, and returns the number of rows.
// PASS tells the layout where it is: 0 for header and details, 1 for totals, 2 for the part after
// held rows.
int COutputTranUtl::ExportTrans(platform::win::Window* pOwner, const std::string& path) {
  const ExportProgress progress(path);
  const std::uint8_t o = m_pSet->GetAscFilterFlags();
  CTblData* acct = m_pSet->GetTable("ACCT");
  // Tested before the file is opened, so an empty recordset leaves an existing file as it is.
  if (!m_pTranSet || !m_pTranSet->IsOpen() || (m_pTranSet->IsEOF() && m_pTranSet->IsBOF())) return 0;
  CTblData* mem = StationGlobals().pMem;
  CTblData* tot = m_pSet->GetTable("TOT");
  if (!mem || !tot) return 0;
  SetMemBool(*mem, "FOUND", true);
  SetMemLong(*mem, "DSP", 0);  // each export counts its groups' rows afresh
  CAsciiFile file;
  if (!file.Open(path, CAsciiFile::modeCreate)) {
    StationLangMessageOver(pOwner, kExportOpenFailed, kExportOpenFailedHelp, msgbox::IconExclamation, {path});
    return 0;
  }
  // Flag 0x04 takes the mark off all accounts first; flag 0x02 further down sets it again on the
  // accounts exported in this run.
  if ((o & 0x04) && acct) {
    CTblData row(m_pDb, "ACCT");
    row.Init(3);
    CIdRecordset rs(*m_pDb, row);
    try {
      rs.Open("ACCT");
      for (; !rs.IsEOF(); rs.MoveNext()) {
        if (!row.GetBool("ARFLAG")) continue;
        rs.Edit();
        row.SetBool("ARFLAG", false);
        rs.Update();
      }
    } catch (const platform::dao::DaoError& e) {
      StationReportDaoError(e, "ACCT", false);
    }
  }
  auto write = [&](unsigned selection) {
    std::string text;
    m_pSet->OutputAsciiToString(text, selection);
    file.Write(text);
    return text;
  };
  const bool related = !(o & 0x01);
  // Header.
  m_pTranSet->MoveFirst();
  SetMemByte(*mem, "PASS", 0);
  if (related) ReadRelated(true);
  SetMemLong(*mem, "REC", 0);
  write(1);

  const CTblSet::AscRecord& rec0 = m_pSet->GetAscRecord(0);
  std::vector<std::string> held;
  int heldCount = 0;
  std::int32_t count = 0;
  bool first = true;
  // AssignNewFrom fills only the new values; committing makes them the current ones that the break
  // test compares with.
  auto commitTot = [tot] {
    std::string change;
    tot->CommitChanges(change, false);
  };
  // When rows are held, pass 1 is written before them and pass 2 after them. Otherwise the details
  // are already in the file and pass 1 simply follows them.
  auto totals = [&] {
    SetMemByte(*mem, "PASS", 1);
    commitTot();
    write(0);
    if (o & 0x20) {
      WriteAsciiLines(file, heldCount, held);
      SetMemByte(*mem, "PASS", 2);
      write(0);
    }
  };
  for (; !m_pTranSet->IsEOF(); m_pTranSet->MoveNext()) {
    ++count;
    SetMemLong(*mem, "REC", count);
    SetMemLong(*mem, "DSP", mem->GetLongCur("DSP") + 1);
    progress.Row();
    if (first) {
      // The first row fills the group record with itself, so it cannot differ from it and cause a
      // break.
      tot->AssignNewFrom(*m_pTran);
      commitTot();
      first = false;
    }
    bool brk = false;
    for (const CTblSet::AscField& f : rec0.fields) {
      if (!(f.sty & 0x01)) continue;
      const CFormulaResult r = m_pSet->EvalFormula(f.exp, false);
      // Only a result that is a named field can be compared, because the group's value is looked
      // up under that name.
      if (!r || r.IsTemporary()) continue;
      const CFldItem* t = tot->FindField(r->GetName());
      if (!t) continue;
      if (r->GetType() == FLD_TIME) {
        // Compares periods, not times: grouped by month, 3 March and 28 March stay together and 1
        // April breaks.
        brk = GroupText(static_cast<const CFldTime&>(*r).GetCurrent(), f.sty) !=
              GroupText(static_cast<const CFldTime*>(t)->GetCurrent(), f.sty);
      } else {
        brk = r->GetText() != t->GetText();
      }
      if (brk) break;
    }
    if (brk) {
      SetMemLong(*mem, "DSP", 1);
      // The old group's totals go out before the group record is refilled below, which would wipe
      // its sums.
      totals();
      SetMemByte(*mem, "PASS", 0);
      tot->AssignNewFrom(*m_pTran);
      commitTot();
      SetMemBool(*mem, "FOUND", true);
      // Read only after the totals, so that the related tables still belonged to the old group
      // while those were written.
      if (related) ReadRelated(true);
    } else {
      if (related) ReadRelated(true);
    }
    // The group sums run on every detail row: the first row of a group
    // takes its value, the later ones add to it.
    for (const CTblSet::AscField& f : rec0.fields) {
      if (!(f.sty & 0x08)) continue;
      const CFormulaResult v = m_pSet->EvalFormula(f.exp, false);
      if (!v) continue;
      // A computed value has no field name of its own and is gathered in TMP.
      CFldItem* target = tot->FindField(v.IsTemporary() || v->GetName().empty() ? std::string_view("TMP") : std::string_view(v->GetName()));
      if (!target) continue;
      // DSP is 1 on a group's first row, so amounts of 100, 50 and 25 give 100, 150 and 175.
      if (mem->GetLongCur("DSP") == 1) {
        target->AssignNewFrom(*v);
      } else {
        CTblSet::AddValueInto(*target, *v);
      }
      target->SetChanged(1);
    }
    std::string text;
    // FOUND goes false once a detail has produced output and is set true again at the next break.
    if (m_pSet->OutputAsciiToString(text, 0) > 0) SetMemBool(*mem, "FOUND", false);
    if (o & 0x20) {
      held.push_back(text);
      ++heldCount;
    } else {
      file.Write(text);
    }
    // The flag on the loaded account is tested first, so an account already marked costs no
    // further database write.
    if ((o & 0x02) && acct && acct->FindField("ARFLAG") && !acct->GetBool("ARFLAG")) {
      const std::string id = m_pTran->GetStr("ACTID");
      CTblData row(m_pDb, "ACCT");
      row.Init(3);
      CIdRecordset rs(*m_pDb, row);
      rs.SetFilter("[ID] = '" + SqlQuote(id) + "'");
      try {
        rs.Open("ACCT");
        if (!rs.IsEOF()) {
          rs.Edit();
          row.SetBool("ARFLAG", true);
          rs.Update();
          // Sets the mark in the loaded account as well, to match the row just stored.
          acct->SetBool("ARFLAG", true);
        }
      } catch (const platform::dao::DaoError& e) {
        StationReportDaoError(e, "ACCT", false);
      }
    }
  }
  // No row follows the last group to cause a break, so its totals are written here.
  totals();
  file.Close();
  return count;
}

// Writes one ASCII record for each row of a table and returns the number of rows reached, also
// when a database error ends the walk early.
int COutputTranUtl::ExportTableAscii(int table, platform::win::Window* pOwner, const std::string& path) {
  if (table < 0 || table >= kTables || !m_pTbl[static_cast<std::size_t>(table)] || !m_pDb) return 0;
  const ExportProgress progress(path);
  CTblData& record = *m_pTbl[static_cast<std::size_t>(table)];
  CIdRecordset rs(*m_pDb, record);
  int count = 0;
  try {
    rs.Open(record.GetTableName());
    // Leaves before the file is created, so an empty table produces no file.
    if (rs.IsEOF()) return 0;
    CAsciiFile file;
    if (!file.Open(path, CAsciiFile::modeCreate)) {
      StationLangMessageOver(pOwner, kExportOpenFailed, kExportOpenFailedHelp, msgbox::IconExclamation, {path});
      return 0;
    }
    CTblData* mem = StationGlobals().pMem;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      ++count;
      // Unlike the transaction export, this one works without a memory record; the layout then
      // gets no row number.
      if (mem) SetMemLong(*mem, "REC", count);
      progress.Row();
      m_pSet->OutputAsciiToFile(file);
    }
    file.Close();
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, record.GetTableName(), false);
  }
  return count;
}
