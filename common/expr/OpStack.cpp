/*
 * Takes off the newest code; an empty stack stays unchanged.
 */
#include "common/expr/OpStack.h"

int COpStack::Pop() {
  if (m_codes.empty()) return kEmpty;
  int code = m_codes.back();
  m_codes.pop_back();
  return code;
}
