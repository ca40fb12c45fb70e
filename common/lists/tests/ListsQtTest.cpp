// The vehicle list and its edit window under the Qt backend on Qt's
// offscreen platform: the owner-drawn rows with their alternating and
// sort-column colours, the header mark, the buttons; the media view beside
// the list with the selected vehicle's picture. The pictures
// (lists_vehicle.png, lists_vehicle_edit.png, lists_media.png and
// lists_media_capture.png in the test folder) are there to be looked at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/core/MainWindow.h"
#include "common/core/Station.h"
#include "common/lists/GenMaintWindow.h"
#include "common/lists/MaintEditWindow.h"
#include "common/lists/MediaPlay.h"
#include "common/records/TblData.h"
#include "common/records/tests/TempStationDb.h"
#include "common/station/ConfigBinding.h"
#include "common/station/SysSettings.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/media/MediaExports.h"
#include "platform/module/Library.h"
#include "platform/win/ImageFile.h"
#include "platform/win/Loop.h"
#include "platform/win/Splitter.h"
#include "platform/win/qt/QtBackend.h"
#include "platform/win/tests/MediaFiles.h"

// Under the leak checker: Qt Multimedia's PulseAudio client keeps what it
// allocated for a sound server that is not there (no audio on the test
// machines); that is PulseAudio's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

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
  // The vehicle list in a view of a main window.
  void OpenVehicleList() {
    main = std::make_unique<win::Window>();
    ASSERT_TRUE(main->create("ListsQt", "Halvik", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 1024, 768}, nullptr));
    SetStationMainWindow(main.get());
    view = std::make_unique<CQetWnd>();
    ASSERT_TRUE(view->CreateView(main.get(), main->clientRect()));
    list = std::make_unique<CGenMaintWindow>(view->clientRect(), 0, view.get());
    Settle();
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
  ASSERT_NO_FATAL_FAILURE(OpenVehicleList());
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

