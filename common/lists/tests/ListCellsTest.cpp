// The typed cells of the row cache and the column set of a page.
#include <gtest/gtest.h>

#include "common/lists/ItemInfo.h"
#include "common/records/FldItem.h"
#include "common/values/UnitSettings.h"

namespace {

TEST(ListCells, EachTypeShowsItsValueInTheListsFormat) {
  // Units and the time format are shared by the whole process, so both are set before a cell is
  // read.
  UnitSettings().Reset();
  SetListTimeFormat("%m/%d/%Y (%H:%M)");
  auto d = MakeListCell(2);
  static_cast<CListCellDouble*>(d.get())->value = 12.5;
  EXPECT_EQ(d->GetText(64, kListFmtTwoDecimals), "12.50");
  EXPECT_EQ(d->GetText(64, 0), "12.5");
  auto w = MakeListCell(7);
  // 2000 lb in short tons at a 0.01 division.
  static_cast<CListCellWeight*>(w.get())->unit = WTU_SHORTTON;
  static_cast<CListCellWeight*>(w.get())->value = CWtValue(2000, WTU_POUND).GetAs(WTU_SHORTTON, 0.01);
  EXPECT_EQ(w->GetText(64, 0), "1.00 tn");
  auto b = MakeListCell(5);
  EXPECT_EQ(b->GetText(64, 0), "");
  // DAO stores a true Yes/No value as -1.
  static_cast<CListCellBool*>(b.get())->value = -1;
  EXPECT_EQ(b->GetText(64, 0), "Yes");
  auto t = MakeListCell(6);
  static_cast<CListCellTime*>(t.get())->value = EmptyDateTime();
  EXPECT_EQ(t->GetText(64, 0), "");
  static_cast<CListCellTime*>(t.get())->value = CDateTime(2026, 12, 19, 8, 5, 0);
  EXPECT_EQ(t->GetText(64, 0), "12/19/2026 (08:05)");
  auto r = MakeListCell(8);
  static_cast<CListCellRate*>(r.get())->value = 4.5;
  static_cast<CListCellRate*>(r.get())->unit = WTU_SHORTTON;
  EXPECT_EQ(r->GetText(64, 0), "4.5 /tn");
  auto s = MakeListCell(1);
  // The size of 5 counts the closing zero, so four characters remain.
  static_cast<CListCellString*>(s.get())->value = "ABCDEFGH";
  EXPECT_EQ(s->GetText(5, 0), "ABCD");  // cut to the buffer
  // A type number without a cell class gives null, not some default cell.
  EXPECT_EQ(MakeListCell(9), nullptr);
}

// Fifteen columns are the limit of a page: the sixteenth AddField returns false and leaves count
// at 15. Column 3 has type 7, the weight type, which sets hasWeight. A label of 30 characters is
// cut to 21, while a name of 14 still fits whole.
TEST(ListCells, APageKeepsFifteenColumnsAndCutsNamesAndLabels) {
  CItemInfo page;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(page.AddField("F" + std::to_string(i), "L", i == 3 ? 7 : 1, 50, 0));
  EXPECT_FALSE(page.AddField("F15", "L", 1, 50, 0));
  EXPECT_EQ(page.count, 15);
  EXPECT_EQ(page.hasWeight, 1);
  CItemInfo other;
  other.AddField("PRVTARETIMEXYZ", std::string(30, 'x'), 1, 50, 0);
  EXPECT_EQ(other.names[0], "PRVTARETIMEXYZ");
  EXPECT_EQ(other.labels[0].size(), 21u);
}

}  // namespace
