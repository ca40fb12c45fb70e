#pragma once
// Page jobs whose pages become a PDF (Qt's PDF writer) on their way to the
// output. This header carries no Qt header: callers above the platform
// include it to print.
#include <memory>
#include <string>

#include "platform/print/Output.h"
#include "platform/print/PageJob.h"

namespace platform::print::qt {

// A page job on a printer of the list (see findOutput); nullptr, with the
// reason in status, when the printer is not listed or its port is unusable.
std::unique_ptr<PageJob> openPageJob(const std::string& printer, const PageSetup& setup, PrintStatus& status);
// A page job on a given output: a PDF file, a queue, a device, a folder.
std::unique_ptr<PageJob> openPageJob(const Output& output, const PageSetup& setup);

}  // namespace platform::print::qt
