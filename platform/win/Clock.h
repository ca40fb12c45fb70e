#pragma once
#include <cstdint>

namespace platform::win {

// The time the loop runs on, in milliseconds from an arbitrary start.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now() const = 0;
  // The wall clock in milliseconds since 1970: it may jump (the user or a
  // time service sets it), the loop's own time never does.
  virtual std::int64_t wallTime() const = 0;
  // True when time moves only when told to (tests): the loop then never sleeps.
  virtual bool manual() const { return false; }
};

// Monotonic time of the system.
class RealClock : public Clock {
 public:
  std::uint64_t now() const override;
  std::int64_t wallTime() const override;
};

// Time that stands still until a test moves it (through Loop::advance, so
// that timers fire at each of their deadlines on the way).
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::uint64_t start = 0, std::int64_t wallStart = 1'780'000'000'000)
      : now_(start), wallStart_(wallStart - static_cast<std::int64_t>(start)) {}
  std::uint64_t now() const override { return now_; }
  // Moves on with now(), and jumps when a test sets it.
  std::int64_t wallTime() const override { return wallStart_ + static_cast<std::int64_t>(now_); }
  bool manual() const override { return true; }
  void set(std::uint64_t t) { if (t > now_) now_ = t; }
  void setWallTime(std::int64_t ms) { wallStart_ = ms - static_cast<std::int64_t>(now_); }

 private:
  std::uint64_t now_;
  std::int64_t wallStart_;
};

}  // namespace platform::win
