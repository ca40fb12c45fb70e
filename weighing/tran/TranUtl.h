#pragma once
// CTranUtl: the transaction engine. One object holds, for one piece of work,
// every record and recordset needed to read, store, accumulate, log and print
// weighing transactions, and the table set over which the calculation
// scripts, ticket layouts and ASCII formats of a transaction are evaluated.
//
// First passes wait in INP; completions go to TRAN1 with their number,
// charges, accumulators and weight log. The numbering lock is ACCUM opened
// with other users' writes denied; a completion holds it (and the database
// write lock) only for numbering, accumulators, the appends, the INP delete
// and the commit. Questions, rate lookups and order limits come before it;
// printing, ASCII output, station notices and camera waits after it. One
// completion at a time runs in a process (CTranUtl::CompletionInProgress).
//
// Everything runs on the user-interface thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/values/DateTime.h"
#include "common/values/WtValue.h"

namespace platform::dao {
class Database;
class DaoError;
}  // namespace platform::dao
namespace platform::win {
class Window;
}
class CTblData;
class CTblSet;
class CIdRecordset;
class CDevCommPort;
class CVideoCapture;
class ISysLogWriter;

// What the engine needs of the program around it: the other stations'
// scales shown here, station records, the update program's notice, the
// camera and the data folder. The default host uses the station services.
class ITranHost {
 public:
  virtual ~ITranHost() = default;
  // Whether `scale` is one of the other stations' scales shown here.
  virtual bool IsOtherStationScale(std::uint8_t scale) = 0;
  // Sends a station record from this workstation (sender's device 0).
  virtual void SendStationRecord(std::uint8_t kind, std::uint8_t toDevice, const std::string& text) = 0;
  virtual void NotifyUpdateProgram() = 0;
  // The camera of media capture; null when media capture is not in use.
  virtual CVideoCapture* GetCamera() = 0;
  // The data folder, with a trailing '/'.
  virtual std::string GetDataFolder() = 0;
};
// The host over StationServices() and StationConfig(): no other stations'
// scales, no camera.
ITranHost& DefaultTranHost();

// What a store gives back.
enum class TranStatus { Stored, Refused, Failed };
enum class TranRefusal {
  None,
  Busy,            // another completion of this process is in progress
  Rate,            // material not on the order or account (868)
  Condition,       // the transaction message was not answered Yes
  OrderLimit,      // 860, 862, 864
  Cancelled,       // Cancel at the print question (780)
  DuplicateNumber, // 3022 on the transaction row (742)
  LockTimeout,     // the numbering lock was not obtained in time
  BadNumber,       // a number text that is not a number
  NotOpen,         // database or a recordset not open (130, 131)
};
struct CTranResult {
  TranStatus status = TranStatus::Failed;
  TranRefusal reason = TranRefusal::None;
  double number = 0;  // the transaction number given (0 when none)
  bool Stored() const { return status == TranStatus::Stored; }
};

// Texts of the engine's own.
namespace tranmsg {
inline constexpr int DuplicateNumber = 742, DuplicateNumberHelp = 743;
inline constexpr int PrintTicket = 780, PrintTicketHelp = 781;
inline constexpr int RelatedMissing = 798, RelatedMissingHelp = 799;
inline constexpr int OrderWeight = 860, OrderCharge = 862, OrderUnits = 864;
inline constexpr int NotOnOrder = 868, NotOnOrderHelp = 869;
inline constexpr int LockTimeout = 10000;  // message, help line and log event of the numbering lock
}  // namespace tranmsg
namespace tranevent {
inline constexpr int PrintCancelled = 241;
inline constexpr int LockTimeout = 10000;
}  // namespace tranevent

class CTranUtl {
 public:
  static constexpr int kTables = 16;
  static constexpr int kInpTable = 40;

  CTranUtl(platform::dao::Database* pDb, CTblData* pCfg, ISysLogWriter* pSysLog, platform::win::Window* pOwner,
           std::uint8_t byTranTbl, bool bLoadScripts, bool bFill, ITranHost* pHost = nullptr);
  virtual ~CTranUtl();
  CTranUtl(const CTranUtl&) = delete;
  CTranUtl& operator=(const CTranUtl&) = delete;

  // Whether a completion (or a numbered first pass) of this process holds
  // the numbering lock right now.
  static bool CompletionInProgress();

