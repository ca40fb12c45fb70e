#pragma once
// The station's end of a TCP line to the simulator, for the tests.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/comm/TcpSocket.h"

namespace devsimtest {

using Clock = std::chrono::steady_clock;

// The station's end of a TCP line: collects what arrives.
struct TcpEnd : platform::comm::SocketEvents {
  platform::comm::TcpSocket socket{this};
  std::string got;
  bool connected = false, closed = false;

  void onConnect(int error) override { connected = error == 0; }
  void onSend(int) override {}
  void onReceive(int) override {
    char buf[512];
    long n;
    while ((n = socket.receive(buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  }
  void onClose(int) override { closed = true; }

  bool connect(uint16_t port) {
    connected = closed = false;
    got.clear();
    if (socket.connect("127.0.0.1", port) != 0) return false;
    return pumpUntil([&] { return connected; });
  }
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (Clock::now() > end) return false;
      if (!socket.pump(5)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Waits until `text` has arrived, then forgets everything up to its end.
  bool expect(const std::string& text, int timeoutMs = 2000) {
    bool found = pumpUntil([&] { return got.find(text) != std::string::npos; }, timeoutMs);
    if (found) got.erase(0, got.find(text) + text.size());
    return found;
  }
  // Lets `ms` pass while taking what arrives.
  void idle(int ms) { pumpUntil([] { return false; }, ms); }
};

}  // namespace devsimtest
