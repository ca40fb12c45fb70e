// The primary keys of VEH and INP, which follow the settings ACCTVEH and
// TRFIRST: the key a new table gets, and item V's check of existing ones.
#include <string>
#include <vector>

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "platform/dao/Error.h"
#include "update/UpdMainWindow.h"

namespace dao = platform::dao;

namespace {

constexpr int kVehTable = 0, kInpTable = 40;

// A missing settings record or field reads as 0, which leads to the keys without an owner field.
int Setting(const char* key) {
  const CTblData* settings = SysSettings().pRecord.get();
  return settings && settings->FindField(key) ? settings->GetByte(key) : 0;
}

}  // namespace

// The order of the fields matters, because VerifyPrimaryKeys compares them by position. With
// acctVeh 2 and trFirst 0, VEH gets OWNID, ID and INP gets OWNID, VEHID, MULTIPLE. An empty list
// means that the table's key is not decided here.
std::vector<std::string> PrimaryKeyFields(int tableId, int acctVeh, int trFirst) {
  const char* owner = acctVeh == 1 ? "ACTID" : acctVeh == 2 ? "OWNID" : nullptr;
  if (tableId == kVehTable) return owner ? std::vector<std::string>{owner, "ID"} : std::vector<std::string>{"ID"};
  if (tableId != kInpTable) return {};
  // A station numbering its first passes keys them by number, whatever
  // owns its vehicles (the builder and the check agree on it).
  if (trFirst == 2) return {"TRANNUM", "MULTIPLE"};
  if (owner) return {owner, "VEHID", "MULTIPLE"};
  return {"VEHID", "MULTIPLE"};
}

// Only adds the index to the definition in memory; the caller has to create it in the database.
// For a table without key fields it returns false and leaves def as it was.
bool CreatePrimaryKey(dao::TableDef& def, int tableId) {
  const std::vector<std::string> fields = PrimaryKeyFields(tableId, Setting("ACCTVEH"), Setting("TRFIRST"));
  if (fields.empty()) return false;
  dao::IndexDef index;
  index.name = "PrimaryKey";
  index.primary = index.unique = true;
  for (const std::string& f : fields) index.fields.push_back(dao::IndexField{f, false});
  def.indexes.push_back(std::move(index));
  return true;
}

void CUpdMainWindow::VerifyPrimaryKeys() {
  const int acctVeh = Setting("ACCTVEH"), trFirst = Setting("TRFIRST");
  try {
    for (int id : {kVehTable, kInpTable}) {
      const std::string name = GetTableName(id);
      if (!m_db.tableExists(name)) continue;
      const std::vector<std::string> expected = PrimaryKeyFields(id, acctVeh, trFirst);
      bool found = false, matches = false;
      for (const dao::IndexDef& index : m_db.indexes(name)) {
        if (index.name != "PrimaryKey") continue;
        found = true;
        // The sizes are compared first so that the loop can't read past the index's fields. The
        // same fields in another order count as a mismatch.
        matches = index.fields.size() == expected.size();
        for (std::size_t i = 0; matches && i < expected.size(); ++i) matches = index.fields[i].name == expected[i];
      }
      if (found && matches) continue;
      if (found) {
        // Only the replacement of an existing key is asked about; a missing one is made without a
        // question. Any answer but Yes keeps the old key and goes on to the next table.
        const int text = id == kInpTable ? 9828 : (acctVeh == 1 || acctVeh == 2) ? 9824 : 9826;
        if (StationLangMessageOver(this, text, text + 1, msgbox::YesNo | msgbox::IconQuestion) != msgbox::IdYes)
          continue;
        // The new index has the same name, so the old one must go first.
        m_db.deleteIndex(name, "PrimaryKey");
      }
      // A throwaway definition that just carries the index from CreatePrimaryKey to createIndex.
      // front() is valid because both ids in this loop yield key fields.
      dao::TableDef def;
      def.name = name;
      CreatePrimaryKey(def, id);
      m_db.createIndex(name, def.indexes.front());
      AddLine(platform::sys::formatText("Primary key of [%s] made on the settings' fields", name));
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, "VEH/INP", false);
  }
}
