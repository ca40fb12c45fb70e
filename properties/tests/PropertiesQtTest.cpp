// The full properties dialog shown by the Qt backend on Qt's offscreen
// platform, saved as a picture (properties_544.png in the test folder; over a
// server database properties_544_pg.png).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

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
  // The default name belongs to the first test; the server test passes its own, so the two
  // pictures don't overwrite each other.
  explicit PicturingQt(std::string picture = "properties_544.png") : picture_(std::move(picture)) {}
  // Stands in for the user. The password dialog is filled and confirmed without reaching Qt, the
  // properties dialog goes to the real backend, and every other request is cancelled.
  void modal(win::ModalRequest& r) override {
    if (r.kind == win::ModalRequest::Kind::Dialog && r.caption == "Properties Password") {
      r.dialog->setItemText(532, "pw");
      dynamic_cast<win::Button&>(*r.dialog->item(win::IDOK)).click();
      return;
    }
    if (r.kind == win::ModalRequest::Kind::Dialog && r.caption == "Properties") {
      QtBackend::modal(r);
      // The first three passes only let the base class work on the dialog. The picture and the
      // field values are taken on the fourth, and the Cancel click then ends it.
      if (++turns_ < 4) return;
      saved = saveScreenshot(*r.dialog, picture_);
      theme = r.dialog->itemText(2001);
      path = r.dialog->itemText(530);
      auto& types = dynamic_cast<win::ComboBox&>(*r.dialog->item(424));
      // A negative curSel means that nothing is selected, which is recorded as an empty text.
      databaseType = types.curSel() >= 0 ? types.itemText(types.curSel()) : "";
      databaseTypes = types.count();
      dynamic_cast<win::Button&>(*r.dialog->item(win::IDCANCEL)).click();
      return;
    }
    // An unexpected dialog or message box is noted for the test and answered with Cancel, so the
    // run isn't left waiting for a user.
    other = true;
    r.complete(win::IDCANCEL);
  }
  bool saved = false, other = false;
  std::string theme, path, databaseType;
  int databaseTypes = 0;

 private:
  std::string picture_;
  int turns_ = 0;
};

TEST(PropertiesQtTest, FullDialogPicture) {
  // Has to come before the Qt application exists, because Qt picks its platform plugin at
  // start-up. The last argument replaces a value already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TestFolder dir;
  ScopedEnv configDir{"HALVIK_CONFIG_DIR", dir.path().c_str()};
  // The loop takes ownership of the backend. This plain pointer is kept to read the results and is
  // valid only while the loop lives.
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
  // Must be the same text that modal() types into the password dialog.
  r.dbPassword.set("pw");
  r.dbPath.set("/srv/halvik/data");
  r.autoLoginOperator.set("SUPERVISOR");
  write(&r, nullptr);
  std::uint32_t colours[kColourItems];
  std::memcpy(colours, r.colours, sizeof colours);
  writeTheme(colours, "Halvik 2004", nullptr);
  // The dialog is left through Cancel, for which CfgDlg is expected to return 0.
  EXPECT_EQ(cfgDlg(&r, nullptr), 0);
  EXPECT_TRUE(backend->saved);
  EXPECT_FALSE(backend->other);
  EXPECT_EQ(backend->theme, "Halvik 2004");
}

TEST(PropertiesQtTest, FullDialogOverAServerDatabase) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TestFolder dir;
  ScopedEnv configDir{"HALVIK_CONFIG_DIR", dir.path().c_str()};
  auto* backend = new PicturingQt("properties_544_pg.png");
  win::Loop loop(nullptr, std::unique_ptr<win::Backend>(backend));
  platform::module::Library lib{"HXConfig.dll", HALVIK_BIN_DIR};
  ASSERT_TRUE(lib.loaded()) << lib.error();
  ConfigRecord r{};
  lib.function<ConfigExports<char>::SetDefaults>("SetDefaults")(&r);
  r.dbPassword.set("pw");
  r.dbType = kDbTypePostgres;
  // For a server database the path field carries the connection string, which the dialog must show
  // unchanged.
  r.dbPath.set("host=db1.site;dbname=halvik;user=station;sslmode=require");
  lib.function<ConfigExports<char>::Write>("Write")(&r, nullptr);
  EXPECT_EQ(lib.function<int(ConfigRecord*, void*)>("CfgDlg")(&r, nullptr), 0);
  EXPECT_TRUE(backend->saved);
  EXPECT_EQ(backend->databaseTypes, 3);
  EXPECT_EQ(backend->databaseType, "PostgreSQL");
  EXPECT_EQ(backend->path, "host=db1.site;dbname=halvik;user=station;sslmode=require");
}

}  // namespace
