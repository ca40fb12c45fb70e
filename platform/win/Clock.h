#pragma once
#include <cstdint>

namespace platform::win {

// The time the loop runs on, in milliseconds from an arbitrary start.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now() const = 0;
  // True when time moves only when told to (tests): the loop then never sleeps.
  virtual bool manual() const { return false; }
};

// Monotonic time of the system.
class RealClock : public Clock {
 public:
  std::uint64_t now() const override;
};

// Time that stands still until a test moves it (through Loop::advance, so
// that timers fire at each of their deadlines on the way).
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::uint64_t start = 0) : now_(start) {}
  std::uint64_t now() const override { return now_; }
  bool manual() const override { return true; }
  void set(std::uint64_t t) { if (t > now_) now_ = t; }

 private:
  std::uint64_t now_;
};

}  // namespace platform::win
