/*
 * Stacks numbers and texts as tagged values; a pop removes the top value even when its kind is not
 * the one asked for, so the next pop sees the value below.
 */
#include "common/expr/ValStack.h"

#include <utility>

void CValStack::PushNumber(double value) { m_values.push_back({kNumber, value, {}}); }

void CValStack::PushText(std::string text) { m_values.push_back({kText, 0.0, std::move(text)}); }

int CValStack::TopKind() const { return m_values.empty() ? kNone : m_values.back().kind; }

double CValStack::PopNumber() {
  if (m_values.empty()) return 0.0;
  double value = m_values.back().kind == kNumber ? m_values.back().number : 0.0;
  m_values.pop_back();
  return value;
}

std::string CValStack::PopText() {
  if (m_values.empty()) return {};
  // Moved out before pop_back destroys the element.
  std::string text = m_values.back().kind == kText ? std::move(m_values.back().text) : std::string();
  m_values.pop_back();
  return text;
}
