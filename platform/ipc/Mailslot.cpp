/*
 * Implements mailslots as Unix datagram sockets, with one folder per slot name and one socket file
 * per reader in it. A reader binds its file and pulls messages from the kernel, and from an inbox
 * the LAN transport fills, into its own queue. A writer lists the folder and sends a copy to the
 * reader files it finds, plus one LAN datagram for a broadcast name while the transport is on. The
 * folder is the registry of local readers, and writers clear away the files of dead ones. Inboxes
 * are shared between threads and have a mutex; a reader's own queue has none.
 */
#include "platform/ipc/Mailslot.h"

#include "platform/ipc/FileNames.h"
#include "platform/ipc/LanTransport.h"
#include "platform/sys/RuntimeDir.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::ipc {
namespace {

constexpr std::string_view kSlotWord = "mailslot";
constexpr std::size_t kMaxQueued = 1024;    // taken-in messages kept before the kernel queue is left alone
constexpr int kMaxTakeInPerCall = 256;      // a flood cannot keep one call busy
constexpr int kMaxReceivedFds = 16;         // room for descriptors a sender might attach

std::error_code errnoCode(int e) { return {e, std::generic_category()}; }

// <runtime>/mailslot/<encoded lower-case name>; empty with ec set on failure.
std::string slotFolder(const std::string& name, std::error_code& ec) {
  // Lowering before encoding makes names that differ only in ASCII case share one folder.
  std::string file = encodeFileName(asciiLower(name));
  if (file.empty()) {
    ec = std::make_error_code(std::errc::filename_too_long);
    return {};
  }
  try {
    return platform::sys::runtimeSubFolder("mailslot") + "/" + file;
  } catch (const std::runtime_error&) {
    ec = std::make_error_code(std::errc::permission_denied);
    return {};
  }
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  if (path.size() >= sizeof(addr.sun_path)) return false;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The address of `file` in `folder`: its path when that fits a socket
// address (108 bytes), else the same file reached through `folderFd`, an
// open descriptor of the folder ("/proc/self/fd/N/file"), so that a deep
// runtime folder still holds readers. False when neither fits.
bool fillAddress(const std::string& folder, int folderFd, const std::string& file, sockaddr_un& addr) {
  if (fillAddress(folder + "/" + file, addr)) return true;
  return folderFd >= 0 && fillAddress("/proc/self/fd/" + std::to_string(folderFd) + "/" + file, addr);
}

// An O_PATH descriptor of a folder, closed with the object.
struct FolderHandle {
  explicit FolderHandle(const std::string& folder) : fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderHandle() {
    if (fd >= 0) ::close(fd);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd;
};

std::string randomTag() {
  std::uint8_t raw[8] = {};
  if (::getrandom(raw, sizeof(raw), 0) != static_cast<ssize_t>(sizeof(raw))) {
    // Without the random source the pid and the clock still make a clash unlikely,
    // and bind() refuses a name in use, which the caller retries.
    auto t = static_cast<std::uint64_t>(::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&raw);
    std::memcpy(raw, &t, sizeof(raw));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (std::uint8_t b : raw) {
    tag += kHex[b >> 4];
    tag += kHex[b & 0xF];
  }
  return tag;
}

// A reader's socket file: "<pid>-<hex>.sock".
bool isReaderFile(const char* name) {
  std::string_view n(name);
  return n.size() > 5 && n.substr(n.size() - 5) == ".sock" && n[0] >= '0' && n[0] <= '9';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

}  // namespace

// ---------------------------------------------------------------- LAN inboxes

// A reader's share of what the LAN transport hands over; the transport may
// hand over from the thread of another reader of this process.
struct detail::Inbox {
  std::string lowerName;
  ReaderOptions options;
  std::mutex mutex;
  std::deque<Bytes> queue;
  DropCounts dropped;
};

namespace {

std::mutex& inboxesMutex() {
  static std::mutex m;
  return m;
}
// Weak pointers let the reader own its inbox: once close() releases it, the entry expires and is
// skipped until the next registration erases it.
std::vector<std::weak_ptr<detail::Inbox>>& inboxes() {
  static std::vector<std::weak_ptr<detail::Inbox>> list;
  return list;
}

std::shared_ptr<detail::Inbox> registerInbox(const std::string& name, const ReaderOptions& options) {
  auto inbox = std::make_shared<detail::Inbox>();
  inbox->lowerName = asciiLower(name);
  inbox->options = options;
  std::lock_guard lock(inboxesMutex());
  auto& list = inboxes();
  std::erase_if(list, [](const std::weak_ptr<detail::Inbox>& w) { return w.expired(); });
  list.push_back(inbox);
  return inbox;
}

}  // namespace

std::size_t detail::deliverToReaders(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const std::string lower = asciiLower(name);
  // Strong references are gathered under the list's mutex and used after its release, so the list
  // lock is not held while an inbox is locked, and a reader closing meanwhile cannot free its
  // inbox under us.
  std::vector<std::shared_ptr<Inbox>> targets;
  {
    std::lock_guard lock(inboxesMutex());
    for (const auto& weak : inboxes())
      if (auto inbox = weak.lock(); inbox && inbox->lowerName == lower) targets.push_back(std::move(inbox));
  }
  std::size_t taken = 0;
  for (const auto& inbox : targets) {
    std::lock_guard lock(inbox->mutex);
    // These tests mirror takeIn(): with an exactSize of 16 and a larger maximum, 15 bytes count as
    // wrongSize; an exactSize of 0 accepts sizes up to the maximum. A message lost to a full queue
    // is not counted.
    if (size > inbox->options.maxMessageSize) {
      ++inbox->dropped.tooLong;
    } else if (inbox->options.exactSize != 0 && size != inbox->options.exactSize) {
      ++inbox->dropped.wrongSize;
    } else if (inbox->queue.size() >= kMaxQueued) {
      continue;  // a reader that does not read misses messages, as its socket does
    } else {
      inbox->queue.emplace_back(data, data + size);
      ++taken;
    }
  }
  return taken;
}

std::optional<SlotAddress> parseSlotName(std::string_view text) {
  // Text without two leading backslashes is taken whole as a local name. Otherwise
  // \\*\MAILSLOT\Scores splits into host *, the fixed word in either case, and the name Scores
  // with broadcast set; a host other than . or * is refused.
  if (text.substr(0, 2) != "\\\\") {
    if (text.empty()) return std::nullopt;
    return SlotAddress{std::string(text), false};
  }
  std::string_view rest = text.substr(2);
  std::size_t hostEnd = rest.find('\\');
  if (hostEnd == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, hostEnd);
  if (host != "." && host != "*") return std::nullopt;
  rest = rest.substr(hostEnd + 1);
  // The length test comes first because it makes the index valid: rest needs the 8 letters of the
  // word plus at least one more character.
  if (rest.size() <= kSlotWord.size() || rest[kSlotWord.size()] != '\\' ||
      !equalsIgnoringCase(rest.substr(0, kSlotWord.size()), kSlotWord)) {
    return std::nullopt;
  }
  std::string_view name = rest.substr(kSlotWord.size() + 1);
  if (name.empty()) return std::nullopt;
  return SlotAddress{std::string(name), host == "*"};
}

// ---------------------------------------------------------------- reader

MailslotReader::MailslotReader(MailslotReader&& other) noexcept { *this = std::move(other); }

MailslotReader& MailslotReader::operator=(MailslotReader&& other) noexcept {
  // Self-assignment is skipped because close() would drop the very socket being moved. Setting
  // other's fd_ to -1 afterwards keeps its destructor from closing the socket this reader now
  // owns.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    folder_ = std::move(other.folder_);
    options_ = other.options_;
    queue_ = std::move(other.queue_);
    dropped_ = other.dropped_;
    inbox_ = std::move(other.inbox_);
    other.fd_ = -1;
    other.path_.clear();
    other.folder_.clear();
    other.queue_.clear();
  }
  return *this;
}

MailslotReader::~MailslotReader() { close(); }

MailslotReader MailslotReader::create(std::string_view slotName, const ReaderOptions& options,
                                      std::error_code& ec) {
  ec.clear();
  MailslotReader reader;
  auto address = parseSlotName(slotName);
  if (!address || address->broadcast) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return reader;
  }
  std::string folder = slotFolder(address->name, ec);
  if (ec) return reader;

  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    ec = errnoCode(errno);
    return reader;
  }
  int on = 1;
  // Set before bind(), so that credentials come with the messages from the first one on; takeIn()
  // drops those without them.
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
    ec = errnoCode(errno);
    ::close(fd);
    return reader;
  }
  // A closing reader of the same name may remove the folder between our
  // mkdir and bind; a random clash makes the name busy. Both are retried.
  std::string path;
  int err = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      err = errno;
      break;
    }
    const std::string file = std::to_string(::getpid()) + "-" + randomTag() + ".sock";
    path = folder + "/" + file;
    const FolderHandle handle(folder);
    sockaddr_un addr{};
    if (!fillAddress(folder, handle.fd, file, addr)) {
      err = ENAMETOOLONG;
      break;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      err = 0;
      break;
    }
    err = errno;
    // ENOENT means the folder vanished, EADDRINUSE that the file name is taken; a new round
    // remakes the folder and draws a new tag. Other errors end the loop at once.
    if (err != ENOENT && err != EADDRINUSE) break;
  }
  if (err != 0) {
    ec = errnoCode(err);
    ::close(fd);
    return reader;
  }
  reader.fd_ = fd;
  reader.path_ = std::move(path);
  reader.folder_ = std::move(folder);
  reader.options_ = options;
  // The inbox is registered last, so no LAN message is queued for a reader whose socket could not
  // be bound.
  reader.inbox_ = registerInbox(address->name, options);
  return reader;
}

