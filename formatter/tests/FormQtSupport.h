#pragma once
// A formatter test fixture in Qt's offscreen windows: the frame 1024 by 768
// with the supervisor BOSS logged in, screenshots (kept in
// HALVIK_SCREENSHOT_DIR when it is set) and the texts a window painted.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/win/qt/QtBackend.h"

namespace formtest {

template <class Base>
class QtFormTest : public Base {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qt = new platform::win::qt::QtBackend;
    this->backend.reset(qt);
    Base::SetUp();
    this->AddOperator("BOSS", true);
    this->Open();
    this->frame->move(platform::win::Rect{0, 0, 1024, 768});
    this->LogIn("BOSS");
  }
  std::string Shot(const platform::win::Window& w, const std::string& name) {
    this->loop->waitPumping(0);
    const char* dir = std::getenv("HALVIK_SCREENSHOT_DIR");
    const std::string path = (dir ? std::string(dir) : this->folder->root.string()) + "/" + name;
    EXPECT_TRUE(qt->saveScreenshot(w, path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
    return path;
  }
  bool Painted(const platform::win::Window& w, const std::string& text) {
    const auto texts = qt->paintedTexts(w);
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
  }
  platform::win::qt::QtBackend* qt = nullptr;
};

}  // namespace formtest
