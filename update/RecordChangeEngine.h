#pragma once
// CRecordChangeEngine: replays the record changes of other sites (system log
// events 213 delete, 217 update, 218 add with their description texts) on
// the station database, and for an added transaction updates the
// accumulators of its related records. Replays write no system log row, so
// a replayed change is not queued again.
#include <string>
#include <string_view>

class CLogCtrl;
class CTblData;
namespace platform::dao {
class Database;
}

class CRecordChangeEngine {
 public:
  CRecordChangeEngine(platform::dao::Database& db, CLogCtrl* log) : m_db(db), m_pLog(log) {}

  // 1 when the change was applied (for a delete: when the record is gone).
  int ApplyRecordChange(int event, std::string_view description);
  void UpdateRelatedRecords(int tableId, CTblData& received);

  // The new value of a field token's value text, by the field's type.
  static void ApplyValue(CTblData& record, const std::string& field, const std::string& value);
  // A String value "..." with two double quotes standing for one.
  static std::string UnquoteChangeValue(std::string_view value);

 private:
  void Log(std::string_view text);
  platform::dao::Database& m_db;
  CLogCtrl* m_pLog;
};
