/*
 * Checks the fixed 152-byte form of a station record in both directions: encoding puts the fields
 * at set offsets, and decoding restores them or refuses the buffer. The tests start from one
 * sample record, change its text or a raw byte, and look at the result. Text is UTF-8 in the
 * record and Windows-1252 in the bytes, so its length limit counts characters after the
 * conversion.
 */
#include "common/station/StationRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The sequence number has four different bytes, so a wrong byte order shows in the offset test.
// The text has 12 characters, which puts its last one at offset 7 + 11 = 18 and the terminator at
// 19.
CStationRecord sample() {
  CStationRecord r;
  r.nSequence = 0x04030201u;
  r.byWorkstation = 7;
  r.byFromDevice = 3;
  r.byToDevice = 9;
  r.strText = "  12340 lb G";
  r.byKind = stationkind::SharedWeight;
  r.weightState = {1, 0, 2, 255};
  return r;
}

TEST(StationRecord, FieldsSitAtTheirOffsets) {
  const StationRecordBytes b = EncodeStationRecord(sample());
  struct Field {
    std::size_t offset;
    std::uint8_t value;
  } fields[] = {
      {0, 0x01}, {1, 0x02}, {2, 0x03}, {3, 0x04},           // sequence, little-endian
      {4, 7},    {5, 3},    {6, 9},                          // workstation, devices
      {7, ' '},  {9, '1'},  {18, 'G'}, {19, 0}, {146, 0},    // text, its terminator, zero fill
      {147, stationkind::SharedWeight},                      // kind
      {148, 1},  {149, 0},  {150, 2},  {151, 255},           // weight state
  };
  for (const Field& f : fields) EXPECT_EQ(b[f.offset], f.value) << "offset " << f.offset;

  auto back = DecodeStationRecord(b.data(), b.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample());
}

TEST(StationRecord, TextIsWindows1252AndCutToLeaveTheTerminator) {
  CStationRecord r = sample();
  r.strText = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE4\xB8\x80";  // "Grüße € 一"
  StationRecordBytes b = EncodeStationRecord(r);
  // Each accented letter and the euro sign shrink to one byte; the last character has no
  // Windows-1252 code and becomes a question mark, so decoding cannot bring it back.
  const char expected[] = "Gr\xFC\xDF" "e \x80 ?";
  EXPECT_EQ(0, std::memcmp(b.data() + 7, expected, sizeof expected));  // terminator included
  EXPECT_EQ(DecodeStationRecord(b.data(), b.size())->strText, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC ?");

  // Characters count, not UTF-8 bytes: 200 two-byte characters keep 139.
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "\xC3\xA9";  // é
  r.strText = longText;
  b = EncodeStationRecord(r);
  // The 139th character sits at offset 145 and the terminator at 146, right before the kind at
  // 147.
  EXPECT_EQ(b[7 + 138], 0xE9);
  EXPECT_EQ(b[7 + 139], 0);
  EXPECT_EQ(b[147], stationkind::SharedWeight);  // the kind is not overwritten
  EXPECT_EQ(DecodeStationRecord(b.data(), b.size())->strText, longText.substr(0, 2 * 139));
}

TEST(StationRecord, MalformedRecordsAreRefused) {
  const StationRecordBytes good = EncodeStationRecord(sample());
  EXPECT_FALSE(DecodeStationRecord(good.data(), 151));
  EXPECT_FALSE(DecodeStationRecord(nullptr, 152));
  // The first 152 bytes are a valid record, so the size alone must cause the refusal.
  std::uint8_t longer[153] = {};
  std::memcpy(longer, good.data(), good.size());
  EXPECT_FALSE(DecodeStationRecord(longer, sizeof longer));

  // Refused kinds lie right beside accepted ones, such as 24 and 27 around 25 and 26, so a range
  // that is one too wide fails here.
  for (int kind : {0, 3, 24, 27, 99, 102, 150, 152, 154, 156, 255}) {
    StationRecordBytes b = good;
    b[147] = static_cast<std::uint8_t>(kind);
    EXPECT_FALSE(DecodeStationRecord(b.data(), b.size())) << "kind " << kind;
  }
  for (int kind : {1, 2, 25, 26, 100, 101, 151, 155}) {
    StationRecordBytes b = good;
    b[147] = static_cast<std::uint8_t>(kind);
    EXPECT_TRUE(DecodeStationRecord(b.data(), b.size())) << "kind " << kind;
  }

  // A text that fills its 140 bytes ends before the last one (byte 146).
  StationRecordBytes unterminated = good;
  std::memset(unterminated.data() + 7, 'x', 140);
  EXPECT_EQ(DecodeStationRecord(unterminated.data(), unterminated.size())->strText, std::string(139, 'x'));
  EXPECT_EQ(unterminated[7 + 139], 'x');  // the caller's bytes stay as they were
}

}  // namespace
