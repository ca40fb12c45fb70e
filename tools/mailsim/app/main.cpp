// mailsim: an SMTP server on a loopback port that keeps every message it
// takes in a mailbox folder, or a POP3 server over that folder. For trying
// the mail library and the mail exchange by hand.
#include "tools/mailsim/MailServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  mailsim::Options options;
  uint16_t port = 2525;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (arg == "--folder" && i + 1 < argc) {
      options.mailboxFolder = argv[++i];
    } else if (arg == "--user" && i + 1 < argc) {
      options.user = argv[++i];
    } else if (arg == "--password" && i + 1 < argc) {
      options.password = argv[++i];
    } else if (arg == "--pop3") {
      options.pop3 = true;
      options.offerApop = true;
    } else if (arg == "--starttls") {
      // A certificate made now for 127.0.0.1; its authority goes to a file
      // for the client's CA setting.
      const auto certs = platform::comm::makeTestCertificates("127.0.0.1");
      options.offerStartTls = true;
      options.tls = {certs.certificatePem, certs.keyPem};
      if (std::FILE* f = std::fopen("mailsim-ca.pem", "w")) {
        std::fputs(certs.caPem.c_str(), f);
        std::fclose(f);
      }
    } else {
      std::printf(
          "usage: mailsim [--port N] [--folder DIR] [--user NAME] [--password TEXT] [--pop3] [--starttls]\n"
          "Serves SMTP on 127.0.0.1 (port 2525 by default) until interrupted; each message\n"
          "goes to DIR/NNNN.eml; --pop3 serves that folder over POP3 (APOP offered) instead.\n"
          "--starttls offers TLS (STARTTLS, STLS) with a certificate for 127.0.0.1 whose\n"
          "authority is written to ./mailsim-ca.pem.\n");
      return arg == "--help" ? 0 : 2;
    }
  }
  mailsim::MailServer server(options);
  if (const int e = server.start(port); e != 0) {
    std::fprintf(stderr, "mailsim: cannot listen on port %u: %s\n", port, std::strerror(e));
    return 1;
  }
  std::printf("mailsim: listening on 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}
