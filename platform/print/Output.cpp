/*
 * Turns a printer name into an output and carries one job there through Spool. open() prepares a
 * descriptor or leaves the job to a memory buffer, write() feeds it, and finish() delivers it.
 * Device bytes leave as they are written, whereas queue, file and folder jobs stay out of sight
 * until finish(). A failed write or a first finish() ends the job, and later calls get OutOfOrder.
 */
#include "platform/print/Output.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/print/CupsPrinters.h"

namespace platform::print {

namespace {

constexpr std::string_view kFolderPort = "file:";

// Folds ASCII letters only, whatever the locale; other bytes, accented UTF-8 letters included,
// must match exactly. Names of different length are unequal.
bool sameName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string systemError(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// A document's name as part of a file name: letters, digits, '-', '_' and
// '.', the rest '_', never starting with '.'.
std::string fileNamePart(const std::string& title) {
  std::string out;
  // Counts 40 bytes, not characters, so a multi-byte letter turns into one '_' per byte. ".my
  // doc/1" ends up as "_my_doc_1".
  for (char c : title.substr(0, 40)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    out += plain ? c : '_';
  }
  // Must precede the test of the first character, since front() on an empty string is undefined.
  if (out.empty()) out = "job";
  if (out.front() == '.') out.front() = '_';
  return out;
}

// "/var/out/a.prn" gives "/var/out", "/a.prn" gives "/", and a bare "a.prn" gives ".".
std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shared by all spools of the process and atomic, so jobs on different threads draw different
// numbers; the process id in the names separates processes.
std::atomic<unsigned> jobNumber{0};

}  // namespace

Output listedOutput(const PrinterInfo& printer) {
  const std::string& port = printer.port;
  // "file:/srv/jobs" becomes the folder /srv/jobs. A bare "file:" leaves an empty target, which
  // findOutput reports as BadPort.
  if (port.compare(0, kFolderPort.size(), kFolderPort) == 0) return Output::folder(port.substr(kFolderPort.size()));
  if (!port.empty() && port.front() == '/') return Output::device(port);
  return Output::queue(printer.name);
}

PrintStatus findOutput(const std::string& name, Output& out) {
  const char* setting = std::getenv(kPrinterListVariable);
  // The variable replaces the CUPS list rather than adding to it: once it is set, the print server
  // is not asked.
  const std::vector<PrinterInfo> printers = setting != nullptr ? parsePrinterList(setting) : cupsPrinters();
  const auto it =
      std::find_if(printers.begin(), printers.end(), [&](const PrinterInfo& p) { return sameName(p.name, name); });
  if (it == printers.end()) return PrintStatus::failure(PrintError::NoSuchPrinter, "no printer named " + name);
  // A CUPS printer's port is a device URI and must not be read as a path, so it skips
  // listedOutput. The listed name is used, keeping the server's own spelling where the caller's
  // differs in case.
  out = setting != nullptr ? listedOutput(*it) : Output::queue(it->name);
  if (out.kind == Output::Kind::Folder && out.target.empty())
    return PrintStatus::failure(PrintError::BadPort, "the port of " + it->name + " names no folder");
  return PrintStatus::success();
}

std::unique_ptr<Spool> Spool::open(const Output& out, const JobOptions& options, PrintStatus& status,
                                   std::chrono::milliseconds deviceStall) {
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<Spool> spool(new Spool(out, options, deviceStall));
  switch (out.kind) {
    case Output::Kind::Queue:
      status = out.target.empty() ? PrintStatus::failure(PrintError::BadPort, "no queue named")
                                  : PrintStatus::success();
      break;
    case Output::Kind::File:
    case Output::Kind::Folder:
      status = spool->openFile();
      break;
    case Output::Kind::Device:
      status = spool->openDevice();
      break;
  }
  // On failure the caller gets a null pointer, and the reason is in status.
  if (!status) spool.reset();
  return spool;
}

Spool::~Spool() {
  if (fd_ >= 0) ::close(fd_);
  // Still set when the job failed or was never finished; placeFile clears it after delivery.
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

PrintStatus Spool::openFile() {
  if (out_.target.empty()) return PrintStatus::failure(PrintError::BadPort, "no file or folder named");
  // The temporary file lies where the job will, so the rename is within one
  // file system; its leading '.' keeps it out of a folder watcher's sight.
  const std::string folder = out_.kind == Output::Kind::Folder ? out_.target : folderOf(out_.target);
  const std::string base = out_.kind == Output::Kind::Folder ? "job" : baseOf(out_.target);
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = folder + "/." + base + "." + std::to_string(getpid()) + "-" + std::to_string(++jobNumber) + ".part";
    // O_EXCL makes an existing name fail with EEXIST instead of opening another job's file; the
    // loop then tries the next number. Other errors would recur, so they end it.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    // Saved before the string work below can change errno.
    const int error = errno;
    // The name may belong to a file this spool did not create, and the destructor would delete it.
    temporary_.clear();
    return PrintStatus::failure(PrintError::CannotOpen, systemError("cannot write in", folder, error));
  }
  return PrintStatus::success();
}

// O_NONBLOCK lets a busy device answer EAGAIN instead of blocking, which the stall limit in
// write() depends on. O_NOCTTY keeps a terminal device from becoming the controlling terminal.
PrintStatus Spool::openDevice() {
  // Never created: a device that is not there is an error, not a new file.
  fd_ = ::open(out_.target.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return PrintStatus::failure(PrintError::CannotOpen, systemError("cannot open", out_.target, errno));
  return PrintStatus::success();
}

PrintStatus Spool::write(std::string_view bytes) {
  if (finished_ || failed_) return PrintStatus::failure(PrintError::OutOfOrder, "the job is already over");
  if (out_.kind == Output::Kind::Queue) {
    queued_.append(bytes);
    return PrintStatus::success();
  }
  const std::string& where = out_.kind == Output::Kind::Device ? out_.target : temporary_;
  using Clock = std::chrono::steady_clock;
  // The stall is timed from the last accepted bytes, not from the start, so a slow printer may
  // take long in total as long as it keeps accepting data.
  auto lastProgress = Clock::now();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take just part of the bytes; the rest goes round again.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A device that takes nothing for too long (a printer switched off or
      // out of paper) ends the job instead of holding the station.
      const auto left = stall_ - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
      // With a limit of 10000 ms and 4000 ms since the last progress, poll waits up to 6000 ms.
      // The loop then writes again whatever poll returned.
      if (left.count() > 0) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
        continue;
      }
      failed_ = true;
      return PrintStatus::failure(PrintError::WriteFailed, where + " takes no more data");
    }
    failed_ = true;
    // A write of zero bytes sets no errno, so EIO stands in for it.
    return PrintStatus::failure(PrintError::WriteFailed, systemError("cannot write to", where, n < 0 ? errno : EIO));
  }
  return PrintStatus::success();
}

PrintStatus Spool::placeFile() {
  // Flushed before the rename, so that the final name does not appear ahead of the data after a
  // crash. Each errno is kept at once because the next call may overwrite it.
  const int error = ::fsync(fd_) != 0 ? errno : 0;
  const int closed = ::close(fd_);
  const int closeError = closed != 0 ? errno : 0;
  // Cleared before any return, or the destructor would close the number again when it may already
  // belong to another file.
  fd_ = -1;
  if (error != 0 || closeError != 0)
    return PrintStatus::failure(PrintError::WriteFailed, systemError("cannot write to", temporary_, error ? error : closeError));
  if (out_.kind == Output::Kind::File) {
    // The rename swaps the old file for the new in one step. If it fails, temporary_ stays set and
    // the destructor removes the file.
    if (::rename(temporary_.c_str(), out_.target.c_str()) != 0)
      return PrintStatus::failure(PrintError::WriteFailed, systemError("cannot replace", out_.target, errno));
    delivered_ = out_.target;
  } else {
    // A new name in the folder: the time, this process and a count, the
    // document's name; an existing file is never replaced.
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string extension = options_.format == Format::Pdf ? ".pdf" : ".prn";
    for (int attempt = 0; attempt < 100 && delivered_.empty(); ++attempt) {
      // Process 4711, number 8 and title "Invoice 7" give the time stamp followed by
      // "-4711-8-Invoice_7.pdf".
      const std::string name = out_.target + "/" + stamp + "-" + std::to_string(getpid()) + "-" +
                               std::to_string(++jobNumber) + "-" + fileNamePart(options_.title) + extension;
      // Checking for the name and taking it are one step, so no other process can slip in between.
      // EEXIST leads to another try with a new number.
      if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        delivered_ = name;
      } else if (errno != EEXIST) {
        return PrintStatus::failure(PrintError::WriteFailed, systemError("cannot place the job in", out_.target, errno));
      }
    }
    if (delivered_.empty())
      return PrintStatus::failure(PrintError::WriteFailed, "no free file name in " + out_.target);
  }
  temporary_.clear();
  return PrintStatus::success();
}

PrintStatus Spool::finish() {
  if (finished_ || failed_) return PrintStatus::failure(PrintError::OutOfOrder, "the job is already over");
  // Set before delivery, so a job whose delivery fails cannot be finished again through this
  // spool.
  finished_ = true;
  switch (out_.kind) {
    case Output::Kind::Queue:
      return cupsSubmit(out_.target, options_, queued_);
    case Output::Kind::Device: {
      const int closed = ::close(fd_);
      fd_ = -1;
      // On Linux an interrupted close has already released the descriptor, so EINTR does not fail
      // the job.
      if (closed != 0 && errno != EINTR)
        return PrintStatus::failure(PrintError::WriteFailed, systemError("cannot write to", out_.target, errno));
      return PrintStatus::success();
    }
    case Output::Kind::File:
    case Output::Kind::Folder:
      return placeFile();
  }
  return PrintStatus::success();
}

}  // namespace platform::print
