#pragma once
// CCommPort: the serial line of one device, polled for what is queued.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/comm/SerialPort.h"

class CCommPort {
 public:
  CCommPort() = default;
  ~CCommPort() { Close(); }
  CCommPort(const CCommPort&) = delete;
  CCommPort& operator=(const CCommPort&) = delete;

  // The port table setting ("COM3=/dev/ttyUSB0;..."), process-wide: how a
  // configured port name becomes a device path.
  static void SetPortTable(std::string table);
  static const std::string& PortTable();

  // Opens and sets the line: baud as given, parity 0 none / 1 even / other
  // odd, DATA + 7 data bits, stop 0 one / other two. The object stays usable
  // when this fails (reads then return nothing).
  bool Open(std::string_view name, std::uint32_t baud, std::uint8_t parity, std::uint8_t data, std::uint8_t stop);
  bool IsOpen() const { return m_port.isOpen(); }
  const std::string& GetPath() const { return m_strPath; }

  // The bytes queued now (empty when none or when closed; empty also on a
  // poll during which the driver counted a line error: the bytes then come
  // with the next poll).
  std::vector<std::uint8_t> Read();
  bool Write(std::uint8_t byte);
  // 5 raises DTR, 6 lowers it; false on other codes or when the line has none.
  bool Escape(int code);
  void Close();

  // How many message boxes the port has shown (each failing operation shows
  // its error once, until that operation works again).
  int ErrorsShown() const { return m_nShown; }
  int Fd() const { return m_port.fd(); }

 private:
  enum Op { OpOpen, OpSetup, OpRead, OpWrite, OpCount };
  void ShowCommError(Op op, const std::string& text);
  void Succeeded(Op op) { m_bFailed[op] = false; }

  platform::comm::SerialPort m_port;
  std::string m_strPath;
  bool m_bFailed[OpCount] = {};
  int m_nShown = 0;
};
