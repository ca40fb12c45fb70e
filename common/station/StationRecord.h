#pragma once
// The station record: the fixed 152-byte notice that stations send each
// other over mailslots.
//
//   offset width
//     0     4   sequence number (the sender's send counter, little-endian)
//     4     1   sending workstation number
//     5     1   sender's device number (kind 1; else 0)
//     6     1   device number at the receiver (0 when none)
//     7   140   text, zero-terminated, Windows-1252
//   147     1   kind
//   148     4   weight state of a kind 1 record
//
// In memory the text is UTF-8; it is converted at encoding and decoding
// only, and the encoder cuts it to the 139 characters that leave room for
// the terminator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Record kinds.
namespace stationkind {
inline constexpr std::uint8_t SharedWeight = 1;    // weight of a shared local scale; to every target
inline constexpr std::uint8_t ZeroRequest = 2;     // the receiver's device sends ZRO
inline constexpr std::uint8_t TranNumber = 25;     // transaction number for the transaction windows
inline constexpr std::uint8_t TranStored = 26;     // transaction stored: reload, show its charges
inline constexpr std::uint8_t PresenceQuery = 100;
inline constexpr std::uint8_t PresenceAnswer = 101;  // text: the program letter W, F or C
inline constexpr std::uint8_t TerminalDone = 151;    // the receiver's device sends TRFDONE
inline constexpr std::uint8_t DeviceText = 155;      // raw text for the receiver's device
}  // namespace stationkind

bool IsStationRecordKind(std::uint8_t kind);

// The wire layout, byte for byte. Every member is a byte or an array of
// bytes, so the struct has no padding and its offsets are the wire offsets.
struct StationRecordWire {
  std::uint8_t sequence[4];
  std::uint8_t workstation;
  std::uint8_t fromDevice;
  std::uint8_t toDevice;
  std::uint8_t text[140];
  std::uint8_t kind;
  std::uint8_t weightState[4];
};
static_assert(offsetof(StationRecordWire, sequence) == 0);
static_assert(offsetof(StationRecordWire, workstation) == 4);
static_assert(offsetof(StationRecordWire, fromDevice) == 5);
static_assert(offsetof(StationRecordWire, toDevice) == 6);
static_assert(offsetof(StationRecordWire, text) == 7);
static_assert(offsetof(StationRecordWire, kind) == 147);
static_assert(offsetof(StationRecordWire, weightState) == 148);
static_assert(sizeof(StationRecordWire) == 152);

inline constexpr std::size_t kStationRecordSize = sizeof(StationRecordWire);
inline constexpr std::size_t kStationRecordTextMax = sizeof(StationRecordWire::text) - 1;

using StationRecordBytes = std::array<std::uint8_t, kStationRecordSize>;

struct CStationRecord {
  std::uint32_t nSequence = 0;
  std::uint8_t byWorkstation = 0;
  std::uint8_t byFromDevice = 0;
  std::uint8_t byToDevice = 0;
  std::string strText;  // UTF-8
  std::uint8_t byKind = 0;
  std::array<std::uint8_t, 4> weightState{};

  bool operator==(const CStationRecord&) const = default;
};

// The 152 bytes of a record; the text is cut to kStationRecordTextMax
// Windows-1252 characters and the rest of its field is zero.
StationRecordBytes EncodeStationRecord(const CStationRecord& record);

// The record in `bytes`, or nullopt when it is not one: a size other than
// 152 or an unknown kind. The text ends at its terminator, at the latest at
// the field's last byte (byte 146), which is read as 0.
std::optional<CStationRecord> DecodeStationRecord(const std::uint8_t* bytes, std::size_t size);
