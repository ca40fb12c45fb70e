#pragma once
// Small rules about keys shared by the list's files.
#include <string>

#include "common/lists/GenMaintWindow.h"
#include "common/station/SysSettings.h"
#include "common/values/TextToNumber.h"

namespace listkeys {

inline bool IsTranKind(int kind) {
  return kind == listkind::Reprint || kind == listkind::Void || kind == listkind::TranEdit;
}

// A key for a numeric filter: only a plain number (digits, an optional '-'
// and decimals) goes into a filter; false for anything else.
inline bool NumberText(const std::string& key, std::string& out) {
  double value = 0;
  if (!PlainDecimal(key, value)) return false;
  out = key;
  return true;
}

// Only digits: the form of a transaction number typed or selected.
inline bool AllDigits(const std::string& key) {
  return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

// The field that ties vehicles to their account (ACCTVEH 1) or owner (2).
inline const char* OwnerKeyField() { return SysSettings().byAcctVehTable == 5 ? "OWNID" : "ACTID"; }

}  // namespace listkeys
