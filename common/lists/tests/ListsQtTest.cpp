// The vehicle list and its edit window under the Qt backend on Qt's
// offscreen platform: the owner-drawn rows with their alternating and
// sort-column colours, the header mark, the buttons. The pictures
// (lists_vehicle.png, lists_vehicle_edit.png in the test folder) are there
// to be looked at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/MaintEditWindow.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/win/Loop.h"
#include "platform/win/qt/QtBackend.h"

namespace {

namespace win = platform::win;

class ListsQtTest : public ::testing::Test {
 protected:
  ListsQtTest() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    backend = new win::qt::QtBackend;
    loop = std::make_unique<win::Loop>(nullptr, std::unique_ptr<win::Backend>(backend));
    stationtest::OpenTempStationDb(dir, db, "listsqt");
    StationGlobals().pDatabase = &db;
    strings.Load(&db);
    InstallLangStrings(&strings);
    LoadSysSettingsRecord(&db);
    ReadSysSettings();
    profile = std::make_unique<CTblData>(&db, "OPPROF");
    profile->Init(60);
    for (const auto& f : *profile)
      if (f->GetType() == 5) profile->SetBool(f->GetName(), true);
    StationGlobals().pProfile = profile.get();
  }
  ~ListsQtTest() override {
    list.reset();
    view.reset();
    main.reset();
    InstallLangStrings(nullptr);
    SysSettings() = CSysSettings();
    StationGlobals() = {};
    stationtest::CloseTempStationDb(dir, db);
    loop.reset();
  }
  void Settle() {
    for (int i = 0; i < 5; ++i) loop->waitPumping(5);
  }

  std::string dir;
  platform::dao::Database db;
  CLangStrings strings;
  std::unique_ptr<CTblData> profile;
  win::qt::QtBackend* backend;
  std::unique_ptr<win::Loop> loop;
  std::unique_ptr<win::Window> main;
  std::unique_ptr<CQetWnd> view;
  std::unique_ptr<CGenMaintWindow> list;
};

TEST_F(ListsQtTest, TheVehicleListAndItsEditWindow) {
  {
    auto rs = db.openRecordset("VEH");
    const char* rows[][2] = {{"A17", "Blue tipper"}, {"B22", "Grain hauler"}, {"C03", "Flatbed"},
                             {"D41", "Dump truck"},  {"E09", "Tanker"},       {"F12", "Side loader"}};
    for (auto& r : rows) {
      rs->addNew();
      rs->setValue("ID", std::string(r[0]));
      rs->setValue("DESC", std::string(r[1]));
      rs->setValue("VHTARE", 15000.0 + 120 * (r[0][1] - '0'));
      rs->setValue("VHTARET", 1);
      rs->update();
    }
  }
  main = std::make_unique<win::Window>();
  ASSERT_TRUE(main->create("ListsQt", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr));
  SetStationMainWindow(main.get());
  view = std::make_unique<CQetWnd>();
  ASSERT_TRUE(view->CreateView(main.get(), main->clientRect()));
  list = std::make_unique<CGenMaintWindow>(view->clientRect(), 0, view.get());
  Settle();
  CGenMaintWindow& w = *list;
  CVListCtrl& lv = *w.GetListCtrl();
  ASSERT_EQ(w.GetRowCount(), 6);
  lv.clickItem(2);
  Settle();
  ASSERT_TRUE(backend->saveScreenshot(*main, "lists_vehicle.png"));
  const auto painted = backend->paintedTexts(lv);
  for (const char* text : {"A17", "Grain hauler", "Vehicle ID *", "Description"})
    EXPECT_NE(std::find(painted.begin(), painted.end(), text), painted.end()) << text;
  // Odd rows pale green, the sort column in its own colours.
  EXPECT_EQ(lv.CellColour(1, 1, false), 0xDCFFDCu);
  EXPECT_EQ(lv.CellColour(1, 0, false), 0xC0E6C0u);
  EXPECT_EQ(lv.CellColour(0, 0, false), 0xEBEBEBu);
  const auto buttons = backend->paintedTexts(*w.GetButton(0));
  EXPECT_EQ(w.GetButton(0)->text(), "Add/Upd");

  w.post(win::WM_COMMAND, listcmd::Edit);
  Settle();
  ASSERT_NE(w.GetEditWnd(), nullptr);
  EXPECT_EQ(w.GetEditWnd()->m_strCaption, "Update Vehicle");
  ASSERT_TRUE(backend->saveScreenshot(*main, "lists_vehicle_edit.png"));
}

}  // namespace
