/*
 * Stands in for a CUPS print server on the loopback, so that print code can be tested without a
 * real spooler. The constructor starts one thread, which polls the listener and serves one
 * connection at a time: a request is read whole, answer() turns it into a response, and an
 * accepted job is stored under the mutex for jobs() to copy out. The queue table and default name
 * do not change after construction, so the thread reads them without the lock. The destructor
 * raises the stop flag, which the idle waits come back to every 50 ms, and joins the thread.
 */
#include "platform/print/tests/FakeCupsServer.h"

#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A missing attribute, or one that holds no string, reads as empty text, because a std::string
// must not be built from a null pointer.
std::string text(ipp_t* ipp, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
  const char* value = a != nullptr ? ippGetString(a, 0, nullptr) : nullptr;
  return value != nullptr ? value : "";
}

// Fills in job only for a print request; a queue name left empty tells serve() that there is
// nothing to record. The caller owns the returned response and has to delete it.
ipp_t* answer(ipp_t* request, const std::vector<FakeCupsServer::Queue>& queues, const std::string& defaultName,
              const std::string& host, FakeCupsServer::Job* job) {
  ipp_t* response = ippNewResponse(request);
  const auto add = [&](const FakeCupsServer::Queue& q) {
    const std::string uri = "ipp://" + host + "/printers/" + q.name;
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, q.name.c_str());
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, q.makeAndModel.c_str());
    if (!q.deviceUri.empty())
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, q.deviceUri.c_str());
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr, uri.c_str());
    ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_LOCAL);
    ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  };
  switch (ippGetOperation(request)) {
    case IPP_OP_CUPS_GET_PRINTERS:
      for (const auto& q : queues) {
        add(q);
        // The separator ends the attribute group, so each queue arrives as a printer of its own
        // and not as one printer with repeated attributes.
        ippAddSeparator(response);
      }
      break;
    case IPP_OP_CUPS_GET_DEFAULT: {
      bool found = false;
      for (const auto& q : queues) {
        if (q.name == defaultName) {
          add(q);
          found = true;
        }
      }
      if (!found) ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
      break;
    }
    case IPP_OP_PRINT_JOB: {
      const std::string uri = text(request, "printer-uri");
      job->queue = uri.substr(uri.rfind('/') + 1);
      job->name = text(request, "job-name");
      job->user = text(request, "requesting-user-name");
      job->format = text(request, "document-format");
      job->media = text(request, "media");
      ipp_attribute_t* copies = ippFindAttribute(request, "copies", IPP_TAG_INTEGER);
      job->copies = copies != nullptr ? ippGetInteger(copies, 0) : 0;
      const bool known = std::any_of(queues.begin(), queues.end(), [&](const auto& q) { return q.name == job->queue; });
      if (!known) {
        ippSetStatusCode(response, IPP_STATUS_ERROR_NOT_FOUND);
        job->queue.clear();  // not kept
        break;
      }
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 1);
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
      break;
    }
    default:
      ippSetStatusCode(response, IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED);
  }
  return response;
}

}  // namespace

LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address carries port 0, which asks the kernel for a free port; getsockname() then
  // writes the chosen one back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "cannot listen on the loopback";
    return;
  }
  port_ = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

FakeCupsServer::FakeCupsServer(std::vector<Queue> queues, std::string defaultName)
    : queues_(std::move(queues)), default_(std::move(defaultName)) {
  // Started in the body, once all members exist, because run() uses them at once. Without a socket
  // there is no thread, hence the joinable() check in the destructor.
  if (listener_.fd() >= 0) thread_ = std::thread([this] { run(); });
}

FakeCupsServer::~FakeCupsServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<FakeCupsServer::Job> FakeCupsServer::jobs() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

void FakeCupsServer::run() {
  while (!stop_) {
    pollfd p{listener_.fd(), POLLIN, 0};
    if (poll(&p, 1, 50) == 1) serve();
  }
}

void FakeCupsServer::serve() {
  http_t* http = httpAcceptConnection(listener_.fd(), 1);
  if (http == nullptr) return;
  // A client may send several requests over one connection, so it stays open until the client
  // leaves, something fails or the server stops.
  while (!stop_) {
    if (!httpWait(http, 50)) continue;
    char uri[1024];
    http_state_t state;
    while ((state = httpReadRequest(http, uri, sizeof uri)) == HTTP_STATE_WAITING) {
    }
    if (state != HTTP_STATE_POST) break;  // the client hung up (or sent what we do not serve)
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    if (status != HTTP_STATUS_OK) break;
    // A client that sent Expect: 100-continue holds its body back until it sees this interim
    // answer.
    if (httpGetExpect(http) == HTTP_STATUS_CONTINUE && httpWriteResponse(http, HTTP_STATUS_CONTINUE) != 0) break;

    ipp_t* request = ippNew();
    ipp_state_t read;
    while ((read = ippRead(http, request)) != IPP_STATE_DATA && read != IPP_STATE_ERROR) {
    }
    if (read == IPP_STATE_ERROR) {
      ippDelete(request);
      break;
    }
    // A job's document follows its request in the same body.
    FakeCupsServer::Job job;
    char buffer[8192];
    // Reading to the end of the body also leaves the connection at the start of the next request.
    for (ssize_t n; (n = httpRead2(http, buffer, sizeof buffer)) > 0;) job.document.append(buffer, static_cast<std::size_t>(n));
    ipp_t* response = answer(request, queues_, default_, address(), &job);
    ippDelete(request);
    if (!job.queue.empty()) {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }

    // The request's header fields are cleared before the response sets its own, and the length has
    // to be known before the header is written.
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(response));
    const bool sent = httpWriteResponse(http, HTTP_STATUS_OK) == 0 && ippWrite(http, response) == IPP_STATE_DATA;
    ippDelete(response);
    if (!sent) break;
  }
  httpClose(http);
}