void MailslotReader::close() {
  // A closed or moved-from reader has nothing to remove, so repeated calls do no harm. Below, the
  // file goes before the folder, as rmdir() fails on a folder that is not empty.
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  ::rmdir(folder_.c_str());  // only succeeds when no other reader is left
  fd_ = -1;
  path_.clear();
  folder_.clear();
  queue_.clear();
  inbox_.reset();  // the transport hands nothing more to it
}

DropCounts MailslotReader::dropped() const {
  DropCounts counts = dropped_;
  if (inbox_) {
    std::lock_guard lock(inbox_->mutex);
    counts.tooLong += inbox_->dropped.tooLong;
    counts.wrongSize += inbox_->dropped.wrongSize;
  }
  return counts;
}

void MailslotReader::takeIn() {
  // Drains the LAN side first, then the local socket, both into queue_. pumpLanTransport() may
  // fill inboxes of other readers in this process as well, and the inbox mutex is taken only after
  // it returns because delivery locks it too.
  if (inbox_ && lanTransportOn()) {
    pumpLanTransport();
    std::lock_guard lock(inbox_->mutex);
    while (!inbox_->queue.empty() && queue_.size() < kMaxQueued) {
      queue_.push_back(std::move(inbox_->queue.front()));
      inbox_->queue.pop_front();
    }
  }
  const uid_t self = ::geteuid();
  for (int n = 0; n < kMaxTakeInPerCall && queue_.size() < kMaxQueued; ++n) {
    // A zero-length peek with MSG_TRUNC reports the next datagram's full size and leaves it
    // queued, so the buffer can be made to fit.
    ssize_t size = ::recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0) {
      if (errno == EINTR) continue;
      return;  // empty (EAGAIN) or a socket error: nothing more now
    }
    const auto length = static_cast<std::size_t>(size);
    const bool tooLong = length > options_.maxMessageSize;
    // An oversized message gets no buffer but is still received below; that removes it from the
    // kernel queue, where it would otherwise block those behind it.
    Bytes message(tooLong ? 0 : length);

    iovec iov{message.data(), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMaxReceivedFds)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t got = ::recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
    if (got < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stays false when no credentials arrive, so such a message is dropped and counted as
    // otherUser.
    bool sameUser = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET) continue;
      if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
        ucred cred{};
        std::memcpy(&cred, CMSG_DATA(c), sizeof(cred));
        sameUser = cred.uid == self;
      } else if (c->cmsg_type == SCM_RIGHTS) {
        // Descriptors have no meaning on a mailslot: close what a sender attached.
        std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        // The count comes from the record's length less its header: on a 64-bit system a cmsg_len
        // of 28 less 16 leaves 12 bytes, three descriptors. They are closed whether or not the
        // message is kept, or they would stay open in this process.
        for (std::size_t i = 0; i < count; ++i) {
          int passed = -1;
          std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
          ::close(passed);
        }
      }
    }
    if (!sameUser) {
      ++dropped_.otherUser;
    } else if (tooLong || static_cast<std::size_t>(got) != length) {
      ++dropped_.tooLong;
    } else if (options_.exactSize != 0 && length != options_.exactSize) {
      ++dropped_.wrongSize;
    } else {
      queue_.push_back(std::move(message));
    }
  }
}

