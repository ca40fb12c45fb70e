#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/print/Output.h"
#include "platform/print/Status.h"

// Bytes straight to a printer, untouched: text with the printer's own escape
// codes. The steps are those of a spooler: open the printer, start a
// document, write, end the document (which delivers it).
namespace platform::print {

class RawJob {
 public:
  // The printer of the list with this name (see findOutput).
  PrintStatus open(const std::string& printer);
  // A given output: a spool file, a device, a queue, a folder.
  void open(const Output& out);

  // Opens the way out (the device, the temporary file); the job is named
  // after the document.
  PrintStatus startDoc(const std::string& document);
  PrintStatus write(std::string_view bytes);
  // Delivers what was written: the file placed, the device closed, the queue's
  // job submitted. A job with a failed write delivers nothing and says so.
  PrintStatus endDoc();
  // Drops the document: nothing is delivered.
  void abortDoc();

  const Output& output() const { return output_; }
  // The file a finished file or folder job lies in.
  const std::string& deliveredPath() const { return delivered_; }

 private:
  bool opened_ = false;
  Output output_;
  std::unique_ptr<Spool> spool_;
  PrintStatus firstFailure_;
  std::string delivered_;
};

}  // namespace platform::print
