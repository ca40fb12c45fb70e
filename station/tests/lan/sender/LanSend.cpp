// A host of its own that sends one broadcast station record and ends:
//   lan_send PORT GROUP OWN-ADDRESS SLOT HEX-BYTES
// exit 0 when the datagram went out.
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/ipc/LanTransport.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: lan_send PORT GROUP OWN-ADDRESS SLOT HEX-BYTES\n");
    return 2;
  }
  platform::ipc::LanSettings settings;
  settings.port = static_cast<std::uint16_t>(std::stoi(argv[1]));
  settings.group = argv[2];
  settings.ownHost = argv[3];
  if (!platform::ipc::startLanTransport(settings).on) return 3;
  const std::string hex = argv[5];
  platform::ipc::Bytes message;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) message.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  std::error_code ec;
  auto writer = platform::ipc::MailslotWriter::open(std::string("\\\\*\\mailslot\\") + argv[4], ec);
  if (ec) return 4;
  return writer.write(message).lanSent == 1 ? 0 : 5;
}
