/*
 * Runs one serial line on top of comm::SerialPort: Open turns a configured name into a device path
 * through the port table shared by the process, and Read and Write then work on the open port.
 * Failures return false or an empty result, and the message box they raise is held back by a flag
 * per operation. The table is consulted only in Open, so a change to it does not move a port that
 * is already open.
 */
#include "weighing/devices/CommPort.h"

#include "common/core/Station.h"
#include "platform/comm/PortNames.h"
#include "platform/sys/Format.h"

namespace comm = platform::comm;

namespace {
std::string& PortTableText() {
  static std::string table;
  return table;
}
}  // namespace

void CCommPort::SetPortTable(std::string table) { PortTableText() = std::move(table); }
const std::string& CCommPort::PortTable() { return PortTableText(); }

void CCommPort::ShowCommError(Op op, const std::string& text) {
  if (m_bFailed[op] || text.empty()) return;
  // Set before the box is shown, so a line polled again and again while failing does not raise a
  // box at each poll.
  m_bFailed[op] = true;
  ++m_nShown;
  StationMessage(text, "HALVIK", msgbox::Ok);
}

bool CCommPort::Open(std::string_view name, std::uint32_t baud, std::uint8_t parity, std::uint8_t data,
                     std::uint8_t stop) {
  Close();
  m_strPath = comm::serialDevicePath(name, PortTable());
  comm::LineSettings line;
  line.baud = baud;
  // 0 gives 7 data bits and 1 gives 8; a setting of 2 would give 9 and is cut to 8 below.
  line.dataBits = data + 7;
  line.parity = parity == 0 ? comm::Parity::None : parity == 1 ? comm::Parity::Even : comm::Parity::Odd;
  line.stopBits = stop == 0 ? comm::StopBits::One : comm::StopBits::Two;
  if (line.dataBits > 8) line.dataBits = 8;
  switch (m_port.open(m_strPath, line)) {
    case comm::OpenStatus::Ok:
      Succeeded(OpOpen);
      return true;
    case comm::OpenStatus::OpenFailed:
      ShowCommError(OpOpen, platform::sys::formatText("Failed to open port [%s]", m_strPath));
      return false;
    case comm::OpenStatus::GetSettingsFailed:
      ShowCommError(OpSetup, "GetCommState failed");
      return true;  // open with the old settings
    case comm::OpenStatus::SetSettingsFailed:
      ShowCommError(OpSetup, "SetCommState failed");
      // The device did open, so it is closed here to keep IsOpen in step with the false result.
      m_port.close();
      return false;
  }
  return false;
}

std::vector<std::uint8_t> CCommPort::Read() {
  if (!m_port.isOpen()) return {};
  // A line error (framing, parity, overrun) makes this poll read nothing;
  // what is queued comes with the next one.
  if (m_port.takeLineError()) return {};
  long queued = m_port.queued();
  if (queued <= 0) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(queued));
  long n = m_port.read(bytes.data(), bytes.size());
  if (n < 0) {
    ShowCommError(OpRead, "ReadFile Failed");
    return {};
  }
  Succeeded(OpRead);
  // A read may deliver fewer bytes than were queued; uncut, the buffer would end in zeros the
  // device never sent.
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

bool CCommPort::Write(std::uint8_t byte) {
  if (!m_port.isOpen()) return false;
  if (!m_port.writeByte(byte)) {
    ShowCommError(OpWrite, "WriteFile failed");
    return false;
  }
  Succeeded(OpWrite);
  return true;
}

bool CCommPort::Escape(int code) {
  if (!m_port.isOpen()) return false;
  if (code == 5) return m_port.setDtr(true);
  if (code == 6) return m_port.setDtr(false);
  return false;
}

void CCommPort::Close() { m_port.close(); }
