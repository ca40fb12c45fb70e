#pragma once
#include <cstdint>

// Tick count and local time: the stand-in for the system's millisecond tick
// counter and its local-time query.
namespace platform::sys {

// Milliseconds since the machine started, wrapping at 2^32 (about 49.7 days)
// as the Windows tick count does: compare ticks by unsigned difference.
std::uint32_t tickCount();

struct LocalTime {
  int year = 0;
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int dayOfWeek = 0;         // 0 = Sunday
  int utcOffsetMinutes = 0;  // local time minus UTC, daylight time included
};

// The current local time (time zone from the environment, as TZ says).
LocalTime localTime();

}  // namespace platform::sys
