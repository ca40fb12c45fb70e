#pragma once
// A loop on the Qt backend, on Qt's offscreen platform, for the tests of
// this backend.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace platform::win::qt {

class QtFixture : public ::testing::Test {
 protected:
  QtFixture() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = new QtBackend;
    loop = std::make_unique<Loop>(nullptr, std::unique_ptr<Backend>(backend));
  }
  ~QtFixture() override { loop.reset(); }

  // Pumps (sleeping in Qt between turns) until `done` or a time limit.
  bool pumpUntil(const std::function<bool()>& done, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop->waitPumping(5);
    }
    return true;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) loop->waitPumping(5);
  }

  QtBackend* backend;
  std::unique_ptr<Loop> loop;
};

}  // namespace platform::win::qt
