#pragma once
// The TRAN1 rows the posting, update and record file benchmarks start from:
// transaction i (1..rows) of vehicle V<i mod 500>, 2000 a day from
// 1 January 2024, added in one workspace transaction.
#include <string>

#include "common/values/DateTime.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"

namespace bench {

inline void FillTran1(const std::string& path, const std::string& password, int rows) {
  namespace dao = platform::dao;
  dao::Database db;
  dao::OpenOptions o;
  o.password = password;
  db.open(path, o);
  db.workspace().beginTrans();
  auto rs = db.openRecordset("TRAN1", dao::RecordsetType::Table);
  const double start = CDateTime(2024, 1, 1, 0, 0, 0).GetValue();
  for (int i = 1; i <= rows; ++i) {
    rs->addNew();
    rs->setValue("TRANNUM", double(i));
    rs->setValue("MULTIPLE", 0);
    rs->setValue("TIMEOUT", start + i / 2000.0);
    rs->setValue("STATION", "S1");
    rs->setValue("VEHID", "V" + std::to_string(i % 500));
    rs->setValue("GROSSWT", 40000.0 + i % 1000);
    rs->setValue("TAREWT", 15000.0);
    rs->update();
  }
  rs.reset();
  db.workspace().commitTrans();
}

}  // namespace bench
