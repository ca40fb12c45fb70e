#pragma once
// What the maintenance lists and the record edit window need of the weighing
// core (the transaction engine, the header's weights, the sound library),
// which lies above this library: an interface the weighing side implements
// and the program installs with SetListServices. Without one, each call says
// that the service is not there (message box) and reports a failure.
#include <cstdint>
#include <string>

#include "common/values/DateTime.h"
#include "common/values/WtValue.h"

class CTblData;

class IListServices {
 public:
  virtual ~IListServices() = default;

  // ---- weight log of vehicles and trailers (table 0 and the key)
  // Deletes the item's weight-log entries inside the caller's workspace
  // transaction; false on a database error (reported).
  virtual bool DeleteWtLog(int table, const std::string& id) = 0;
  // Computes AVGTARE, AVGGROSS and AVGCNT of vehicle `id` again from its
  // remaining entries.
  virtual bool CalcTareAvg(const std::string& id) = 0;
  // Writes one weight-log entry of vehicle `id` (gross 0) for a changed
  // tare, inside the caller's workspace transaction.
  virtual bool LogTare(const std::string& id, const CWtValue& tare, const CDateTime& time) = 0;

  // ---- transactions
  enum class TranResult { Done, NotFound, Voided, Failed };
  // Voids transaction `number` (multiple `multiple`, -1 none) of TRAN1:
  // marks it, takes it out of its accumulators, writes its void ASCII record
  // and its system log event 214 with `number`, all of the database part in
  // one workspace transaction; prints the credit memo when PRTVOID says so
  // and the operator agrees. NotFound, Voided (already void) or Failed
  // (database error, rolled back and reported) change nothing.
  virtual TranResult VoidTran(double number, int multiple) = 0;
  // Reprints the tickets of transaction `number` of table `tranTable` (0-3;
  // 4 all tables); Voided when it is void; Done only when a ticket printed.
  virtual TranResult ReprintTran(int tranTable, double number) = 0;
  // Saves an edited transaction row `rec` of table `table` (30-33), found
  // by TRANNUM `number` and MULTIPLE `multiple` (-1 none): the stored
  // values leave the accumulators unless void, EDITED is set, the new
  // values join them unless void, the row is saved with `logText` and event
  // 217; all in one workspace transaction, rolled back whole on an error.
  virtual bool SaveTranEdit(CTblData& rec, int table, double number, int multiple, const std::string& logText) = 0;

  // ---- header weights and sounds
  // The current scale's weight with its status and mode bytes; false when
  // there is no scale display.
  virtual bool GetScaleWeight(CWtValue& weight, std::uint8_t& status, std::uint8_t& mode) = 0;
  virtual void PlaySound(const std::string& file, int count) = 0;

};

// The installed services (never null: without any, the services that are not there).
IListServices& ListServices();
void SetListServices(IListServices* services);
