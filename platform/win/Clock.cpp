/*
 * Reads the standard steady and system clocks and gives each as whole milliseconds since that
 * clock's own epoch, dropping any fraction.
 */
#include "platform/win/Clock.h"

#include <chrono>

namespace platform::win {

std::uint64_t RealClock::now() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t RealClock::wallTime() const {
  using namespace std::chrono;
  return static_cast<std::int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace platform::win
