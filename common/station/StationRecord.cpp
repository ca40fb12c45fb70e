/*
 * Converts station records between their form in memory and the fixed wire bytes. Encoding fills a
 * zeroed wire struct field by field and copies it out whole; decoding checks size and kind first,
 * so a caller gets a complete record or none. The two functions mirror each other, and a change to
 * one field's treatment must be made in both.
 */
#include "common/station/StationRecord.h"

#include <cstring>
#include <string_view>

#include "platform/sys/CodePage.h"

bool IsStationRecordKind(std::uint8_t kind) {
  switch (kind) {
    case stationkind::SharedWeight:
    case stationkind::ZeroRequest:
    case stationkind::TranNumber:
    case stationkind::TranStored:
    case stationkind::PresenceQuery:
    case stationkind::PresenceAnswer:
    case stationkind::TerminalDone:
    case stationkind::DeviceText:
      return true;
    default:
      return false;
  }
}

StationRecordBytes EncodeStationRecord(const CStationRecord& record) {
  StationRecordWire wire{};
  // Shifting puts the low byte first whatever the host's byte order: 0x01020304 goes out as 04 03
  // 02 01.
  for (int i = 0; i < 4; ++i) wire.sequence[i] = static_cast<std::uint8_t>(record.nSequence >> (8 * i));
  wire.workstation = record.byWorkstation;
  wire.fromDevice = record.byFromDevice;
  wire.toDevice = record.byToDevice;
  // One Windows-1252 byte per character: cutting the bytes cuts characters.
  const std::string text = platform::sys::utf8ToCp1252(record.strText);
  // At most 139 bytes are copied, so the last byte of the zeroed field remains as terminator; a
  // text of 200 characters loses its last 61.
  const std::size_t n = text.size() < kStationRecordTextMax ? text.size() : kStationRecordTextMax;
  for (std::size_t i = 0; i < n; ++i) wire.text[i] = static_cast<std::uint8_t>(text[i]);
  wire.kind = record.byKind;
  for (int i = 0; i < 4; ++i) wire.weightState[i] = record.weightState[i];

  StationRecordBytes bytes{};
  std::memcpy(bytes.data(), &wire, sizeof wire);
  return bytes;
}

std::optional<CStationRecord> DecodeStationRecord(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size != kStationRecordSize) return std::nullopt;
  StationRecordWire wire;
  std::memcpy(&wire, bytes, sizeof wire);
  if (!IsStationRecordKind(wire.kind)) return std::nullopt;
  // The text ends at its last byte at the latest (byte 146): a sender that
  // fills all 140 bytes is read no further than its record.
  wire.text[sizeof wire.text - 1] = 0;
  // The zero just written guarantees a hit, so the pointer is not null and the length below lies
  // between 0 and 139.
  const void* end = std::memchr(wire.text, 0, sizeof wire.text);

  CStationRecord record;
  // The OR builds on nSequence starting at 0. Widening to 32 unsigned bits before the shift keeps
  // a top byte of 0x80 or more out of an int's sign bit.
  for (int i = 0; i < 4; ++i) record.nSequence |= static_cast<std::uint32_t>(wire.sequence[i]) << (8 * i);
  record.byWorkstation = wire.workstation;
  record.byFromDevice = wire.fromDevice;
  record.byToDevice = wire.toDevice;
  const auto textLength = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - wire.text);
  record.strText = platform::sys::cp1252ToUtf8(
      std::string_view(reinterpret_cast<const char*>(wire.text), textLength));
  record.byKind = wire.kind;
  for (int i = 0; i < 4; ++i) record.weightState[i] = wire.weightState[i];
  return record;
}
