#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Mailslots: one-way message slots between the processes of this host.
//
// A slot name is written "\\.\mailslot\NAME" (this host's slot), "\\*\mailslot\NAME"
// (every slot of that name: a broadcast) or as the bare NAME. Names compare
// case-insensitively (ASCII letters). On one host both forms reach the same
// readers; with the LAN transport on (LanTransport.h) a broadcast also goes
// to the other hosts of the site.
//
// Each reader is a Unix datagram socket in the per-user runtime folder:
//   <runtime>/mailslot/<encoded lower-case NAME>/<pid>-<random>.sock
// Several processes may read the same name; a write goes to every reader of
// the name, the writing process's own reader included (a station's own name is
// also its first target, and its records carry its workstation number so that
// it can skip its own). A socket file left by a dead process is skipped and
// removed by the next write to that name. A socket whose path is longer than
// a socket address holds (108 bytes, a deep runtime folder) is bound and
// reached through a descriptor of its folder ("/proc/self/fd/N/FILE").
//
// A reader takes only messages sent by a process of its own user (checked with
// the kernel's sender credentials) and no longer than its maximum size; when
// it is given an exact size, messages of any other size are dropped too.
// Dropped messages are counted, never returned. Messages from other hosts
// (the LAN transport) pass the same size checks.
//
// Readers and writers belong to one thread each (the user-interface thread).
// Writes never wait: a reader whose queue is full (the kernel queues about
// net.unix.max_dgram_qlen messages per reader, 10 by default) misses that
// message and the write reports it as failed.

namespace platform::ipc {

using Bytes = std::vector<std::uint8_t>;

struct SlotAddress {
  std::string name;        // as written, without the "\\.\mailslot\" prefix
  bool broadcast = false;  // written "\\*\mailslot\NAME"
};

// Parses a slot name; nullopt when it is not one of the three forms above,
// the name part is empty, or it names another host ("\\HOST\mailslot\NAME").
std::optional<SlotAddress> parseSlotName(std::string_view text);

struct ReaderOptions {
  std::size_t maxMessageSize = 64 * 1024;  // longer messages are dropped
  std::size_t exactSize = 0;               // when not 0, messages of another size are dropped
};

struct SlotInfo {
  std::size_t waiting = 0;   // accepted messages waiting to be read
  std::size_t nextSize = 0;  // size of the next one (0 when none waits)
};

struct DropCounts {
  std::size_t otherUser = 0;
  std::size_t tooLong = 0;
  std::size_t wrongSize = 0;
  // The LAN transport's (lanDropped()):
  std::size_t unlistedHost = 0;  // a sender that is not one of the site's hosts
  std::size_t ownHost = 0;       // this host's own broadcasts, which came locally
  std::size_t badHeader = 0;     // too short, another magic or version, no slot name
  std::size_t unterminated = 0;  // a name field without its terminator
};

namespace detail {
struct Inbox;
// Hands a message from another host to this process's readers of `name`;
// the number that took it.
std::size_t deliverToReaders(std::string_view name, const std::uint8_t* data, std::size_t size);
}  // namespace detail

class MailslotReader {
 public:
  MailslotReader() = default;
  MailslotReader(MailslotReader&& other) noexcept;
  MailslotReader& operator=(MailslotReader&& other) noexcept;
  MailslotReader(const MailslotReader&) = delete;
  MailslotReader& operator=(const MailslotReader&) = delete;
  ~MailslotReader();

  // Creates a reader for "\\.\mailslot\NAME" or NAME (a broadcast name cannot
  // be read). On failure the reader is closed and ec tells why.
  static MailslotReader create(std::string_view slotName, const ReaderOptions& options,
                               std::error_code& ec);

  bool isOpen() const { return fd_ >= 0; }
  // The socket's descriptor, readable when a message (accepted or not) has
  // arrived. info() and read() take in everything that has arrived, so a
  // descriptor watch should call read() until it returns nullopt.
  int fd() const { return fd_; }
  const std::string& socketPath() const { return path_; }

  // Takes in what has arrived and tells what waits; nullopt when closed.
  std::optional<SlotInfo> info();
  // The next accepted message, or nullopt at once when none waits.
  std::optional<Bytes> read();

  DropCounts dropped() const;

  // Removes the socket file and closes the descriptor.
  void close();

 private:
  void takeIn();

  int fd_ = -1;
  std::string path_;
  std::string folder_;
  ReaderOptions options_;
  std::deque<Bytes> queue_;
  DropCounts dropped_;
  std::shared_ptr<detail::Inbox> inbox_;  // what the LAN transport hands over
};

struct WriteResult {
  std::size_t delivered = 0;  // readers that took the message
  std::size_t failed = 0;     // live readers that could not take it (or a datagram that did not go out)
  std::size_t lanSent = 0;    // datagrams sent to the site's other hosts
  // The message reached at least one reader or went out to the site, and no
  // live reader missed it.
  bool ok() const { return (delivered > 0 || lanSent > 0) && failed == 0; }
};

class MailslotWriter {
 public:
  MailslotWriter() = default;
  MailslotWriter(MailslotWriter&& other) noexcept;
  MailslotWriter& operator=(MailslotWriter&& other) noexcept;
  MailslotWriter(const MailslotWriter&) = delete;
  MailslotWriter& operator=(const MailslotWriter&) = delete;
  ~MailslotWriter();

  // Opens a slot name for writing. Fails (ec = no_such_file_or_directory)
  // when no reader of that name has a socket, as opening a missing slot does,
  // unless it is a broadcast name and the LAN transport is on.
  // (A socket left by a dead reader still counts here; the first write removes
  // it and reaches nobody.)
  static MailslotWriter open(std::string_view slotName, std::error_code& ec);

  bool isOpen() const { return fd_ >= 0; }
  const SlotAddress& address() const { return address_; }

  // Sends one message to every reader of the name as it is at the time of
  // the call, and a broadcast with the LAN transport on to the site.
  WriteResult write(const void* data, std::size_t size);
  WriteResult write(const Bytes& message) { return write(message.data(), message.size()); }

  void close();

 private:
  int fd_ = -1;
  SlotAddress address_;
  std::string folder_;
};

}  // namespace platform::ipc
