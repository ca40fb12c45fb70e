/*
 * Reads the monotonic clock for ticks, which setting the time of day does not disturb, and the
 * real-time clock for the local date and time.
 */
#include "platform/sys/Clock.h"

#include <ctime>

namespace platform::sys {

std::uint32_t tickCount() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  // The cast keeps the low 32 bits: 4294967296 ms becomes 0.
  return static_cast<std::uint32_t>(ms);
}

LocalTime localTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::tzset();
  ::localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  t.dayOfWeek = tm.tm_wday;
  // tm_gmtoff is in seconds east of UTC: -18000 gives -300.
  t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
  return t;
}

}  // namespace platform::sys
