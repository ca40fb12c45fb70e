#pragma once
// What the weighing program does with the station records of other
// workstations, apart from the mailslot and the devices themselves: which
// records are taken, from whom, and once only.
//
//  - A weight (kind 1) is taken for a scale of another station shown here
//    only from the scale's owner, the one workstation whose DEV row of that
//    id shares it (TYPE 2). With no owner, or several, that scale takes no
//    records; the set-up logs it once.
//  - Records that act on a local device (kinds 2, 26, 151, 155) are taken
//    only for a local shared scale (TYPE 2) and only from a workstation whose
//    DEV row shows that scale (TYPE 1).
//  - A record another workstation may not send is dropped and logged, once
//    per workstation, kind and device.
//  - Each scale and device acts once on a (sending workstation, sequence
//    number) pair, so a record that arrives twice acts once.
//  - A remote scale that sends nothing for 100 ticks shows no data.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/station/StationRecord.h"

class IStationRecordSink {
 public:
  virtual ~IStationRecordSink() = default;
  virtual void RemoteWeight(std::uint8_t slot, const CStationRecord& record) = 0;
  virtual void RemoteNoData(std::uint8_t slot) = 0;
  virtual void ZeroRequest(std::uint8_t device) = 0;                        // kind 2: ZRO
  virtual void TranStored(std::uint8_t device, std::optional<double> tran) = 0;  // kind 26
  virtual void TranNumber() = 0;                                            // kind 25
  virtual void TerminalDone(std::uint8_t device) = 0;                       // kind 151: TRFDONE
  virtual void DeviceText(std::uint8_t device, const std::string& text) = 0;  // kind 155
  virtual void AnswerPresence() = 0;                                        // kind 100
  // A dropped record or a scale without a single owner, for the system log.
  virtual void Log(int event, const std::string& text) = 0;
};

// System log events of the reader (texts "%d %d %d": kind, workstation,
// device; and "%d %d": scale, owners found).
inline constexpr int kEventStationRecordRefused = 10005;
inline constexpr int kEventRemoteScaleOwner = 10006;
inline constexpr std::uint32_t kRemoteScaleSilentTicks = 100;

class CStationRecordReader {
 public:
  explicit CStationRecordReader(IStationRecordSink& sink) : m_sink(sink) {}

  // A scale of another station in display slot `slot`; `owners` are the
  // workstations whose DEV row of that id has TYPE 2.
  void AddRemoteScale(std::uint8_t id, std::uint8_t slot, const std::vector<std::uint8_t>& owners);
  // A local scale shared with other stations (TYPE 2); `viewers` are the
  // workstations whose DEV row of that id has TYPE 1.
  void AddSharedDevice(std::uint8_t id, const std::vector<std::uint8_t>& viewers);
  bool HasRemoteScales() const { return !m_remote.empty(); }

  void Handle(const CStationRecord& record);
  // One tick of the 100 ms timer: the remote scales age.
  void Tick();

  // A kind-26 text as a transaction number: digits only (at most 15); "*"
  // and anything else give none.
  static std::optional<double> ParseTranNumber(const std::string& text);

 private:
  struct Remote {
    std::uint8_t id = 0, slot = 0, owner = 0;  // owner 0: none or several
    std::uint32_t age = 0;
    std::optional<std::pair<std::uint8_t, std::uint32_t>> last;
  };
  struct Shared {
    std::uint8_t id;
    std::vector<std::uint8_t> viewers;
    std::optional<std::pair<std::uint8_t, std::uint32_t>> last;
  };
  void Refuse(const CStationRecord& record, std::uint8_t device);

  IStationRecordSink& m_sink;
  std::vector<Remote> m_remote;
  std::vector<Shared> m_shared;
  std::set<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> m_refused;
};
