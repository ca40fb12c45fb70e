// A 50 MB attachment sent through the mail library to the loopback mail
// server, against a plain socket writing the same bytes to a reader that
// drops them; one run each. Prints both times, their ratio (goal: within
// 3x) and the library's peak memory above its start (goal: under 16 MB).
#include "mail/MailSender.h"
#include "platform/comm/BlockingSocket.h"
#include "tools/mailsim/MailServer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kAttachmentBytes = 50u * 1024 * 1024;

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  const std::string path = (std::filesystem::temp_directory_path() / "halvik-mail-bench.bin").string();
  {
    std::ofstream file(path, std::ios::binary);
    std::string piece(1 << 20, '\0');
    std::uint32_t x = 12345;
    for (std::size_t written = 0; written < kAttachmentBytes; written += piece.size()) {
      for (char& c : piece) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
      file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }

  mailsim::Options options;
  options.keepMessages = false;
  mailsim::MailServer server(options);
  if (server.start() != 0) return 1;
  mail::MailSender sender;
  sender.SetConnection(0, "127.0.0.1", "", "", server.port(), "");
  sender.SetStyle(1, 0, "iso-8859-1", 0);
  sender.SetFromAddr("", "bench@example.org");
  sender.SetRecipients("office@example.org", "", "");

  // The peak is measured from here: writing the file above is not the
  // library's.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long startKb = statusKb("VmRSS");
  const auto libraryStart = Clock::now();
  const int sent = sender.SendEMail("Export", "The export of today.", path);
  const auto library = Clock::now() - libraryStart;
  const long peakKb = statusKb("VmHWM");
  server.waitSessions(1);
  server.stop();

  // The same wire bytes: the message as DATA carries it.
  mail::CMailMessage message;
  message.from = {"", "bench@example.org"};
  message.AddRecipient({"", "office@example.org"}, mail::kTo);
  message.SetMime(true);
  message.AddTextBody("The export of today.");
  message.AddAttachments(path);
  std::string wire;
  message.Write(platform::sys::localTime(), [&](std::string_view b) {
    wire.append(b);
    return true;
  });
  std::filesystem::remove(path);

  platform::comm::BlockingListener listener;
  if (listener.listen("127.0.0.1", 0) != 0) return 1;
  std::size_t drained = 0;
  std::thread reader([&] {
    auto peer = listener.accept(5000);
    if (!peer) return;
    std::string chunk(65536, '\0');
    for (long n; (n = peer->receive(chunk.data(), chunk.size(), 5000)) > 0;) drained += static_cast<std::size_t>(n);
  });
  platform::comm::BlockingSocket plain;
  const auto plainStart = Clock::now();
  if (plain.connect("127.0.0.1", listener.port(), "", 5000) != 0) return 1;
  plain.sendAll(wire, 60000);
  plain.close();
  reader.join();
  const auto plainTime = Clock::now() - plainStart;

  std::printf("mail library: %s, %.3f s; plain socket: %zu bytes, %.3f s\n", sent ? "sent" : "NOT SENT",
              seconds(library), drained, seconds(plainTime));
  std::printf("ratio library / plain socket: %.2f (goal: within 3)\n", seconds(library) / seconds(plainTime));
  std::printf("peak memory above start: %.1f MB (goal: under 16)\n", (peakKb - startKb) / 1024.0);
  return sent ? 0 : 1;
}
