#pragma once
#include <vector>

// Operator codes waiting during the conversion of an expression to postfix.
// Pop and Top on an empty stack give 1, which is no operator code, so the
// converter can use it as its "empty" mark.
class COpStack {
 public:
  static constexpr int kEmpty = 1;

  void Push(int code) { m_codes.push_back(code); }
  int Pop();
  int Top() const { return m_codes.empty() ? kEmpty : m_codes.back(); }

 private:
  std::vector<int> m_codes;
};