std::optional<SlotInfo> MailslotReader::info() {
  if (fd_ < 0) return std::nullopt;
  takeIn();
  SlotInfo result;
  result.waiting = queue_.size();
  result.nextSize = queue_.empty() ? 0 : queue_.front().size();
  return result;
}

std::optional<Bytes> MailslotReader::read() {
  if (fd_ < 0) return std::nullopt;
  // The kernel is asked only when the queue has run dry; one takeIn() may bring in many messages,
  // which later calls return in order.
  if (queue_.empty()) takeIn();
  if (queue_.empty()) return std::nullopt;
  Bytes message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

// ---------------------------------------------------------------- writer

MailslotWriter::MailslotWriter(MailslotWriter&& other) noexcept { *this = std::move(other); }

MailslotWriter& MailslotWriter::operator=(MailslotWriter&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    address_ = std::move(other.address_);
    folder_ = std::move(other.folder_);
    other.fd_ = -1;
  }
  return *this;
}

MailslotWriter::~MailslotWriter() { close(); }

MailslotWriter MailslotWriter::open(std::string_view slotName, std::error_code& ec) {
  ec.clear();
  MailslotWriter writer;
  auto address = parseSlotName(slotName);
  if (!address) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return writer;
  }
  std::string folder = slotFolder(address->name, ec);
  if (ec) return writer;

  // Looks for reader files without contacting them, so open() can succeed on the file of a dead
  // reader; write() finds that out.
  bool anyReader = false;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (isReaderFile(entry->d_name)) {
        anyReader = true;
        break;
      }
    }
    ::closedir(dir);
  }
  // With the LAN on, a broadcast may have readers on other hosts although none exists here.
  if (!anyReader && !(address->broadcast && lanTransportOn())) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return writer;
  }
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ec = errnoCode(errno);
    return writer;
  }
  writer.fd_ = fd;
  writer.address_ = std::move(*address);
  writer.folder_ = std::move(folder);
  return writer;
}

