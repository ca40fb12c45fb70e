/*
 * Turns the text of a logged record change back into a write on the station database. The text is
 * read strictly from left to right: the table id, then the key, then the field tokens, or for a
 * delete further keys. The id selects the record layout, the key becomes a filter that finds the
 * row, and each field token is converted by the type of its field before it is stored. Added
 * transactions pass through the accumulator update before their row is written. Outcomes are told
 * by the return value and, where a log was given, by its lines.
 */
#include "update/RecordChangeEngine.h"

#include <exception>
#include <utility>
#include <vector>

#include "common/ascii/Tokenizer.h"
#include "common/core/Station.h"
#include "common/records/FldItem.h"
#include "common/records/SqlQuote.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/values/DateTime.h"
#include "common/values/WtValue.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "update/LogCtrl.h"
#include "weighing/tran/TranUtl.h"

using platform::sys::formatText;

namespace {

constexpr int kDelete = 213, kUpdate = 217, kAdd = 218;

// Changes to tables with other ids are refused before a record is built. The ids 30 to 33 are the
// four transaction tables; UpdateRelatedRecords relies on that range when it subtracts 30.
bool Accepted(int id) { return (id >= 0 && id <= 15) || id == 25 || id == 26 || (id >= 30 && id <= 33); }
bool IsTranTable(int id) { return id >= 30 && id <= 33; }

// The filter of a key token ("value" or "value~second").
bool KeyFilter(int id, const std::string& token, std::string& filter) {
  // One key type covers both parts of a two-part key: both are quoted as text or both are checked
  // as numbers. A text key "A~B" gives [first] = 'A' And [second] = 'B', with the table's own
  // field names.
  const bool text = GetTableKeyType(id) == 1;
  const char* key2 = GetTableKey2Field(id);
  std::string first = token, second;
  if (key2) {
    const std::size_t tilde = token.find('~');
    // A two-part key without its second part names no row.
    if (tilde == std::string::npos) return false;
    // The split is at the first tilde, so further ones stay in the second part.
    first = token.substr(0, tilde);
    second = token.substr(tilde + 1);
  }
  const auto part = [&](const char* field, const std::string& value) {
    // A number key must be a number: anything else names no row.
    if (!text) {
      char* end = nullptr;
      const std::string v = value;
      std::strtod(v.c_str(), &end);
      // The number must use up the whole text: "12x" stops at the x and is refused. The filter
      // takes the original text and not the converted double, so no digits are lost. The empty
      // string returned here is the sign of a bad part; a text part is never empty, even for an
      // empty value.
      if (v.empty() || *end != '\0') return std::string();
      return formatText("[%s] = %s", std::string(field), v);
    }
    return formatText("[%s] = '%s'", std::string(field), SqlQuote(value));
  };
  filter = part(GetTableKeyField(id), first);
  if (filter.empty()) return false;
  if (key2) {
    const std::string more = part(key2, second);
    if (more.empty()) return false;
    filter += " And " + more;
  }
  return true;
}

// "number unit": the value text up to the last blank, the unit name after it.
template <class Value>
Value UnitValue(const std::string& text, const char* const* names) {
  // The position of the unit in names is its unit code, so the order of the caller's list matters.
  // With the weight list "12.5 kg" becomes 12.5 with unit 2. A text without a blank or with an
  // unknown unit becomes 0 with unit 0.
  const std::size_t blank = text.rfind(' ');
  if (blank == std::string::npos) return Value(0.0, 0);
  const std::string unit = text.substr(blank + 1);
  for (int u = 0; u < 5; ++u)
    if (unit == names[u]) return Value(std::strtod(text.substr(0, blank).c_str(), nullptr), u);
  return Value(0.0, 0);
}

}  // namespace

void CRecordChangeEngine::Log(std::string_view text) {
  if (m_pLog) m_pLog->AddLine(text);
}

