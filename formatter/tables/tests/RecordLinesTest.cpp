// The record text lines the ticket editor copies: the names line and the
// values line of a record, separated by commas, each ended by CR LF.
#include <gtest/gtest.h>

#include <string>

#include "common/records/TblData.h"

namespace {

TEST(RecordLines, NamesAndValuesInFieldOrder) {
  CTblData empty(nullptr, "NONE");
  std::string text = "kept:";
  empty.AppendFieldNames(text);
  empty.AppendFieldValues(text);
  EXPECT_EQ(text, "kept:\r\n\r\n");  // no fields: only the line ends

  CTblData rec(nullptr, "VEH");
  rec.AddField("ID", FLD_STRING, 0, 20, "Vehicle");
  rec.AddField("AXLES", FLD_LONGINT, 0, 3, "Axles");
  rec.AddField("VHTARE", FLD_WEIGHT, 0, 10, "Tare");
  rec.SetStr("ID", "A,B \"1\"");
  rec.SetLong("AXLES", 5);
  rec.SetWt("VHTARE", CWtValue(12500, WTU_POUND));
  std::string names, values;
  rec.AppendFieldNames(names);
  rec.AppendFieldValues(values);
  // A weight is two columns, its value and its unit, in both lines.
  EXPECT_EQ(names, "\"ID\",\"AXLES\",\"VHTARE\",\"VHTARET\"\r\n");
  EXPECT_EQ(values, "\"A,B \"\"1\"\"\",5,12500.00,1\r\n");
}

}  // namespace
