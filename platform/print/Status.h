#pragma once
#include <string>

// The outcome of each step of a print job. A step that did not do its work
// says so; nothing that failed is reported as done.
namespace platform::print {

enum class PrintError {
  None,
  NoSuchPrinter,  // the name is not in the printer list
  BadPort,        // the printer's port names nothing we can print to ("file:" without a folder)
  OutOfOrder,     // a step out of its order: a page outside a document, a second document at once
  CannotOpen,     // the output could not be opened: device, folder, file
  WriteFailed,    // writing the output failed: a full disk, a device gone, the drawing itself
  SubmitFailed,   // the print server did not take the job, or did not answer in time
};

struct PrintStatus {
  PrintError error = PrintError::None;
  std::string detail;  // what went wrong, for the operator: "cannot create /x/y: Permission denied"

  bool ok() const { return error == PrintError::None; }
  explicit operator bool() const { return ok(); }

  static PrintStatus success() { return {}; }
  static PrintStatus failure(PrintError e, std::string why) { return {e, std::move(why)}; }
};

}  // namespace platform::print
