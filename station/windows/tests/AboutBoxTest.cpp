// The about box texts and the version-check call, with no about library and
// with one that has the About export only.
#include <stdlib.h>

#include "common/station/ConfigDll.h"
#include "station/windows/AboutBox.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;

class AboutTest : public WindowTest {
 protected:
  ~AboutTest() override {
    SetSystemLibraryFolder({});
    unsetenv("STATIONWND_ABOUT_OUT");
  }
};

TEST_F(AboutTest, WithoutTheLibraryAMessageShowsTheTexts) {
  wndtest::TempDir empty;
  SetSystemLibraryFolder(empty.path);
  EXPECT_EQ(CallCheckVersions(1), 1);  // the start goes on
  for (int round = 0; round < 2; ++round) {
    host.shown.clear();
    OnAbout(main.get(), nullptr);
    ASSERT_EQ(host.shown.size(), 1u);
    const std::string& text = host.shown[0].text;
    EXPECT_TRUE(text.starts_with("Dovrenna Scale Mfg\r\n"));
    EXPECT_NE(text.find("About DLL file [HXAbout.dll] is missing or incorrect\r\n\nHalvik\r\nMBCS|Type approval"),
              std::string::npos);
    // Built afresh each time: one product line, one certification list.
    EXPECT_EQ(text.find("MBCS", text.find("MBCS") + 1), std::string::npos);
    EXPECT_NE(text.find("Version: 1.07\r\nBuild: 128  "), std::string::npos);
  }
}

TEST_F(AboutTest, TheLibraryReceivesProductVersionAndSite) {
  SetSystemLibraryFolder(STATIONWND_FAKE_ABOUT_DIR);
  wndtest::TempDir out;
  const std::string file = out.path + "/about.txt";
  setenv("STATIONWND_ABOUT_OUT", file.c_str(), 1);
  EXPECT_EQ(CallCheckVersions(0), 1);  // no CheckVersions export: the start goes on
  std::string product = "Halvik";
  ShowAbout(product, main.get());
  EXPECT_TRUE(host.shown.empty());
  EXPECT_TRUE(product.starts_with("Halvik\r\nMBCS|"));
  const std::string text = wndtest::ReadFile(file);
  EXPECT_TRUE(text.starts_with(product + "\n--\nVersion: 1.07\r\nBuild: 128  ")) << text;
  const std::string station = SysSettings().pRecord->GetStr("STN");
  EXPECT_NE(text.find("\r\nStation: " + station + "  SO: "), std::string::npos) << text;
}

}  // namespace
