/*
 * Sends each expression message to a caller's collector, the installed message boxes or a capped
 * list. The Report functions try the collector first and otherwise fall through to the Show
 * functions. Boxes, list and the record of once-only messages share one process-wide state behind
 * a single mutex.
 */
#include "common/expr/FormulaErrors.h"

#include <mutex>
#include <set>
#include <utility>

namespace {

constexpr std::size_t kShownLimit = 1000;

struct MessageState {
  std::mutex lock;
  ExprMessageBoxes* boxes = nullptr;
  std::vector<std::string> shown;
  std::set<std::pair<std::string, std::string>> once;
};

MessageState& State() {
  // Built on first use, so callers running during static initialization find it ready.
  static MessageState state;
  return state;
}

void Collect(const std::string& text, CFormulaErrors& errors) {
  errors.error = true;
  errors.text += text;
  errors.text += ' ';
}

}  // namespace

void SetExprMessageBoxes(ExprMessageBoxes* boxes) {
  std::lock_guard guard(State().lock);
  State().boxes = boxes;
}

std::vector<std::string> ShownExprMessages() {
  std::lock_guard guard(State().lock);
  return State().shown;
}

void ResetExprMessages() {
  std::lock_guard guard(State().lock);
  State().shown.clear();
  State().once.clear();
}

void ShowExprMessage(const std::string& text) {
  ExprMessageBoxes* boxes;
  {
    std::lock_guard guard(State().lock);
    boxes = State().boxes;
    if (!boxes) {
      // Kept for whoever reads them; a program that never installs boxes
      // keeps only the latest ones.
      if (State().shown.size() >= kShownLimit) State().shown.erase(State().shown.begin());
      State().shown.push_back(text);
      return;
    }
  }
  boxes->Show(text);  // modal: not under the lock
}

void ShowExprMessageOnce(std::string_view subject, const std::string& text) {
  {
    std::lock_guard guard(State().lock);
    if (!State().once.emplace(std::string(subject), text).second) return;
  }
  // The lock is released first: ShowExprMessage takes the same non-recursive mutex and would
  // deadlock.
  ShowExprMessage(text);
}

void ReportFormulaMessage(const std::string& text, CFormulaErrors* errors) {
  if (!errors) {
    ShowExprMessage(text);
    return;
  }
  Collect(text, *errors);
  if (errors->show) ShowExprMessage(text);
}

void ReportFormulaMessageOnce(std::string_view subject, const std::string& text, CFormulaErrors* errors) {
  if (!errors) {
    ShowExprMessageOnce(subject, text);
    return;
  }
  Collect(text, *errors);
  // Bypasses the once-only record: with a collector, a repeated message is collected each time,
  // and shown each time when show is set.
  if (errors->show) ShowExprMessage(text);
}
