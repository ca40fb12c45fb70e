/*
 * Converts an ASCII output format between its table rows and memory. TakeRow files one stored row
 * by its ID as the filter, the sort, a record header or a field, and AddRows writes the rows back
 * under the same ID scheme. TakeRow appends fields to what is already there, so Clear comes before
 * a fresh load.
 */
#include "formatter/AscFormat.h"

#include <algorithm>

#include "common/records/IdRecordset.h"
#include "platform/dao/Recordset.h"
#include "common/records/TblData.h"

void CAscFormat::Clear() {
  filter.clear();
  sort.clear();
  filterFlg = 0;
  for (CAscRecordFmt& r : records) r = CAscRecordFmt{};
}

void CAscFormat::TakeRow(const CTblData& row) {
  const std::int32_t id = row.GetLong("ID");
  if (id == -1) {
    filter = row.GetStr("COND");
    filterFlg = row.GetByte("FLG");
    return;
  }
  if (id == -2) {
    sort = row.GetStr("COND");
    return;
  }
  // Negative IDs other than -1 and -2 are dropped here too. For ID 2003 the record is 2003 / 1000
  // = 2, and the field number below is 2003 % 1000 = 3.
  if (id < 0 || id / 1000 >= kRecords) return;
  CAscRecordFmt& r = records[static_cast<std::size_t>(id / 1000)];
  if (id % 1000 == 0) {
    r.cond = row.GetStr("COND");
    r.flg = row.GetByte("FLG");
    return;
  }
  CAscField f;
  f.number = id % 1000;
  f.ln = row.GetByte("LN");
  f.dp = row.GetByte("DP");
  f.flg = row.GetByte("FLG");
  f.sty = row.GetByte("STY");
  f.cond = row.GetStr("COND");
  f.exp = row.GetStr("EXP");
  r.fields.push_back(std::move(f));
}

int CAscFormat::AddRows(CIdRecordset& rs, CTblData& row, int table) const {
  auto add = [&](std::int32_t id, auto fill) {
    rs.AddNew();
    row.ClearAll(1);
    row.SetLong("ID", id);
    if (table >= 0) row.SetLong("TBL", table);
    fill();
    rs.Update();
  };
  if (!filter.empty() || filterFlg != 0)
    add(-1, [&] {
      row.SetStr("COND", filter);
      row.SetByte("FLG", filterFlg);
    });
  if (!sort.empty()) add(-2, [&] { row.SetStr("COND", sort); });
  int fields = 0;
  for (int n = 0; n < kRecords; ++n) {
    const CAscRecordFmt& r = records[static_cast<std::size_t>(n)];
    if (!r.cond.empty() || r.flg != 0)
      add(n * 1000, [&] {
        row.SetStr("COND", r.cond);
        row.SetByte("FLG", r.flg);
      });
    // Fields are numbered anew by position, not by their stored number: fields 1 and 3 of record 2
    // go back as 2001 and 2002, so a deleted field leaves no gap.
    const int count = std::min(static_cast<int>(r.fields.size()), kMaxFields);
    for (int k = 0; k < count; ++k) {
      const CAscField& f = r.fields[static_cast<std::size_t>(k)];
      add(n * 1000 + k + 1, [&] {
        row.SetByte("LN", f.ln);
        row.SetByte("DP", f.dp);
        row.SetByte("FLG", f.flg);
        row.SetStr("COND", f.cond);
        row.SetStr("EXP", f.exp);
        row.SetByte("STY", f.sty);
      });
      ++fields;
    }
  }
  return fields;
}
