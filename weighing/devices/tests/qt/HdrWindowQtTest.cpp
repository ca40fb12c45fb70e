// The header in real Qt windows (offscreen): what each display paints, and
// screenshots of one scale (two displays and the logo) and five scales (six
// displays). HALVIK_SCREENSHOT_DIR keeps the pictures; else they go to a
// temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/station/SysSettings.h"
#include "common/ui/QetWnd.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"
#include "weighing/devices/HdrWindow.h"

namespace {

namespace win = platform::win;

class HdrQtTest : public ::testing::Test {
 protected:
  HdrQtTest() {
    // Qt reads the platform name when its application object is made, so this has to come before
    // the backend.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The loop owns the backend; the raw pointer is kept for reading paints and screenshots and is
    // valid only until the loop is reset.
    backend = new win::qt::QtBackend;
    loop = std::make_unique<win::Loop>(nullptr, std::unique_ptr<win::Backend>(backend));
  }
  ~HdrQtTest() override {
    // The header goes before its parent window, and both go before the loop whose backend they
    // use.
    header.reset();
    main.reset();
    loop.reset();
  }
  void SetUp() override {
    SetColourScheme(true);
    SysSettings().byDateFmt = 1;
    SysSettings().byTimeFmt = 2;
    main = std::make_unique<win::Window>();
    ASSERT_TRUE(main->create("Main", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 1000}, nullptr));
    header = CHdrWindow::Create({0, 0, 1024, 1000}, main.get());
    ASSERT_NE(header, nullptr);
    header->SetTitle("North Gate");
    header->SetOperator("JD", "John Doe");
  }
  void Settle() {
    // Runs the queued paint work, so that the texts and pictures read afterwards show the latest
    // state.
    for (int i = 0; i < 10; ++i) loop->waitPumping(5);
  }
  void Weight(std::uint8_t n, const char* text, std::uint8_t status) {
    CHdrWtInfo& d = *header->Display(n);
    d.strWeight = text;
    d.byUnit = WTU_KILOGRAM;
    d.byStatus = status;
    d.lNoData = 0;
    // The fields alone change nothing on screen; the text is formed from them here, so every field
    // must be set first.
    header->FormatWeightText(n);
  }
  std::vector<std::string> Painted(std::uint8_t n) { return backend->paintedTexts(*header->Display(n)->pDisplay); }
  // Compares whole strings, so the trailing spaces in the expected texts matter.
  static bool Has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }
  std::string Shot(const std::string& name) {
    std::filesystem::path dir;
    if (const char* keep = std::getenv("HALVIK_SCREENSHOT_DIR")) dir = keep;
    else dir = std::filesystem::temp_directory_path() / "halvik-hdr-shots";
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    EXPECT_TRUE(backend->saveScreenshot(*main, path));
    // The size limit catches a file that was created but holds no real picture.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    return path;
  }

  win::qt::QtBackend* backend = nullptr;
  std::unique_ptr<win::Loop> loop;
  std::unique_ptr<win::Window> main;
  std::unique_ptr<CHdrWindow> header;
};

TEST_F(HdrQtTest, OneScaleShowsTwoDisplaysAndTheLogo) {
  header->SetDevice(0, 1, 0);
  header->SetScaleCount(1);
  // Direction 1 is what puts IN on the display.
  header->Display(0)->byDirection = 1;
  Weight(0, "12480", 0);
  Settle();
  EXPECT_TRUE(Has(Painted(0), "12480 kg  "));
  EXPECT_TRUE(Has(Painted(0), "<1>"));
  EXPECT_TRUE(Has(Painted(0), "IN"));
  EXPECT_TRUE(Has(Painted(1), "Halvik    "));
  EXPECT_FALSE(Has(Painted(1), "<0>"));  // only the selected display has a status line
  Shot("header-one-scale.png");
}

TEST_F(HdrQtTest, FiveScalesShowSixDisplays) {
  for (std::uint8_t s = 0; s < 5; ++s) header->SetDevice(s, static_cast<std::uint8_t>(s + 1), s);
  // Five scales give six displays; the one left over, number 5, shows the name.
  header->SetScaleCount(5);
  EXPECT_EQ(header->DisplayCount(), 6);
  Weight(0, "12480", 1);
  Weight(1, "0", 2);
  // Status 8 replaces the figure, so the check below looks for the over capacity text and not for
  // 99999.
  Weight(2, "99999", 8);
  header->Display(3)->lNoData = 1;
  header->FormatWeightText(3);
  Weight(4, "-40", 4);
  // Set after the weight and formatted again, since the first formatting ran without the fill
  // state.
  header->Display(4)->byFillState = 24;
  header->FormatWeightText(4);
  Settle();
  EXPECT_TRUE(Has(Painted(0), "MO <1>"));
  EXPECT_TRUE(Has(Painted(1), "0 kg  "));
  EXPECT_TRUE(Has(Painted(2), " - OC -  "));
  EXPECT_TRUE(Has(Painted(3), "No Data  "));
  EXPECT_TRUE(Has(Painted(4), "Filling"));
  EXPECT_TRUE(Has(Painted(5), "Halvik    "));
  Shot("header-five-scales.png");
}

}  // namespace