void MailslotWriter::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

WriteResult MailslotWriter::write(const void* data, std::size_t size) {
  WriteResult result;
  if (fd_ < 0) return result;
  if (address_.broadcast && lanTransportOn()) {
    if (detail::lanSend(address_.name, data, size))
      ++result.lanSent;
    else
      ++result.failed;
  }
  // The folder is listed anew for each write, so readers that came or went since open() are taken
  // into account. No folder means no local readers, and the LAN counts alone are returned.
  DIR* dir = ::opendir(folder_.c_str());
  if (!dir) return result;
  bool removedStale = false;
  while (dirent* entry = ::readdir(dir)) {
    if (!isReaderFile(entry->d_name)) continue;
    std::string path = folder_ + "/" + entry->d_name;
    sockaddr_un addr{};
    // The open directory's own descriptor serves as the fallback route when the full path is too
    // long for a socket address.
    if (!fillAddress(folder_, ::dirfd(dir), entry->d_name, addr)) {
      ++result.failed;
      continue;
    }
    ssize_t sent;
    do {
      // A reader whose queue is full must not hold up the writer or the other readers: with
      // MSG_DONTWAIT the send returns at once and counts as failed.
      sent = ::sendto(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                      reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0 && static_cast<std::size_t>(sent) == size) {
      ++result.delivered;
    } else if (sent < 0 && errno == ECONNREFUSED) {
      // No socket is bound to the file any more: its reader died.
      ::unlink(path.c_str());
      removedStale = true;
    } else if (sent < 0 && errno == ENOENT) {
      // The reader closed while we were listing.
    } else {
      ++result.failed;
    }
  }
  ::closedir(dir);
  // Tidies up after dead readers when no live one was met. If a new reader has bound its file
  // meanwhile, rmdir() fails and its folder stays.
  if (removedStale && result.delivered == 0 && result.failed == 0) ::rmdir(folder_.c_str());
  return result;
}

}  // namespace platform::ipc
