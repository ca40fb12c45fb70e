#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/print/Printers.h"
#include "platform/print/Status.h"

// Where a print job goes, and the one way every job gets there.
namespace platform::print {

struct Output {
  enum class Kind {
    Queue,   // a CUPS queue, by name
    File,    // a file, replaced by the job once it is complete (a PDF file, a raw spool file)
    Device,  // a device such as /dev/usb/lp0 (or an existing file, appended to)
    Folder,  // a folder that receives each job as a new file
  };
  Kind kind = Kind::Queue;
  std::string target;  // the queue's name, or the path

  static Output queue(std::string name) { return {Kind::Queue, std::move(name)}; }
  static Output file(std::string path) { return {Kind::File, std::move(path)}; }
  static Output device(std::string path) { return {Kind::Device, std::move(path)}; }
  static Output folder(std::string path) { return {Kind::Folder, std::move(path)}; }
  bool operator==(const Output&) const = default;
};

// The output of a printer listed in $HALVIK_PRINTERS, by its port:
//   "file:FOLDER"   each job becomes one file in FOLDER
//   "/..."          a device path (or an existing file), written directly
//   anything else   the CUPS queue of the printer's name
Output listedOutput(const PrinterInfo& printer);

// Finds a printer by name among the installed printers (compared without
// case, as print systems compare printer names) and gives its output: a
// $HALVIK_PRINTERS entry by its port, a printer CUPS reports as its queue.
// NoSuchPrinter when the name is not listed; BadPort for "file:" without a
// folder.
PrintStatus findOutput(const std::string& printer, Output& out);

// What the print server is told about a job.
enum class Format { Pdf, Raw };
struct JobOptions {
  std::string title;   // the document's name
  Format format = Format::Raw;
  std::string media;   // CUPS media ("Custom.215.9x139.7mm"); empty: the printer's own paper
  int copies = 1;      // asked of the print server; files, folders and devices hold one copy
};

// How long a device may refuse to take more bytes before the job fails.
inline constexpr std::chrono::milliseconds kDeviceStall{10000};

// One job on its way out. open() makes the way: a device is opened, a file
// or folder gets a temporary file beside where the job will lie; a queue
// collects the bytes. write() adds bytes. finish() delivers: the temporary
// file is flushed to disk and renamed into place, the device closed, the
// queue's job submitted. A spool destroyed before finish() removes its
// temporary file and delivers nothing.
class Spool {
 public:
  static std::unique_ptr<Spool> open(const Output& out, const JobOptions& options, PrintStatus& status,
                                     std::chrono::milliseconds deviceStall = kDeviceStall);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  PrintStatus write(std::string_view bytes);
  PrintStatus finish();
  // The file a finished file or folder job lies in ("" for queues and devices).
  const std::string& deliveredPath() const { return delivered_; }

 private:
  Spool(Output out, JobOptions options, std::chrono::milliseconds stall)
      : out_(std::move(out)), options_(std::move(options)), stall_(stall) {}
  PrintStatus openFile();
  PrintStatus openDevice();
  PrintStatus placeFile();

  Output out_;
  JobOptions options_;
  std::chrono::milliseconds stall_;
  int fd_ = -1;
  std::string temporary_;  // the file being written, for file and folder outputs
  std::string queued_;     // the bytes of a queue's job
  std::string delivered_;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace platform::print
