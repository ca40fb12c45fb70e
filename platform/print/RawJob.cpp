/*
 * Carries one raw document at a time from startDoc to endDoc or abortDoc through a Spool. A held
 * spool_ is what marks a document as started, and opened_ says whether output_ may be used.
 * Opening another printer drops a document still under way.
 */
#include "platform/print/RawJob.h"

namespace platform::print {

namespace {

PrintStatus outOfOrder(const char* what) { return PrintStatus::failure(PrintError::OutOfOrder, what); }

}  // namespace

PrintStatus RawJob::open(const std::string& printer) {
  abortDoc();
  // Cleared before the lookup, so after an unknown name startDoc reports OutOfOrder instead of
  // printing to the previous printer.
  opened_ = false;
  Output out;
  PrintStatus status = findOutput(printer, out);
  if (!status) return status;
  open(out);
  return status;
}

void RawJob::open(const Output& out) {
  abortDoc();
  output_ = out;
  opened_ = true;
}

PrintStatus RawJob::startDoc(const std::string& document) {
  if (!opened_) return outOfOrder("no printer is open");
  if (spool_) return outOfOrder("a document is already started");
  PrintStatus status;
  spool_ = Spool::open(output_, JobOptions{document, Format::Raw, {}, 1}, status);
  firstFailure_ = {};
  delivered_.clear();
  return status;
}

PrintStatus RawJob::write(std::string_view bytes) {
  if (!spool_) return outOfOrder("no document is started");
  PrintStatus status = spool_->write(bytes);
  // Later writes may succeed, so the first failure is kept for endDoc.
  if (!status && firstFailure_.ok()) firstFailure_ = status;
  return status;
}

PrintStatus RawJob::endDoc() {
  if (!spool_) return outOfOrder("no document is started");
  // Taking the spool out ends the document on every path below, failures included, and startDoc
  // can follow.
  std::unique_ptr<Spool> spool = std::move(spool_);
  // A document with a lost write is not delivered in part.
  if (!firstFailure_) return firstFailure_;
  PrintStatus status = spool->finish();
  if (status) delivered_ = spool->deliveredPath();
  return status;
}

void RawJob::abortDoc() { spool_.reset(); }

}  // namespace platform::print