// Drops the first and last character without looking at them, then halves doubled quotes: "5""
// pipe" becomes 5" pipe. Anything shorter than three characters, such as a bare pair of quotes,
// gives an empty text.
std::string CRecordChangeEngine::UnquoteChangeValue(std::string_view value) {
  if (value.size() < 3) return {};
  const std::string_view inner = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

void CRecordChangeEngine::ApplyValue(CTblData& record, const std::string& field, const std::string& value) {
  static const char* const kWeights[] = {"tn", "lb", "kg", "t", "ton"};
  static const char* const kRates[] = {"/tn", "/lb", "/kg", "/t", "/ton"};
  const CFldItem* item = record.FindField(field);
  // A field this station's table doesn't have is skipped, so the rest of the change still applies.
  if (!item) return;
  switch (item->GetType()) {
    case 1: record.SetStrNew(field, UnquoteChangeValue(value)); break;
    case 2: record.SetDblNew(field, std::strtod(value.c_str(), nullptr)); break;
    case 3: record.SetLongNew(field, static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 10))); break;
    // Only the low byte is kept, so 300 is stored as 44. Here and in the other number cases a text
    // that is no number becomes 0.
    case 4: record.SetByteNew(field, static_cast<std::uint8_t>(std::strtol(value.c_str(), nullptr, 10) & 0xFF)); break;
    case 5: record.SetBoolNew(field, std::strtol(value.c_str(), nullptr, 10) != 0); break;
    case 6: {
      // The station's own language-neutral reading, whatever the locale.
      CDateTime time;
      time.ParseDateTime(value);
      record.SetTimeNew(field, time);
      break;
    }
    case 7: record.SetWtNew(field, UnitValue<CWtValue>(value, kWeights)); break;
    case 8: record.SetRateNew(field, UnitValue<CRateValue>(value, kRates)); break;
    default: break;
  }
}

