/*
 * Lists printers and submits documents through libcups. Both entry points open a fresh connection
 * with connectToServer, then install onTimeout with a Wait of their own, which records that the
 * server stalled. After each exchange they look at that flag, and a stall turns the result into an
 * empty list or a failure even if some data arrived. Connection and Destinations release the
 * libcups objects on every return path.
 */
#include "platform/print/CupsPrinters.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <string>

namespace platform::print {

namespace {

// Set once any wait for the server has run out.
struct Wait {
  bool expired = false;
};

int onTimeout(http_t* http, void* data) {
  static_cast<Wait*>(data)->expired = true;
  // Give up on this server: any later request on the connection stops at once.
  httpSetTimeout(http, 0.001, onTimeout, data);
  // Returning 0 makes libcups abandon the wait; a nonzero value would let it go on.
  return 0;
}

// Enumeration never asks for a password: without this, a server that wants
// one makes libcups prompt on the terminal and wait for an answer.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

class Connection {
 public:
  explicit Connection(http_t* http) : http_(http) {}
  ~Connection() {
    // A failed connect is wrapped as a null pointer, so callers test get() before use.
    if (http_ != nullptr) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  http_t* get() const { return http_; }

 private:
  http_t* http_;
};

class Destinations {
 public:
  // The member initializers have already run here, so count_ and dests_ start as an empty list.
  explicit Destinations(http_t* http) { count_ = cupsGetDests2(http, &dests_); }
  ~Destinations() { cupsFreeDests(count_, dests_); }
  Destinations(const Destinations&) = delete;
  Destinations& operator=(const Destinations&) = delete;
  const cups_dest_t* begin() const { return dests_; }
  const cups_dest_t* end() const { return dests_ + count_; }

 private:
  int count_ = 0;
  cups_dest_t* dests_ = nullptr;
};

// One small request (the server's default printer) to learn whether the
// server answers in time; its answer itself is not needed.
bool serverAnswers(http_t* http, const Wait& wait) {
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
  ipp_t* response = cupsDoRequest(http, request, "/");  // takes the request
  // The status inside the response is not looked at: a server that replies with an error, such as
  // having no default printer, still counts as answering.
  const bool answered = response != nullptr && !wait.expired;
  ippDelete(response);
  return answered;
}

// A missing option becomes an empty string, which lets the caller choose a fallback with empty().
std::string option(const cups_dest_t& dest, const char* name) {
  const char* value = cupsGetOption(name, dest.num_options, dest.options);
  return value != nullptr ? value : "";
}

// The server of this thread, chosen afresh, asked for no password.
std::unique_ptr<Connection> connectToServer(const CupsLimits& limits) {
  // Forget the server chosen by an earlier call: $CUPS_SERVER and
  // client.conf are read again.
  cupsSetServer(nullptr);
  cupsSetPasswordCB2(noPassword, nullptr);
  // The 1 asks for a blocking connection. The connect limit is passed in milliseconds, unlike the
  // answer limit, which httpSetTimeout takes in seconds.
  return std::make_unique<Connection>(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                                   static_cast<int>(limits.connect.count()), nullptr));
}

}  // namespace

std::vector<PrinterInfo> cupsPrinters(const CupsLimits& limits) {
  const auto connection = connectToServer(limits);
  if (connection->get() == nullptr) return {};
  Wait wait;
  // 2000 ms becomes 2.0 s.
  httpSetTimeout(connection->get(), static_cast<double>(limits.answer.count()) / 1000.0, onTimeout, &wait);
  if (!serverAnswers(connection->get(), wait)) return {};

  const Destinations dests(connection->get());
  if (wait.expired) return {};  // a server that stalled half-way gives no list

  std::vector<PrinterInfo> printers;
  bool haveDefault = false;
  for (const cups_dest_t& dest : dests) {
    PrinterInfo& p = printers.emplace_back();
    p.name = dest.name;
    // Queue "office" with instance "draft" is listed as "office/draft"; cupsSubmit cuts the
    // instance off again.
    if (dest.instance != nullptr) p.name += std::string("/") + dest.instance;
    p.driver = option(dest, "printer-make-and-model");
    p.port = option(dest, "device-uri");
    if (p.port.empty()) p.port = option(dest, "printer-uri-supported");
    // At most one printer is marked: if several destinations claim to be the default, the first
    // wins.
    p.isDefault = dest.is_default != 0 && !haveDefault;
    haveDefault = haveDefault || p.isDefault;
  }
  return printers;
}

PrintStatus cupsSubmit(const std::string& queueName, const JobOptions& options, std::string_view document,
                       const CupsLimits& limits) {
  const auto refused = [](const std::string& why) { return PrintStatus::failure(PrintError::SubmitFailed, why); };
  const auto connection = connectToServer(limits);
  http_t* http = connection->get();
  if (http == nullptr) return refused(std::string("cannot reach the print server ") + cupsServer());
  Wait wait;
  httpSetTimeout(http, static_cast<double>(limits.answer.count()) / 1000.0, onTimeout, &wait);

  // Without a slash find gives npos, and substr then keeps the whole name.
  const std::string queue = queueName.substr(0, queueName.find('/'));
  char uri[HTTP_MAX_URI];
  // The coding flag escapes characters a URI cannot hold, so "Front desk" becomes
  // /printers/Front%20desk. The host part is fixed, as the request travels over the connection
  // already open.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   queue.c_str());
  char scheme[32], user[256], host[256], resource[HTTP_MAX_URI];
  int port = 0;
  httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                  resource, sizeof resource);

  ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
               options.title.empty() ? "Untitled" : options.title.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               options.format == Format::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW);
  cups_option_t* jobOptions = nullptr;
  int count = 0;
  if (!options.media.empty()) count = cupsAddOption("media", options.media.c_str(), count, &jobOptions);
  if (options.copies > 1) count = cupsAddIntegerOption("copies", options.copies, count, &jobOptions);
  cupsEncodeOptions2(request, count, jobOptions, IPP_TAG_JOB);
  cupsFreeOptions(count, jobOptions);

  // The announced length covers the IPP request and the document together. HTTP_STATUS_CONTINUE
  // means the server is ready for the document's bytes.
  http_status_t status = cupsSendRequest(http, request, resource, ippLength(request) + document.size());
  // Unlike cupsDoRequest, cupsSendRequest leaves the request to its caller.
  ippDelete(request);
  constexpr std::size_t kChunk = 64 * 1024;
  // A document of 150000 bytes goes out as 65536, 65536 and 18928. A status other than CONTINUE
  // ends the upload early, and then no response is read below.
  for (std::size_t at = 0; status == HTTP_STATUS_CONTINUE && at < document.size() && !wait.expired; at += kChunk) {
    const std::size_t n = std::min(kChunk, document.size() - at);
    status = cupsWriteRequestData(http, document.data() + at, n);
  }
  ipp_t* response = nullptr;
  if (status == HTTP_STATUS_CONTINUE && !wait.expired) response = cupsGetResponse(http, resource);
  // The successful IPP codes end at this constant, so a job accepted with ignored or substituted
  // attributes also counts as taken.
  const bool taken = response != nullptr && !wait.expired && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
  ippDelete(response);
  if (taken) return PrintStatus::success();
  // Tested first, so a stall is reported as such and not by whatever error text libcups holds.
  if (wait.expired) return refused("the print server did not answer in time");
  return refused("the print server did not take the job for " + queue + ": " + cupsLastErrorString());
}

}  // namespace platform::print
