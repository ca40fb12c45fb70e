#pragma once
// Builds a field-definition table "F%02d" and the tables defined by it in a
// database, for the record benchmark.

#include <cstdio>
#include <string>
#include <vector>

#include "common/records/FldItem.h"
#include "platform/dao/Database.h"

namespace tbltest {

struct FieldSpec {
  std::string id;
  int typ;
  int flg = 0;
  int ln = 0;
  std::string pr = {};
};

inline std::string DefTableName(int defId) {
  char name[8];
  std::snprintf(name, sizeof name, "F%02d", defId);
  return name;
}

// F%02d with one row per field, KY 1, 2, 3 ... in order.
inline void MakeDefTable(platform::dao::Database& db, int defId, const std::vector<FieldSpec>& fields) {
  using platform::dao::FieldType;
  platform::dao::TableDef t;
  t.name = DefTableName(defId);
  t.fields = {{"KY", FieldType::Long},  {"ID", FieldType::Text, 255}, {"TYP", FieldType::Byte},
              {"FLG", FieldType::Byte}, {"PR", FieldType::Text, 255}, {"LN", FieldType::Byte}};
  t.indexes = {{"PrimaryKey", {{"KY"}}, true, true}};
  db.createTable(t);
  auto rs = db.openRecordset(t.name);
  int ky = 0;
  for (const FieldSpec& f : fields) {
    rs->addNew();
    rs->setValue("KY", ++ky);
    rs->setValue("ID", f.id);
    rs->setValue("TYP", f.typ);
    rs->setValue("FLG", f.flg);
    rs->setValue("PR", f.pr.empty() ? f.id : f.pr);
    rs->setValue("LN", f.ln);
    rs->update();
  }
}

// A table with one column per stored field of `fields` (local fields and
// types without a column are left out) and the given indexes.
inline void MakeDataTable(platform::dao::Database& db, const std::string& name, const std::vector<FieldSpec>& fields,
                          const std::vector<platform::dao::IndexDef>& indexes = {},
                          const std::vector<platform::dao::FieldDef>& extra = {}) {
  using platform::dao::FieldType;
  platform::dao::TableDef t;
  t.name = name;
  t.fields = extra;
  for (const FieldSpec& f : fields) {
    if (!f.id.empty() && f.id[0] == '_') continue;
    switch (f.typ) {
      case FLD_STRING: t.fields.push_back({f.id, FieldType::Text, f.ln > 0 ? f.ln : 255}); break;
      case FLD_DOUBLE: t.fields.push_back({f.id, FieldType::Double}); break;
      case FLD_LONGINT: t.fields.push_back({f.id, FieldType::Long}); break;
      case FLD_BYTE: t.fields.push_back({f.id, FieldType::Byte}); break;
      case FLD_BOOL: t.fields.push_back({f.id, FieldType::Boolean}); break;
      case FLD_TIME: t.fields.push_back({f.id, FieldType::Date}); break;
      case FLD_WEIGHT:
      case FLD_RATE:
        t.fields.push_back({f.id, FieldType::Double});
        t.fields.push_back({f.id + "T", FieldType::Byte});
        break;
      default: break;
    }
  }
  t.indexes = indexes;
  db.createTable(t);
}

inline platform::dao::IndexDef PrimaryKey(const std::string& column) {
  return {"PrimaryKey", {{column}}, true, true};
}

}  // namespace tbltest
