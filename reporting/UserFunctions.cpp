/*
 * Reads bits out of numbers, converts weights between unit codes, and keeps a mutex-guarded,
 * doubly linked list of job ids. The list owns its nodes: start allocates one, and end or the
 * destructor frees it. An id is stored at most once, so end can stop at the first match.
 */
#include "reporting/UserFunctions.h"

#include <cmath>
#include <new>

#include "common/values/WtValue.h"

namespace qetfn {

bool GetBit(double value, double bit) {
  const auto word = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::trunc(value)));
  // A negative bit number counts back from 32, never shifting by a negative.
  const int b = static_cast<int>(((static_cast<std::int64_t>(std::trunc(bit)) % 32) + 32) % 32);
  return (word >> b) & 1u;
}

double WtConv(double weight, double from, double to, double) {
  const double f = std::trunc(from), t = std::trunc(to);
  // The codes are truncated before this check, so 4.9 counts as 4 and -0.5 as 0.
  if (f < 0 || f > 4 || t < 0 || t > 4) return 9999.99;
  return WtConvFactor(weight, static_cast<int>(f), static_cast<int>(t));
}

JobList::~JobList() {
  while (head_) {
    Job* next = head_->next;
    delete head_;
    head_ = next;
  }
}

void JobList::start(std::int32_t id) {
  std::lock_guard lock(mutex_);
  for (Job* j = head_; j; j = j->next)
    if (j->id == id) return;
  // When the allocation fails, the job is left out and the list stays as it was.
  Job* job = new (std::nothrow) Job{id, nullptr, head_, 0};
  if (!job) return;
  if (head_) head_->previous = job;
  head_ = job;
}

void JobList::end(std::int32_t id) {
  std::lock_guard lock(mutex_);
  for (Job* j = head_; j; j = j->next) {
    if (j->id != id) continue;
    (j->previous ? j->previous->next : head_) = j->next;
    if (j->next) j->next->previous = j->previous;
    delete j;
    return;
  }
}

bool JobList::has(std::int32_t id) const {
  std::lock_guard lock(mutex_);
  for (Job* j = head_; j; j = j->next)
    if (j->id == id) return true;
  return false;
}

int JobList::size() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (Job* j = head_; j; j = j->next) ++n;
  return n;
}

}  // namespace qetfn
