#pragma once
// Tests over the default database: a text the table lacks fails the test.

#include <gtest/gtest.h>

#include "common/text/LangStrings.h"

namespace stationtest {

inline void FailOnMissedTexts() {
  // Only English is whole; a test may walk to a language without rows.
  SetMissedTextHandler([](int id, int type) {
    if (CurrentLanguage() == 0) ADD_FAILURE() << "text " << id << " of type " << type << " is not in the default database";
  });
}

inline void StopFailingOnMissedTexts() { SetMissedTextHandler({}); }

}  // namespace stationtest