  // ---- the object
  void LoadOptions();
  bool OpenSets(std::string_view filter, std::string_view sort);
  void CloseSets();
  // The transaction of `number` (a number text; empty: the last row of the
  // open recordset), or null; a text that is not a number finds nothing.
  CTblData* FindTran(std::string_view number, std::string_view multiple, bool all);
  int FindInTable(int table, std::string_view filter);
  void ReadRelated(bool quiet);
  void ResetTran();
  void SetKeyField(int table, std::string_view text);
  void CopyKeysFromUser5();
  int RecallTemplate();
  bool SaveRecord(CTblData& record, std::string& change, bool newOnly);
  std::string GetTblStr(int table, std::string_view field) const;
  CWtValue GetTblWt(int table, std::string_view field) const;

  // ---- storing and completing
  CTranResult StoreOpenTran(std::string_view vehicleId, const CWtValue& weight, std::uint8_t scale,
                            CDevCommPort* pTicketDev);
  int RecallFirstPass(std::string_view vehicleId);
  void SetWeights(const CWtValue& current, CWtValue& gross, CWtValue& tare, CWtValue& net);
  void SetStoredTare(const CWtValue& current, CWtValue& gross, CWtValue& tare, CWtValue& net);
  void StampStation(std::uint8_t scale, std::string_view oper);
  CTranResult CompleteTran(std::string& vehicleId, const CWtValue& gross, const CWtValue& tare, const CWtValue& net,
                           bool twoPass, bool ask, bool skipLimit, CDevCommPort* pTicketDev);
  void AfterStore(bool print, double number, CDevCommPort* pTicketDev);
  void CalcCharges();
  void RunCalcRate();
  int LookupMaterialRate();

  // ---- accumulators and order limits
  struct AccumValues {
    std::uint8_t type = 0;
    double loads = 0, charge = 0, units = 0;
    CWtValue net;
  };
  AccumValues GetAccumValues(const CTblData& tran, bool reversal) const;
  void AddToAccumRecord(const AccumValues& v);
  void UpdateAccum(bool reversal, bool writeTran, bool vehicleScript);
  int CheckOrderLimit(const CWtValue& net, double charge, double units, std::uint8_t chargeFlag, bool skip);
  // The ACCUM letter of a transaction type: 'A' + type for 0-7, else 'A'.
  static char AccumLetter(int type) { return type >= 0 && type < 8 ? static_cast<char>('A' + type) : 'A'; }

  // ---- tares and weight log
  void LogWeights(int table, double number, const CWtValue& gross, const CWtValue& tare, const CDateTime& time,
                  bool entered);
  void CalcTareAvg(int table, std::string_view id, bool clearNeed, const CWtValue& tare);
  int AcceptScaleTare();
  void ClearTareLog();
  void DeleteWtLog(int table, std::string_view id);
  int CheckTareExpiry();

  // ---- multi-record transactions
  CTranResult StoreMultiRecord(const CWtValue& gross, const CWtValue& tare, const CWtValue& net, bool base);
  void StoreFirstPassMM(bool skipMain);
  CTranResult CompleteMulti(const CWtValue& gross, const CWtValue& tare, const CWtValue& net, CDevCommPort* pDev,
                            std::uint8_t scale, std::string_view oper, bool force);

  // ---- calls into tickets, ASCII output and output conditions. Here they
  // do nothing; the engine of the output room (weighing/output) fills them.
  // PrintTicket says whether the ticket was printed.
  virtual bool PrintTicket(bool reprint, int kind, CDevCommPort* pDev);
  virtual bool TestCond(int kind);
  virtual int AskPrompt(int kind);
  virtual void OutputAscii();
  virtual bool HasAsciiOutput() const;
  // Chains a copy of the set's records and adds the nine totals fields of
  // the transaction into `totals` (CTblSet::AddSumSet); FreeSumSets drops
  // the copies.
  void AddSumSet(CTblData& totals);
  void FreeSumSets();

