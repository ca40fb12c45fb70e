#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::comm {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };  // 1.5 is sent as 2

struct LineSettings {
  uint32_t baud = 9600;  // bits per second: a standard rate or any other above 0
  int dataBits = 8;      // 5-8
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
};

// What open() managed. The port stays open after a settings failure, so the
// caller chooses whether to keep it with the old settings or close it.
enum class OpenStatus {
  Ok,
  OpenFailed,         // the device could not be opened (or is in use)
  GetSettingsFailed,  // the device is not a terminal line
  SetSettingsFailed,  // a setting was refused (a rate the driver cannot take, ...)
};

// The driver's counts of line errors (as the kernel keeps them per line).
struct LineCounters {
  uint32_t frame = 0, parity = 0, overrun = 0, bufferOverrun = 0, breaks = 0;
  bool operator==(const LineCounters&) const = default;
};

// A serial line used the way the station polls its devices: raw, no flow
// control, DTR and RTS held on, never blocking. A read takes only what is
// queued; a write goes out at once.
//
// The port is opened exclusively: the line is marked exclusive for the kernel
// and an advisory lock is held, so a second program (or a second port object)
// opening the same device fails with EBUSY.
//
// Every call that fails leaves its errno in lastError(); lastErrorText() is
// its text for a message.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  OpenStatus open(const std::string& devicePath, const LineSettings& settings);
  bool isOpen() const { return fd_ >= 0; }
  void close();

  // Applies new line settings to an open port.
  bool configure(const LineSettings& settings);

  // Bytes waiting to be read, -1 on error.
  long queued();

  // Whether the driver counted a line error (framing, parity, overrun,
  // break) since the port was opened or since the last call, which takes it
  // away. A line whose driver keeps no counts (pseudo-terminals, some
  // adapters) never reports one.
  bool takeLineError();

  // Reads up to `capacity` of the bytes already queued; returns at once.
  // The count read (0 when nothing is queued), -1 on error.
  long read(void* buffer, size_t capacity);
  // Every byte queued now (empty when none or on error).
  std::vector<uint8_t> readQueued();

  // Writes at once, waiting at most `timeoutMs` for room in the output queue.
  // Returns the count written; when that is less than `size`, lastError()
  // says why (EAGAIN when the queue stayed full).
  size_t write(const void* data, size_t size, int timeoutMs = 200);
  bool writeByte(uint8_t byte) { return write(&byte, 1) == 1; }

  // Modem control lines (a pseudo-terminal has none: these then fail).
  bool setDtr(bool on);
  bool setRts(bool on);

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int lastError() const { return error_; }
  std::string lastErrorText() const;

  // True when `baud` is a rate the line can be set to (any above 0; the
  // standard ones through the usual settings, others through the kernel's
  // arbitrary rates, which the driver may round or refuse).
  static bool isSupportedBaud(uint32_t baud);
  static bool isStandardBaud(uint32_t baud);

  // For tests: where takeLineError() reads the counts (null: the driver).
  // The source returns false when the line keeps none.
  using LineCounterSource = bool (*)(int fd, LineCounters& out);
  static void setLineCounterSource(LineCounterSource source);

 private:
  bool fail(int error);
  bool setModemLine(int line, bool on);

  int fd_ = -1;
  int error_ = 0;
  std::string path_;
  LineCounters counters_;  // as last seen
};

}  // namespace platform::comm
