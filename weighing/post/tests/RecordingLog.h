/*
 * Gathers what is logged in a vector, so that a test can ask Events for the rows of one event
 * number, in the order they were written.
 */
#pragma once
// A system log writer that keeps its rows (event, text) in memory.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/Station.h"

namespace posttest {

class RecordingLog : public ISysLogWriter {
 public:
  // The flag is dropped; the text is copied because a string_view may not outlive the call.
  void Write(int event, bool, std::string_view text) override { rows.emplace_back(event, std::string(text)); }
  bool OpenSets() override { return true; }
  void WriteTran(int event, bool ntep, std::string_view text) override { Write(event, ntep, text); }
  void CloseSets() override {}
  std::vector<std::pair<int, std::string>> Events(int event) const {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& r : rows)
      if (r.first == event) out.push_back(r);
    return out;
  }
  std::vector<std::pair<int, std::string>> rows;
};

}  // namespace posttest
