/*
 * Sorts incoming station records by kind, checks whether the sender may act on the scale
 * concerned, and passes what remains to the sink. The two device lists must be filled first,
 * because Handle looks up the permitted workstations there. Weights also reset an age that Tick
 * advances, which is how a silent scale is noticed.
 */
#include "station/StationRecordReader.h"

#include <algorithm>

#include "platform/sys/Format.h"

using platform::sys::formatText;

void CStationRecordReader::AddRemoteScale(std::uint8_t id, std::uint8_t slot, const std::vector<std::uint8_t>& owners) {
  Remote r;
  r.id = id;
  r.slot = slot;
  // 0 stands for no single owner, and Handle then refuses the scale's weights: owners {4} gives 4,
  // {4, 7} gives 0.
  r.owner = owners.size() == 1 ? owners.front() : std::uint8_t{0};
  if (owners.size() != 1)
    m_sink.Log(kEventRemoteScaleOwner, formatText("%d %d", static_cast<int>(id), static_cast<int>(owners.size())));
  m_remote.push_back(r);
}

void CStationRecordReader::AddSharedDevice(std::uint8_t id, const std::vector<std::uint8_t>& viewers) {
  m_shared.push_back(Shared{id, viewers, std::nullopt});
}

void CStationRecordReader::Refuse(const CStationRecord& record, std::uint8_t device) {
  // The set outlives the call, so a station that keeps sending the same refused record does not
  // fill the log.
  if (!m_refused.emplace(record.byWorkstation, record.byKind, device).second) return;
  m_sink.Log(kEventStationRecordRefused, formatText("%d %d %d", static_cast<int>(record.byKind),
                                                    static_cast<int>(record.byWorkstation), static_cast<int>(device)));
}

void CStationRecordReader::Handle(const CStationRecord& record) {
  const std::pair<std::uint8_t, std::uint32_t> key{record.byWorkstation, record.nSequence};
  switch (record.byKind) {
    case stationkind::SharedWeight: {
      auto it = std::find_if(m_remote.begin(), m_remote.end(),
                             [&](const Remote& r) { return r.id == record.byFromDevice; });
      if (it == m_remote.end()) return;  // a scale this station does not show
      if (it->owner == 0 || it->owner != record.byWorkstation) {
        Refuse(record, record.byFromDevice);
        return;
      }
      // A repeat leaves before the age is reset, so it does not count as a sign of life.
      if (it->last == key) return;
      it->last = key;
      it->age = 0;
      m_sink.RemoteWeight(it->slot, record);
      return;
    }
    case stationkind::ZeroRequest:
    case stationkind::TranStored:
    case stationkind::TerminalDone:
    case stationkind::DeviceText: {
      auto it = std::find_if(m_shared.begin(), m_shared.end(),
                             [&](const Shared& s) { return s.id == record.byToDevice; });
      // An unknown device is refused and logged here, while an unknown scale in a weight record is
      // passed over silently.
      if (it == m_shared.end() ||
          std::find(it->viewers.begin(), it->viewers.end(), record.byWorkstation) == it->viewers.end()) {
        Refuse(record, record.byToDevice);
        return;
      }
      // The four kinds share one last pair per device, which starts empty and so lets the first
      // record through.
      if (it->last == key) return;
      it->last = key;
      if (record.byKind == stationkind::ZeroRequest) m_sink.ZeroRequest(it->id);
      else if (record.byKind == stationkind::TerminalDone) m_sink.TerminalDone(it->id);
      else if (record.byKind == stationkind::DeviceText) m_sink.DeviceText(it->id, record.strText);
      else m_sink.TranStored(it->id, ParseTranNumber(record.strText));
      return;
    }
    case stationkind::TranNumber:
      m_sink.TranNumber();
      return;
    case stationkind::PresenceQuery:
      m_sink.AnswerPresence();
      return;
    default:
      return;
  }
}

void CStationRecordReader::Tick() {
  for (Remote& r : m_remote) {
    // After a weight the age is 0, so the 101st tick without another reports no data. Starting
    // again from 0 repeats the report every 101 ticks while the silence lasts.
    if (++r.age > kRemoteScaleSilentTicks) {
      r.age = 0;
      m_sink.RemoteNoData(r.slot);
    }
  }
}

std::optional<double> CStationRecordReader::ParseTranNumber(const std::string& text) {
  // Fifteen digits stay below 2^53, so the double holds the number exactly; "407" builds up as 4,
  // 40, 407.
  if (text.empty() || text.size() > 15) return std::nullopt;
  double value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}
