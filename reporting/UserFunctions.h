#pragma once
// The report functions of the station: a bit of a stored flag word, and a
// weight in another of the five weight units. Two forms: plain numbers (the
// report engine's formulas), and the parameter block of the user function
// library u2lqet, whose numbers are scaled by 100.
#include <cstdint>
#include <cstring>
#include <mutex>

namespace qetfn {

// Whether bit `bit` (taken modulo 32) of `value` (integer parts) is set.
bool GetBit(double value, double bit);
// weight (unit `from`) in unit `to` (integer parts, codes 0-4), not rounded;
// 9999.99 when either code is out of range. div is not used.
double WtConv(double weight, double from, double to, double div);

// The parameter block, by byte offsets: the result at 2 (a 16-bit Boolean
// or an 8-byte double), the first parameter element's address at 26. An
// element holds the next element's address at 2 (null after the last) and
// the value (a double, scaled by 100) at 12.
inline constexpr std::size_t kResultAt = 2, kFirstParamAt = 26, kNextAt = 2, kValueAt = 12;
inline constexpr std::size_t kBlockSize = kFirstParamAt + sizeof(void*);
inline constexpr std::size_t kElementSize = kValueAt + sizeof(double);
inline constexpr int kMissingParameter = 6;

template <class T>
T readAt(const void* base, std::size_t at) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + at, sizeof v);
  return v;
}
template <class T>
void writeAt(void* base, std::size_t at, T v) {
  std::memcpy(static_cast<unsigned char*>(base) + at, &v, sizeof v);
}

// The jobs the engine has told of, newest first.
class JobList {
 public:
  ~JobList();
  void start(std::int32_t id);
  void end(std::int32_t id);
  bool has(std::int32_t id) const;
  int size() const;

 private:
  struct Job {
    std::int32_t id;
    Job* previous;
    Job* next;
    std::int32_t reserved;
  };
  mutable std::mutex mutex_;
  Job* head_ = nullptr;
};

}  // namespace qetfn