int CRecordChangeEngine::ApplyRecordChange(int event, std::string_view description) {
  if (event != kDelete && event != kUpdate && event != kAdd) return 0;
  Log(formatText("Update [%s]", std::string(description)));
  CTokenizer tok{std::string(description), 0};
  const std::string idText = NextTokenBraced(tok);
  char* end = nullptr;
  const long id = std::strtol(idText.c_str(), &end, 10);
  // The id must be a number to its last character and belong to an accepted table; otherwise the
  // change ends here, before any database access.
  if (idText.empty() || *end != '\0' || !Accepted(static_cast<int>(id))) return 0;
  const int table = static_cast<int>(id);
  const std::string name = GetTableName(table);
  CTblData record(&m_db, name);
  record.Init(table);
  record.ClearAll(1);
  std::string change;
  int result = 0;

  if (event == kDelete) {
    // A delete may list several keys, each handled by itself: a bad one is logged and the loop
    // goes on to the next. An empty token ends the list.
    for (std::string key = NextTokenBraced(tok); !key.empty(); key = NextTokenBraced(tok)) {
      std::string filter;
      if (!KeyFilter(table, key, filter)) {
        Log(formatText("DELETE RECORD *** Error deleting %s record [%s]", name, key));
        continue;
      }
      if (record.Load(filter)) {
        if (record.Delete(filter, true)) {
          Log(formatText("DELETE RECORD Deleted %s record [%s]", name, key));
          result = 1;
        } else {
          Log(formatText("DELETE RECORD *** Error deleting %s record [%s]", name, key));
        }
      } else {
        Log(formatText("DELETE RECORD *** Request to delete %s record which does not exist [%s]", name, key));
        // A record that is already gone counts as done, so the same delete can arrive twice and be
        // confirmed both times.
        result = 1;
      }
    }
    return result;
  }

  const std::string key = NextTokenBraced(tok);
  Log(key);
  std::string filter;
  if (!KeyFilter(table, key, filter)) return 0;
  std::vector<std::pair<std::string, std::string>> fields;
  for (std::string token = NextTokenBraced(tok); !token.empty(); token = NextTokenBraced(tok)) {
    Log(token);
    // The search starts at the second character, so a field name is never empty. The first colon
    // found ends the name, and later ones, as in a time, stay in the value. In an update,
    // NAME:"a"="b" gives the field NAME and the value "b".
    const std::size_t colon = token.find(':', 1);
    if (colon == std::string::npos) continue;
    std::string value = token.substr(colon + 1);
    if (event == kUpdate) {
      // An update's token carries old=new; one without '=' carries no new value.
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos) continue;
      value = value.substr(equals + 1);
    }
    fields.emplace_back(token.substr(0, colon), value);
  }
  for (const auto& [field, value] : fields) ApplyValue(record, field, value);

  // A second record does the looking up, so that loading the stored row doesn't touch the received
  // values in record.
  CTblData probe(&m_db, name);
  probe.Init(table);
  if (event == kAdd) {
    // An add whose row is already there becomes an update of it. This path returns before the
    // accumulators are reached, so a repeated add isn't accumulated again.
    if (probe.Load(filter)) {
      const bool ok = record.Update(filter, nullptr, change, true);
      Log(formatText(ok ? "ADD RECORD Updated %s record [%s]" : "ADD RECORD *** Error updating %s record [%s]", name, key));
      return ok ? 1 : 0;
    }
    if (IsTranTable(table) && record.FindField("MULTIPLE")) {
      // The row keeps the MULTIPLE it came with: forcing 0 would make the
      // second row of a multi-record transaction clash with the first.
      Log(formatText("Station [%s] Trannum [%g] Multiple [%d]", record.GetStrCur("STATION"), record.GetDblCur("TRANNUM"),
                     static_cast<int>(record.GetLongCur("MULTIPLE"))));
      UpdateRelatedRecords(table, record);
    }
    const bool ok = record.AddNew(nullptr, change, true);
    Log(formatText(ok ? "ADD RECORD Added %s record [%s]" : "ADD RECORD *** Error adding %s record [%s]", name, key));
    return ok ? 1 : 0;
  }

  Log(formatText("UPDATE RECORD [%s]", key));
  std::string where = name;
  bool found = probe.Load(filter);
  // A transaction may lie in another transaction table than the one the change names, so the other
  // three are searched with the same filter.
  if (!found && IsTranTable(table)) {
    for (const char* other : {"TRAN1", "TRAN2", "TRAN3", "TRAN4"}) {
      if (other == name || !probe.Load(filter, other)) continue;
      where = other;
      found = true;
      break;
    }
  }
  if (!found) {
    Log(formatText("UPDATE RECORD Request to update %s record which does not exist [%s]", name, key));
    return 0;
  }
  // Only the fields the change names, on the table that holds the row.
  CTblData target(&m_db, where);
  // The field layout follows the id in the change, while the reads and writes go to the table
  // where the row was found.
  target.Init(table);
  target.ClearAll(1);
  for (const auto& [field, value] : fields) ApplyValue(target, field, value);
  const bool ok = target.Update(filter, nullptr, change, true);
  Log(formatText(ok ? "UPDATE RECORD Updated %s record [%s]" : "UPDATE RECORD *** Error updating %s record [%s]", name, key));
  return ok ? 1 : 0;
}

// Also called by the site receiver, inside its open database transaction. Exceptions are reported
// or logged here and not passed on, so the caller continues with its next step.
void CRecordChangeEngine::UpdateRelatedRecords(int tableId, CTblData& received) {
  try {
    CTranUtl tran(&m_db, SysSettings().pRecord.get(), StationGlobals().pSysLog, nullptr,
                  static_cast<std::uint8_t>(tableId - 30), false, false);
    tran.OpenSets("", "");
    if (tran.m_pTran) {
      // These two are set before the received values are assigned, so that a value assigned
      // afterwards takes precedence.
      tran.m_pTran->SetBoolNew("DIRINB", false);
      tran.m_pTran->SetDblNew("UNITS", 0);
      tran.m_pTran->AssignNewFrom(received);
      // A void transaction is loaded like the others but leaves the accumulators alone.
      if (!received.GetBoolCur("VOID")) tran.UpdateAccum(false, false, false);
    }
    tran.CloseSets();
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, "Edit Tran", false);
  } catch (const std::exception&) {
    Log("Exception");
  }
}