  // ---- members
  platform::dao::Database* m_pDb;
  std::unique_ptr<CTblData> m_pTran;
  std::unique_ptr<CTblData> m_pAccum;
  std::array<std::unique_ptr<CTblData>, kTables> m_pTbl;
  std::unique_ptr<CTblData> m_pInp;
  std::unique_ptr<CTblData> m_pOrdMtl;
  std::unique_ptr<CTblData> m_pAcctMtl;
  std::unique_ptr<CIdRecordset> m_pAcctMtlSet;
  std::unique_ptr<CTblSet> m_pSet;
  CTblData* m_pCfg;
  std::unique_ptr<CTblData> m_pOper;
  std::unique_ptr<CTblData> m_pFill;
  std::unique_ptr<CTblData> m_pTranSnd;
  std::unique_ptr<CIdRecordset> m_pTranSndSet;
  std::array<std::unique_ptr<CTblData>, 2> m_pTrl;
  std::array<std::unique_ptr<CIdRecordset>, 2> m_pTrlSet;
  std::array<std::uint8_t, 10> m_byMultiple{};
  std::unique_ptr<CTblData> m_pMM;
  std::array<bool, 7> m_bTktOn{};
  std::unique_ptr<CIdRecordset> m_pTranSet;
  std::array<std::unique_ptr<CIdRecordset>, kTables> m_pTblSet;
  std::unique_ptr<CIdRecordset> m_pOrdMtlSet;
  std::unique_ptr<CIdRecordset> m_pAccumSet, m_pOperSet, m_pInpSet;
  platform::win::Window* m_pOwner;
  ISysLogWriter* m_pSysLog;
  std::uint8_t m_byTranTbl;
  bool m_bFill;
  std::array<std::string, kTables> m_strId;
  std::array<std::string, kTables> m_strIdQ;
  bool m_bNoTare = false;
  bool m_bAltStart = false;
  bool m_bPresetTime = false;
  CDateTime m_tPreset;
  CDevCommPort* m_pDev = nullptr;
  std::uint8_t m_byScale = 0;
  bool m_bKeepInp = false;

 protected:
  // Internal steps of the store road.
  int OpenForStore(std::string& vehicleId, double& number, bool twoPass);
  int UpdateForStore(double& number, const CDateTime& time, const CWtValue& gross, const CWtValue& tare,
                     const CWtValue& net, double charge, double units, std::uint8_t type, bool twoPass);
  void CloseForStore();
  void StoreMedia(double number);
  // Moves files (std::filesystem for now; the file helpers of the platform
  // take this over). False when a file could not be moved.
  static bool MoveMediaFile(const std::string& from, const std::string& to);
  // Moves the files of `fromFolder` whose names start with `prefix` into
  // `toFolder`, each named `toStem` + the part of its name from its last
  // '_' on; a file whose new name exists stays. The number moved.
  static int MoveItemMedia(const std::string& fromFolder, const std::string& prefix, const std::string& toFolder,
                           const std::string& toStem);

 private:
  // Holds the process-wide completion flag for one store.
  class NumberingLock {
   public:
    NumberingLock();
    ~NumberingLock();
    NumberingLock(const NumberingLock&) = delete;
    NumberingLock& operator=(const NumberingLock&) = delete;
  };
  ITranHost& Host() const { return *m_pHost; }
  bool OpenGuardedForStore(CIdRecordset& rs, std::string_view filter, std::string_view source,
                           std::string_view name);
  // The period accumulators of the values, added to the stored values.
  void AddToAccumStored(const AccumValues& v);
  void StoreOpenMaterialRows();
  int RecallMaterialRows(std::string_view vehicleId);
  bool InUse(int table) const;
  bool TrailerInUse(int trailer) const;  // 0: TRL2, 1: TRL3
  std::string VehicleFilter(std::string_view keyField, std::string_view id) const;
  bool Commit(bool forceFlush);
  void SendStationNotices(double number, bool afterStore);
  void NetDelay() const;
  CDateTime StoreTime(bool forTransaction);
  // Opens ACCUM with writes denied, retrying lock conflicts with back-off
  // while pumping messages until the lock wait setting runs out; false (after
  // the message and the log row, or the error report) when it did not open.
  bool OpenAccumLocked(TranRefusal& refusal);
  // Begins the workspace transaction, retrying a held write lock the same way.
  bool BeginLocked(TranRefusal& refusal);
  void ReportLockTimeout();
  void ReportError(const platform::dao::DaoError& e, std::string_view context);
  int LockWaitSeconds() const;
  CDateTime Now() const;

  ITranHost* m_pHost;
};

// The number text of a transaction number with every digit (no exponent).
std::string TranNumberText(double number);
// Parses a number text from a caller (station record, terminal, recall
// field); false when it is not a plain number.
bool ParseTranNumber(std::string_view text, double& number);
