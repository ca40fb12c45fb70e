#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/Output.h"
#include "platform/print/Printers.h"
#include "platform/print/Status.h"

// The print system's side of the module: every call into CUPS lives behind
// these two functions (CupsPrinters.cpp), so the rest of the module and its
// tests run without a print server.
namespace platform::print {

// How long enumeration may wait on the print server.
struct CupsLimits {
  // Connecting to the server (TCP connect; a local socket that is missing or
  // refused fails at once). Looking a server's host name up is left to the
  // system's resolver and its own timeouts.
  std::chrono::milliseconds connect{2000};
  // Waiting for an answer once connected. The library adds about a second of
  // its own to each request, so a server that accepts and never answers holds
  // enumeration for about answer + 1 s.
  std::chrono::milliseconds answer{2000};
};

// The destinations CUPS reports for this user: queues and classes of the
// server that cupsServer() names ($CUPS_SERVER, client.conf, the local
// socket, or localhost:631), printers the server finds on the network, and
// instances of the user's lpoptions ("queue/instance"). The driver is the
// printer's make and model; the port is its device URI (or, for a printer
// that has none, its printer URI). The default is the user's ($LPDEST,
// $PRINTER, lpoptions) or else the server's.
//
// First a short request checks that the server answers within the limits;
// no server, no connection, or no answer in time gives an empty list. libcups
// keeps its settings per thread; on the calling thread the server is chosen
// afresh at each call, and a server that asks for a password is answered
// with none (libcups would otherwise prompt on the terminal).
std::vector<PrinterInfo> cupsPrinters(const CupsLimits& limits = {});

// Hands one document to the queue of the server chosen as above, in one
// Print-Job request: the job's name, its format (PDF, or raw bytes the queue
// passes to the printer untouched), the media and the copies of the options.
// A queue name "queue/instance" prints on the queue. Success means the
// server took the job (it prints later); no server, no answer within the
// limits (each wait of the request, the document's upload included), a
// server asking for a password, or a refusal is SubmitFailed with the
// server's reason.
PrintStatus cupsSubmit(const std::string& queue, const JobOptions& options, std::string_view document,
                       const CupsLimits& limits = {});

}  // namespace platform::print
