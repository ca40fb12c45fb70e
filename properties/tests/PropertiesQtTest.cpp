// The full properties dialog shown by the Qt backend on Qt's offscreen
// platform, saved as a picture (properties_544.png in the test folder).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "common/config/ConfigExports.h"
#include "common/config/tests/TestFolder.h"
#include "platform/module/Library.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;

// Enters the password, then pictures the properties dialog once Qt has shown
// it and closes it.
class PicturingQt : public win::qt::QtBackend {
 public:
  void modal(win::ModalRequest& r) override {
    if (r.kind == win::ModalRequest::Kind::Dialog && r.caption == "Properties Password") {
      r.dialog->setItemText(532, "pw");
      dynamic_cast<win::Button&>(*r.dialog->item(win::IDOK)).click();
      return;
    }
    if (r.kind == win::ModalRequest::Kind::Dialog && r.caption == "Properties") {
      QtBackend::modal(r);
      if (++turns_ < 4) return;
      saved = saveScreenshot(*r.dialog, "properties_544.png");
      theme = r.dialog->itemText(2001);
      dynamic_cast<win::Button&>(*r.dialog->item(win::IDCANCEL)).click();
      return;
    }
    other = true;
    r.complete(win::IDCANCEL);
  }
  bool saved = false, other = false;
  std::string theme;

 private:
  int turns_ = 0;
};

TEST(PropertiesQtTest, FullDialogPicture) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TestFolder dir;
  ScopedEnv configDir{"HALVIK_CONFIG_DIR", dir.path().c_str()};
  auto* backend = new PicturingQt;
  win::Loop loop(nullptr, std::unique_ptr<win::Backend>(backend));
  platform::module::Library lib{"HXConfig.dll", HALVIK_BIN_DIR};
  ASSERT_TRUE(lib.loaded()) << lib.error();
  auto* setDefaults = lib.function<ConfigExports<char>::SetDefaults>("SetDefaults");
  auto* write = lib.function<ConfigExports<char>::Write>("Write");
  auto* writeTheme = lib.function<int(const std::uint32_t*, const char*, void*)>("WriteTheme");
  auto* cfgDlg = lib.function<int(ConfigRecord*, void*)>("CfgDlg");
  ConfigRecord r{};
  setDefaults(&r);
  r.dbPassword.set("pw");
  r.dbPath.set("/srv/halvik/data");
  r.autoLoginOperator.set("SUPERVISOR");
  write(&r, nullptr);
  std::uint32_t colours[kColourItems];
  std::memcpy(colours, r.colours, sizeof colours);
  writeTheme(colours, "Halvik 2004", nullptr);
  EXPECT_EQ(cfgDlg(&r, nullptr), 0);
  EXPECT_TRUE(backend->saved);
  EXPECT_FALSE(backend->other);
  EXPECT_EQ(backend->theme, "Halvik 2004");
}

}  // namespace
