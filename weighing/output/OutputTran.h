#pragma once
// The transaction engine with its output: the seven tickets of a
// transaction, the output conditions and the transaction message, and the
// reprint count. The engine below calls these through its virtual calls,
// so the engine never depends on printing.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "weighing/devices/DevCommPort.h"
#include "weighing/output/Tkt.h"
#include "weighing/tran/TranUtl.h"

// The ticket kinds and their settings keys.
class CAsciiFile;

struct CTktKind {
  const char* on;       // on/off key
  const char* table;    // layout table
  const char* printer;  // printer key
  bool commPrinter;     // a "DEVn" printer key names a comm device
};
const CTktKind& TktKind(int kind);

class COutputTranUtl : public CTranUtl {
 public:
  static constexpr int kKinds = 7;
  // As CTranUtl, then the layouts of the kinds that are on and the
  // conditions are loaded.
  COutputTranUtl(platform::dao::Database* pDb, CTblData* pCfg, ISysLogWriter* pSysLog, platform::win::Window* pOwner,
                 std::uint8_t byTranTbl, bool bLoadScripts, bool bFill, ITranHost* pHost = nullptr);

  // The on/off keys; the layout of every kind that is on.
  void LoadTicket();
  // CONDTKT, CONDALT, CONDTRN and CONDMSG with CONDBP into the set.
  void SetTktCond();
  // The comm device that a "DEVn" printer key of kind 2 or 3 names (the
  // main window finds it among its devices); null: none.
  void SetCommPrinter(int kind, CDevCommPort* pDev);
  // Whether the key text names a device: "DEV" and a number, 4-6 characters;
  // the number in `id`.
  static bool IsDevicePrinter(std::string_view text, int& id);

  // Where "DEVn" ASCII destinations are looked up.
  void SetDeviceOwner(IDevOwner* pOwner) { m_pDevOwner = pOwner; }
  // Both from one device list: the ASCII destinations, and the comm
  // printers that the keys of kinds 2 and 3 name ("DEVn": device n, when
  // the list has it).
  void BindDevices(IDevOwner& devices);
  // Said once per destination and program run when its ASCII output is
  // lost: on the station's status line, in a system log row, and to this
  // report when one is set.
  void SetOutputLostReport(std::function<void(const std::string&)> report) { m_lostReport = std::move(report); }
  // The ASCT layout, with AUTO0 as its destination (nothing when empty).
  void LoadAscii();

  bool PrintTicket(bool reprint, int kind, CDevCommPort* pDev) override;
  void OutputAscii() override;
  bool HasAsciiOutput() const override;
  bool TestCond(int kind) override;
  int AskPrompt(int kind) override;
  // The ticket (or the inbound ticket) on a device.
  bool PrintTkt(CDevCommPort* pDev, bool inbound) { return PrintTicket(false, inbound ? 1 : 2, pDev); }
  // REPRT + 1 (255 counting as 0) on every row of the current transaction's
  // number, through the open transaction recordset (else one of its own);
  // with MREC the transaction record keeps its totals.
  void UpdateReprintCount();
  // The totals of every row of a (multi-record) transaction into the
  // transaction record, over the open recordsets: each row that is not void
  // is chained as a summed copy (ReadRelated first) and added into the
  // totals; the last row's TIMEOUT; MEM's NREC the rows counted. A number
  // text that is not a number finds nothing. The rows counted (0: none).
  int LoadTranTotals(std::string_view number);
  // The print stamps of the memory record: operator, name, now, reprint.
  static void SetPrintStamp(std::string_view oper, std::string_view name, bool reprint);

  // ---- exports of the disk utilities. The caller opens the transaction
  // recordset on the selection, adds the totals record "TOT" to the set and
  // loads the layout. The number of rows exported.
  int ExportTrans(platform::win::Window* pOwner, const std::string& path);
  int ExportTableAscii(int table, platform::win::Window* pOwner, const std::string& path);
  // Writes the held lines ("~NUM~" replaced by the count with the layout's
  // option 0x40), then empties them and the count.
  void WriteAsciiLines(CAsciiFile& file, int& count, std::vector<std::string>& lines);

  CTkt& Ticket(int kind) { return m_tkt[static_cast<std::size_t>(kind)]; }

 private:
  bool PrintRaw(int kind, const std::string& printer);
  bool PrintPage(int kind, const std::string& printer);

  std::array<CTkt, kKinds> m_tkt;
  std::array<CDevCommPort*, kKinds> m_commPrinter{};
  IDevOwner* m_pDevOwner = nullptr;
  ITranHost* m_pOutHost;
  std::function<void(const std::string&)> m_lostReport;
};