// The selected vehicle's picture fitted beside the list; the buttons'
// pictures without their grey background.
TEST_F(ListsQtTest, TheMediaViewShowsTheSelectedVehiclesPicture) {
  StationConfig().strDataFolder = dir + "/";
  StationConfig().bMediaPlayer = true;
  CPlayVidDll::SetLibraryFolder(HALVIK_BIN_DIR);
  win::addBitmapResourcesFrom(HALVIK_BIN_DIR "/pictures");
  for (const char* id : {"A17", "B22"}) {
    auto rs = db.openRecordset("VEH");
    rs->addNew();
    rs->setValue("ID", std::string(id));
    rs->setValue("DESC", std::string("Truck ") + id);
    rs->update();
  }
  // A wide picture: a blue field with a yellow band.
  auto pic = win::Bitmap::filled(160, 90, 32, win::rgb(40, 90, 200), "truck");
  for (int y = 40; y < 50; ++y)
    for (int x = 0; x < 160; ++x) pic.pixels[y * 160 + x] = win::rgb(250, 210, 0);
  std::filesystem::create_directories(dir + "/Media/0");
  std::ofstream(dir + "/Media/0/0_A17_1.png", std::ios::binary) << win::pngBytes(pic);

  ASSERT_NO_FATAL_FAILURE(OpenVehicleList());
  list->GetListCtrl()->clickItem(0);
  Settle();
  CMediaPlay* media = nullptr;
  win::Splitter* splitter = nullptr;
  std::vector<win::Window*> todo{list.get()};
  while (!todo.empty()) {
    win::Window* w = todo.back();
    todo.pop_back();
    if (auto* m = dynamic_cast<CMediaPlay*>(w)) media = m;
    if (auto* s = dynamic_cast<win::Splitter*>(w)) splitter = s;
    for (win::Window* c : w->children()) todo.push_back(c);
  }
  ASSERT_NE(media, nullptr);
  ASSERT_NE(splitter, nullptr);
  // The list's layout gives the media view its share of the width.
  splitter->setColumnWidth(0, 560);
  splitter->recalcLayout();
  Settle();
  ASSERT_EQ(media->GetFiles().size(), 1u);
  EXPECT_EQ(media->GetMediaWidth(), 160);
  const win::Rect r = media->GetPictureRect();
  ASSERT_GT(r.height(), 0);
  EXPECT_NEAR(static_cast<double>(r.width()) / r.height(), 160.0 / 90, 0.05);
  ASSERT_TRUE(backend->saveScreenshot(*main, "lists_media.png"));

  // The add button: white where its picture has the background colour of
  // its top-left pixel, the picture's dark blue in the cross of its plus.
  win::Window* add = media->descendant(IDC_MEDIA_ADD);
  ASSERT_NE(add, nullptr);
  ASSERT_TRUE(backend->saveScreenshot(*add, "lists_media_add.png"));
  const auto shot = win::loadPngFile("lists_media_add.png");
  ASSERT_TRUE(shot);
  const int x0 = shot->width / 2 - 10, y0 = shot->height / 2 - 7;
  EXPECT_EQ(shot->at(x0, y0), 0xFFFFFFu);
  EXPECT_EQ(shot->at(x0 + 1, y0 + 12), 0xFFFFFFu);
  EXPECT_EQ(shot->at(x0 + 9, y0 + 7), win::rgb(0, 0, 128));

  // The picture as the player's surface shows it: the yellow band across
  // the middle of the blue field.
  win::Window& area = media->GetPictureArea();
  ASSERT_FALSE(area.children().empty());
  ASSERT_TRUE(backend->saveScreenshot(area, "lists_media_picture.png"));
  const auto picture = win::loadPngFile("lists_media_picture.png");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->at(picture->width / 2, picture->height / 2), win::rgb(250, 210, 0));
  EXPECT_EQ(picture->at(picture->width / 2, picture->height / 8), win::rgb(40, 90, 200));

  // Held down, the add button is drawn inverted: its white black.
  loop->mouseDown(*add, {x0 + 1, y0 + 12});
  Settle();
  ASSERT_TRUE(backend->saveScreenshot(*add, "lists_media_add_pushed.png"));
  const auto pushed = win::loadPngFile("lists_media_add_pushed.png");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->at(x0 + 1, y0 + 12), 0u);
  loop->mouseUp(*add, {-50, -50});  // let go off the button: no file dialog
  Settle();

  // A capture through the camera stand-in: its caption written on the
  // picture in white, the new picture shown.
  platform::module::Library camera("ZUVedEvo.dll", HALVIK_BIN_DIR);
  auto setPath = camera.function<int(const char*, int, const char*, const char*, std::uint32_t)>("SetPath");
  auto capture = camera.function<int(const char*, int, const char*, const char*, int, int, int)>("Capture");
  ASSERT_TRUE(setPath && capture);
  setPath(media->GetFolder().c_str(), 0, "A17", "Capture to: Vehicle A17", media->handle().value);
  ASSERT_EQ(capture("", 40, "", "Wt", 0, 1, 0), 1);
  Settle();
  ASSERT_EQ(media->GetFiles().size(), 2u);
  EXPECT_EQ(media->GetCurrent(), 1);
  const auto captured = win::loadPngFile(media->GetFolder() + "0_A17_2.png");
  ASSERT_TRUE(captured);
  int bright = 0;  // the glyphs' pixels (their edges blend into the grey)
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < captured->width; ++x) {
      const win::Color c = captured->at(x, y);
      bright += (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) > 0xC0;
    }
  EXPECT_GT(bright, 30);
  ASSERT_TRUE(backend->saveScreenshot(*main, "lists_media_capture.png"));
  setPath("", 0, "", "", 0);

  // A clip: Qt Multimedia gives its size, the surface takes its shape, and
  // the run button plays it to its end.
  const std::string clip = media->GetFolder() + "0_A17_1.avi";
  mediafiles::Write(clip, mediafiles::Avi(32, 24, 8, 10));
  media->UpdateFileList(clip);
  media->DisplayCurrentFile();
  EXPECT_EQ(media->GetMediaWidth(), 32);
  EXPECT_EQ(media->GetMediaHeight(), 24);
  const win::Rect shape = media->GetPictureRect();
  ASSERT_GT(shape.height(), 0);
  EXPECT_NEAR(static_cast<double>(shape.width()) / shape.height(), 4.0 / 3, 0.05);
  media->send(win::WM_COMMAND, IDC_MEDIA_RUN);
  CPlayVidDll* player = media->GetPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->Event(), ZadRunning);
  for (int i = 0; i < 1600 && player->Event() != ZadStopped; ++i) loop->waitPumping(5);
  EXPECT_EQ(player->Event(), ZadStopped);
  list.reset();
  CPlayVidDll::SetLibraryFolder({});
}

}  // namespace
