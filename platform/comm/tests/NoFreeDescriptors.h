#pragma once
// For tests: while one lives, the process can open no further descriptor
// (its soft limit is lowered to just above what is open, and the rest is
// taken up), so that making a socket fails with EMFILE.
#include <cstdint>
#include <vector>

namespace commtest {

class NoFreeDescriptors {
 public:
  NoFreeDescriptors();
  ~NoFreeDescriptors();
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;

 private:
  std::uint64_t oldSoft_ = 0, oldHard_ = 0;
  std::vector<int> taken_;
};

}  // namespace commtest
