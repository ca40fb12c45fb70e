// The media view of a record: its files in time order, the buttons each
// kind enables, adding by dialog and drop, delete and details, records
// whose names would reach outside the folder, the camera's new pictures,
// the player's states, and the buttons' pictures drawn without their
// background.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/lists/MediaPlay.h"
#include "common/lists/tests/ListsFixture.h"
#include "platform/media/MediaExports.h"
#include "platform/module/Library.h"
#include "platform/win/ImageFile.h"
#include "platform/win/MediaSurface.h"
#include "platform/win/tests/MediaFiles.h"

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using liststest::ListsTest;
using platform::win::ModalRequest;

// The camera stand-in, called as the program's camera binding calls it,
// keeping the last target it was given.
class StandInCamera : public IMediaCapture {
 public:
  StandInCamera() : lib("ZUVedEvo.dll", HALVIK_BIN_DIR) {}
  // The arguments are kept before the export is looked up, so a test can check what the view asked
  // for even when the library did not load; the result is 0 then. The table number is turned into
  // text so that the four values fit one vector, as in {folder, "0", "A/1", caption}.
  int SetPath(const std::string& folder, int table, const std::string& name, const std::string& caption,
              win::Handle window) override {
    last = {folder, std::to_string(table), name, caption};
    lastWindow = window;
    auto fn = lib.function<int(const char*, int, const char*, const char*, std::uint32_t)>("SetPath");
    return fn ? fn(folder.c_str(), table, name.c_str(), caption.c_str(), window.value) : 0;
  }
  // No folder or record name is passed: the camera test expects the picture under the record that
  // the last SetPath named.
  int Capture() {
    auto fn = lib.function<int(const char*, int, const char*, const char*, int, int, int)>("Capture");
    return fn ? fn("", 40, "", "Wt", 0, 1, 0) : 0;
  }
  platform::module::Library lib;
  std::vector<std::string> last;
  win::Handle lastWindow;
};

class MediaPlayTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    StationConfig().bMediaPlayer = true;
    StationConfig().strDocumentsFolder = dir + "/docs/";
    // This must come before the first Make: a view created while the folder holds no player shows
    // the "Error loading video DLL" box, as the sound test checks at its end.
    CPlayVidDll::SetLibraryFolder(HALVIK_BIN_DIR);
    platform::win::addBitmapResourcesFrom(HALVIK_BIN_DIR "/pictures");
  }
  void TearDown() override {
    // The view goes first, while the camera is still registered, because its closing calls SetPath
    // once more. A test that destroys the view itself sets media to nullptr, so that it is not
    // destroyed a second time here.
    if (media) media->destroy();
    media = nullptr;
    // The camera is a local of the test body and is already gone by now, so the registered pointer
    // must not outlive this step.
    SetMediaCapture(nullptr);
    CPlayVidDll::SetLibraryFolder({});
    ListsTest::TearDown();
  }
  CMediaPlay& Make(int table = 0) {
    media = main.makeChild<CMediaPlay>();
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void. The size 400 by 330 is the base of the rectangle the picture test expects.
    EXPECT_TRUE(media->create(kMediaPlayClass, "", win::WS_CHILD | win::WS_VISIBLE, {0, 0, 400, 330}, &main));
    media->SetRecord(table);
    return *media;
  }
  // A file of the media folder written `age` seconds ago.
  std::string Put(const std::string& name, int age, const std::string& from = {}) {
    // The name is appended directly, so GetFolder must end with a slash.
    const std::string path = media->GetFolder() + name;
    if (from.empty()) {
      // The temporary stream closes at the end of this statement; a later flush would overwrite
      // the time set below.
      std::ofstream(path) << "data";
    } else {
      fs::copy_file(from, path, fs::copy_options::overwrite_existing);
    }
    // The time is set for a copied file too, so the order in the list depends on `age` alone. A
    // negative age dates the file in the future.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    return path;
  }
  // A picture file of width by height outside the media folder.
  std::string Picture(const std::string& name, int width, int height) {
    const std::string path = dir + "/" + name;
    auto b = win::Bitmap::filled(width, height, 32, 0x3366CC);
    std::ofstream(path, std::ios::binary) << win::pngBytes(b);
    return path;
  }
  // Which of the eight buttons are enabled, as '1' and '0' in their order.
  std::string Enabled() {
    std::string s;
    // The loop needs the button ids to be consecutive from IDC_MEDIA_PREV to IDC_MEDIA_DETAILS. In
    // the strings the tests expect, the first two digits are 1 only with more than one file, and
    // the three before the last only when a sound or clip can be played.
    for (int id = IDC_MEDIA_PREV; id <= IDC_MEDIA_DETAILS; ++id) s += media->descendant(id)->enabled() ? '1' : '0';
    return s;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (const auto& f : media->GetFiles()) out.push_back(fs::path(f.path).filename().string());
    return out;
  }
  // The player's surface in the picture area (nullptr: none).
  win::MediaSurface* Surface() {
    for (win::Window* w : media->GetPictureArea().children())
      if (auto* s = dynamic_cast<win::MediaSurface*>(w)) return s;
    return nullptr;
  }
  // The command goes straight to the view and not through the button, so it arrives even if the
  // button is disabled. Pumping afterwards lets posted messages take effect before the test looks.
  void Press(int id) {
    media->send(win::WM_COMMAND, static_cast<win::WParam>(id));
    loop.pumpMessages();
  }
  CMediaPlay* media = nullptr;
};

TEST_F(MediaPlayTest, TheFilesOfARecordInTimeOrderAndTheButtonsTheirKindsEnable) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> files;  // name, age in seconds
    std::vector<std::string> order;
    std::string info;  // the information line up to the time
    std::string enabled;
  };
  // In the case ordered by time the ages 10, 30 and 20 put file 2 first, then 3, then 1, and "1-3"
  // is the first of three. A one-digit number leaves the tag's place empty, hence two blanks,
  // while "12" and "front" are shown.
  const std::vector<Case> cases = {
      {"none", {}, {}, "No Image for current item", "00100000"},
      {"one", {{"0_A_1.png", 50}}, {"0_A_1.png"}, "1-1  ", "00110001"},
      {"by time, not number", {{"0_A_1.png", 10}, {"0_A_2.png", 30}, {"0_A_3.wav", 20}},
       {"0_A_2.png", "0_A_3.wav", "0_A_1.png"}, "1-3  ", "11110001"},
      {"a long tag", {{"0_A_front.png", 5}}, {"0_A_front.png"}, "1-1 front ", "00110001"},
      {"a sound", {{"0_A_12.wav", 5}}, {"0_A_12.wav"}, "1-1 12 ", "00111111"},
      {"a clip, its extension in any case", {{"0_A_5.Avi", 5}}, {"0_A_5.Avi"}, "1-1  ", "00111111"},
      {"an unknown extension", {{"0_A_4.txt", 5}}, {"0_A_4.txt"}, "1-1 Invalid extension [txt] ", "00110001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMediaPlay& m = Make();
    // The cases share one folder on disk, so the files of the case before have to go.
    for (const auto& f : fs::directory_iterator(m.GetFolder())) fs::remove(f.path());
    for (const auto& [name, age] : c.files) Put(name, age);
    // It is the newest file and its name begins with "0_A" too, so it would turn up in the list if
    // the match did not include the underscore after the record's name.
    Put("0_AB_1.png", 1);  // another record's file
    m.Capture("A");
    EXPECT_EQ(Names(), c.order);
    // The line ends with the file's time, which differs from run to run, so only the part before
    // it is compared.
    EXPECT_EQ(m.GetInfoText().substr(0, c.info.size()), c.info);
    EXPECT_EQ(Enabled(), c.enabled);
    // The area is hidden both without files and for an unknown extension; a sound keeps it
    // visible.
    EXPECT_EQ(m.GetPictureArea().visible(), !c.files.empty() && c.info.find("Invalid") == std::string::npos);
    media->destroy();
    media = nullptr;
  }
  // Next from the last file wraps to the first, previous back again.
  CMediaPlay& m = Make();
  for (const auto& f : fs::directory_iterator(m.GetFolder())) fs::remove(f.path());
  Put("0_A_1.png", 10);
  Put("0_A_2.png", 30);
  Put("0_A_3.png", 20);
  m.Capture("A");
  // Sorted by age the list is 2, 3, 1 and starts at index 0, so three steps forward give 1, 2 and
  // 0, and the step back from 0 gives 2.
  for (int expected : {1, 2, 0}) {
    Press(IDC_MEDIA_NEXT);
    EXPECT_EQ(m.GetCurrent(), expected);
  }
  Press(IDC_MEDIA_PREV);
  EXPECT_EQ(m.GetCurrent(), 2);
}

TEST_F(MediaPlayTest, APictureIsFittedToItsShapeAndItsDetailsGiveItsSize) {
  CMediaPlay& m = Make();
  const std::string wide = Picture("wide.png", 200, 50);
  m.Capture("A");
  std::string added;
  // The test takes the steps of adding apart: the copy into the folder, whose path comes back in
  // `added`, then the new list with that file as the current one, then its display.
  ASSERT_TRUE(m.InsertFile(wide, added));
  m.UpdateFileList(added);
  m.DisplayCurrentFile();
  EXPECT_EQ(m.GetMediaWidth(), 200);
  EXPECT_EQ(m.GetMediaHeight(), 50);
  EXPECT_THAT(m.GetInfoText(), ::testing::MatchesRegex("1-1  [0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  // 400 wide over 330 - line - 36: full width, a quarter as high, centred.
  const win::Rect r = m.GetPictureRect();
  // The picture is 200 by 50, so the width of 400 doubles it and the height becomes 50 * 2 = 100.
  // That is less than the height available, so the width is the limit and space is left above.
  EXPECT_EQ(r.width(), 400);
  EXPECT_EQ(r.height(), 100);
  EXPECT_GT(r.top, 0);
  ASSERT_NE(Surface(), nullptr);
  // The surface plays the copy in the media folder, not the file it was taken from.
  EXPECT_EQ(Surface()->file(), added);
  EXPECT_TRUE(Surface()->visible());
  EXPECT_EQ(Surface()->rect(), m.GetPictureArea().clientRect());
  Press(IDC_MEDIA_DETAILS);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back(), "File: " + added + "\r\nWidth: 200\r\nHeight: 50");

  // A file the player cannot read: no size, no picture, its line all the same.
  Put("0_A_9.jpg", -100);
  // The age of -100 dates this file 100 seconds ahead, so it sorts after the picture just added
  // and is number 2 of 2. Its content is the word "data", which is no JPEG.
  m.UpdateFileList(m.GetFolder() + "0_A_9.jpg");
  m.DisplayCurrentFile();
  EXPECT_EQ(m.GetMediaWidth(), 0);
  ASSERT_NE(Surface(), nullptr);
  // The surface still exists after the failure but is hidden, so the picture shown before does not
  // remain in view.
  EXPECT_FALSE(Surface()->visible());
  EXPECT_EQ(Surface()->state(), win::MediaState::None);
  EXPECT_EQ(m.GetInfoText().substr(0, 4), "2-2 ");
}

TEST_F(MediaPlayTest, AddingByDialogAndDropAndDeletingAfterTheQuestion) {
  CMediaPlay& m = Make();
  m.Capture("A");
  const std::string pic = Picture("in.png", 20, 10);
  std::string filter;
  // The file dialog is always answered with the prepared picture. Other requests take the next
  // entry of `answers`, or Yes once that is empty, so a test that wants No must queue it before
  // pressing.
  loop.headless()->setResponder([&](ModalRequest& r) -> std::optional<int> {
    if (r.kind == ModalRequest::Kind::OpenFile) {
      filter = r.filter;
      EXPECT_EQ(r.defaultExt, "JPG");
      r.path = pic;
      return win::IDOK;
    }
    if (answers.empty()) return win::IDYES;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  Press(IDC_MEDIA_ADD);
  EXPECT_EQ(filter,
            "Media (jpg;gif;bmp;png;mpg;avi;wmv;asf;asx;mp3;wav)|*.JPG;*.GIF;*.BMP;*.PNG;*.MPG;*.AVI;*.WMV;*.ASF;"
            "*.ASX;*.MP3;*.WAV|All Files (*.*)|*.*||");
  EXPECT_EQ(Names(), (std::vector<std::string>{"0_A_1.png"}));
  EXPECT_EQ(Enabled(), "00110001");

  // A dropped sound becomes current and can be played; a folder and an
  // unknown kind are refused with their messages; nothing is overwritten.
  const std::string wav = dir + "/beep.wav";
  mediafiles::Write(wav, mediafiles::Wav(200));
  // The folder's name ends in .png, so its extension is a known one and the refusal has to come
  // from the copying; notes.txt is refused for its extension.
  fs::create_directories(dir + "/folder.png");
  const std::string txt = dir + "/notes.txt";
  std::ofstream(txt) << "x";
  fs::last_write_time(wav, fs::file_time_type::clock::now() + std::chrono::seconds(60));
  // The two refused paths stand before the sound on purpose: a refusal must not end the handling
  // of the rest of the drop.
  ASSERT_TRUE(media->dropFiles({dir + "/folder.png", txt, wav}));
  loop.pumpMessages();
  EXPECT_EQ(Names(), (std::vector<std::string>{"0_A_1.png", "0_A_1.wav"}));  // numbered per extension
  EXPECT_EQ(m.GetCurrent(), 1);
  // Two files enable the first two buttons, and the sound being current enables those of the
  // player.
  EXPECT_EQ(Enabled(), "11111111");
  const auto boxes = Boxes();
  // Boxes also holds earlier messages, so the two of this drop are counted from the end, in the
  // order of the dropped paths.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2], "Error copy [" + dir + "/folder.png] to [" + m.GetFolder() + "0_A_1.png]");
  EXPECT_EQ(boxes.back(), "Invalid Extension");

  answers = {win::IDNO};
  Press(IDC_MEDIA_DELETE);
  EXPECT_EQ(Names().size(), 2u);
  EXPECT_EQ(Boxes().back(), "Delete the current media file?");
  answers = {win::IDYES};
  Press(IDC_MEDIA_DELETE);
  EXPECT_EQ(Names(), (std::vector<std::string>{"0_A_1.png"}));
  // Deleting removes the copy in the media folder; the file that was dropped stays where it was.
  EXPECT_TRUE(fs::exists(wav));
}

TEST_F(MediaPlayTest, EachRecordKeepsItsOwnFilesInsideTheFolder) {
  CMediaPlay& m = Make();
  const std::string pic = Picture("p.png", 4, 4);
  // "A_B" would make a file that looks like one of record "A" with the tag "B_1" if its underscore
  // were written as it is. The others hold path separators, a wildcard and the parent folder's
  // name.
  const std::vector<std::string> ids = {"A", "A_B", "../up", "a/b", "*", ".."};
  for (const std::string& id : ids) {
    m.Capture(id);
    std::string added;
    ASSERT_TRUE(m.InsertFile(pic, added)) << id;
    // parent_path drops the trailing slash, so it is put back before the comparison with
    // GetFolder.
    EXPECT_EQ(fs::path(added).parent_path().string() + "/", m.GetFolder()) << id;
  }
  int files = 0;
  for (const auto& e : fs::directory_iterator(m.GetFolder())) {
    // A slash written unchanged into a file name could lead to a subfolder, which would show up
    // here as an entry that is no regular file.
    EXPECT_TRUE(e.is_regular_file()) << e.path();
    ++files;
  }
  EXPECT_EQ(files, static_cast<int>(ids.size()));
  // With a folder such as dir/Media/0/ the first parent_path only removes the trailing slash and
  // the second gives dir/Media, so the path looked for is dir/Media/up.
  EXPECT_FALSE(fs::exists(fs::path(m.GetFolder()).parent_path().parent_path() / "up"));
  // A second pass, now that the files of all the records exist: "A" must not list the file of
  // "A_B", nor "*" everything.
  for (const std::string& id : ids) {
    m.Capture(id);
    EXPECT_EQ(m.GetFiles().size(), 1u) << id;
  }
}

TEST_F(MediaPlayTest, TheCameraStoresForTheSelectedRecordAndIsPointedBackAtClosing) {
  StandInCamera camera;
  ASSERT_TRUE(camera.lib.loaded()) << camera.lib.error();
  SetMediaCapture(&camera);
  CMediaPlay& m = Make(0);
  m.Capture("A/1");
  // The camera is given the record's name as it is; only the file name carries the slash as %2F.
  EXPECT_EQ(camera.last, (std::vector<std::string>{m.GetFolder(), "0", "A/1", "Capture to: Vehicle A/1"}));
  EXPECT_EQ(camera.lastWindow, m.handle());
  // An age of 100 seconds keeps this file before the camera's picture in time order. It also takes
  // number 1, so the camera's file must get number 2.
  Put("0_A%2F1_1.png", 100);
  m.UpdateFileList();
  ASSERT_EQ(camera.Capture(), 1);
  loop.pumpMessages();  // the camera's notice
  ASSERT_EQ(m.GetFiles().size(), 2u);
  EXPECT_EQ(m.GetCurrent(), 1);
  EXPECT_EQ(fs::path(m.GetFiles()[1].path).filename(), "0_A%2F1_2.png");
  EXPECT_GT(m.GetMediaWidth(), 0);  // a picture the player reads

  // The view is destroyed here and not left to TearDown, because `camera` must still exist when
  // the closing view calls it. The window given then is null, so no notice is directed at a window
  // that is gone.
  m.destroy();
  media = nullptr;
  EXPECT_EQ(camera.last,
            (std::vector<std::string>{dir + "/docs/My Pictures/", "0", "QetImage", "Capture To: My Pictures"}));
  EXPECT_FALSE(camera.lastWindow);
}

TEST_F(MediaPlayTest, SelectingAVehicleInItsListPointsTheCameraAtIt) {
  StandInCamera camera;
  SetMediaCapture(&camera);
  AddVehicles({"V1", "V2"});
  CGenMaintWindow& w = Open(0);
  w.GetListCtrl()->clickItem(1);
  loop.pumpMessages();
  // A fatal check, since the lines below index into the vector, which is empty if the camera was
  // never called.
  ASSERT_EQ(camera.last.size(), 4u);
  EXPECT_EQ(camera.last[1], "0");
  EXPECT_EQ(camera.last[2], "V2");
  EXPECT_EQ(camera.last[3], "Capture to: Vehicle V2");
  EXPECT_EQ(camera.last[0], dir + "/Media/0/");
}

TEST_F(MediaPlayTest, ASoundRunsPausesAndStopsAndWithoutThePlayerOnlyTheListWorks) {
  CMediaPlay& m = Make();
  mediafiles::Write(dir + "/s.wav", mediafiles::Wav(2000));
  Put("0_A_1.wav", 10, dir + "/s.wav");
  m.Capture("A");
  CPlayVidDll* player = m.GetPlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->IsLoaded());
  EXPECT_EQ(player->Event(), ZadPrepared);
  // Run is pressed twice, first from the prepared and then from the paused state, and both times
  // must lead to running.
  for (auto [button, state] : {std::pair{IDC_MEDIA_RUN, ZadRunning}, {IDC_MEDIA_PAUSE, ZadPaused},
                               {IDC_MEDIA_RUN, ZadRunning}, {IDC_MEDIA_STOP, ZadStopped}}) {
    Press(button);
    EXPECT_EQ(player->Event(), state);
  }
  // Held down by the mouse the run button is drawn inverted; let go, it runs
  // the sound, which stops by itself at its end.
  win::Window* run = media->descendant(IDC_MEDIA_RUN);
  const win::Point mid{run->clientRect().width() / 2, run->clientRect().height() / 2};
  // Looks in the button's last painting for a copy with SRCINVERT that covers its whole client
  // area; without any painting yet the answer is false.
  auto inverted = [&] {
    const win::RecordingContext* paint = loop.headless()->lastPaint(*run);
    if (!paint) return false;
    for (const win::DrawOp& op : paint->ops())
      if (op.kind == win::DrawOp::BitBlt && op.flags == win::SRCINVERT && op.rect == run->clientRect()) return true;
    return false;
  };
  // Real mouse input this time, so the button itself has to send the command. The sound was
  // stopped by the loop above, so the running state below can only come from this click.
  loop.mouseDown(*run, mid);
  loop.pumpMessages();
  EXPECT_TRUE(inverted());
  loop.mouseUp(*run, mid);
  loop.pumpMessages();
  EXPECT_FALSE(inverted());
  EXPECT_EQ(player->Event(), ZadRunning);
  // The sound was made with a length of 2000, and 2100 takes the loop's clock just past its end.
  loop.advance(2100);
  EXPECT_EQ(player->Event(), ZadStopped);
  m.destroy();
  media = nullptr;

  CPlayVidDll::SetLibraryFolder(dir);  // no player there
  CMediaPlay& bare = Make();
  EXPECT_EQ(Boxes().back(), "Error loading video DLL [ZADoreZuv.dll]\r\n");
  // The box about the library came when the view was created; the count taken here shows that
  // listing files without a player adds no further one.
  const std::size_t shown = Boxes().size();
  Put("0_A_2.png", 5);
  bare.Capture("A");
  // The sound of the first part is still in the folder and is the older file, so it is current.
  // Its playing buttons stay disabled because there is no player.
  EXPECT_EQ(bare.GetFiles().size(), 2u);
  EXPECT_EQ(Enabled(), "11110001");
  EXPECT_EQ(Boxes().size(), shown);
}

// Uncompressed 24-bit BMP bytes of width by height, bottom row first.
std::string Bmp(int width, int height) {
  // BMP rows are padded to a multiple of four bytes: a width of 6 needs 18 bytes and gets 20, so 6
  // by 3 makes 54 + 60 = 114 bytes.
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string d(54 + static_cast<std::size_t>(stride) * height, '\0');
  auto put = [&](std::size_t at, std::uint32_t v) {
    // The header's numbers are stored with the lowest byte first, whatever the order of the
    // machine.
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  d[0] = 'B';
  d[1] = 'M';
  put(2, static_cast<std::uint32_t>(d.size()));
  // The pixels start after the file header of 14 bytes and the information header of 40.
  put(10, 54);
  put(14, 40);
  put(18, static_cast<std::uint32_t>(width));
  put(22, static_cast<std::uint32_t>(height));
  d[26] = 1;
  d[28] = 24;
  return d;
}

TEST_F(MediaPlayTest, ThePlayerGivesTheSizeOfEachPictureKindAndNoneForSoundOrUnreadableFiles) {
  std::ofstream(dir + "/p.bmp", std::ios::binary) << Bmp(6, 3);
  // The 60 bytes hold the whole header, which still says 6 by 3, but only 6 of the 60 pixel bytes;
  // the player must not report a size from the header alone.
  std::ofstream(dir + "/cut.bmp", std::ios::binary) << Bmp(6, 3).substr(0, 60);
  mediafiles::Write(dir + "/s.wav", mediafiles::Wav(300));
  mediafiles::Write(dir + "/cut.wav", "RIFF");
  mediafiles::Write(dir + "/p.gif", mediafiles::Gif(12, 9));
  mediafiles::Write(dir + "/c.avi", mediafiles::Avi(32, 24, 4, 10));
  std::ofstream(dir + "/bad.jpg") << "no picture";
  struct Case {
    std::string path;
    int result, width, height;
  };
  // A sound succeeds with size 0 by 0, so the result and not the size tells whether a file can be
  // played.
  const std::vector<Case> cases = {
      {Picture("p.png", 200, 50), 1, 200, 50}, {LISTS_MEDIA_DIR "/band.jpg", 1, 30, 20},
      {dir + "/p.bmp", 1, 6, 3},               {dir + "/s.wav", 1, 0, 0},
      {dir + "/p.gif", 1, 12, 9},              {dir + "/c.avi", 1, 32, 24},
      {dir + "/cut.wav", 0, 0, 0},
      {dir + "/bad.jpg", 0, 0, 0},             {dir + "/cut.bmp", 0, 0, 0},
      {dir + "/missing.png", 0, 0, 0},
  };
  CPlayVidDll player;
  ASSERT_EQ(player.Init(main.handle()), 1);
  for (const Case& c : cases) {
    // The start value -1 shows that Prepare sets both sizes even when it fails. One player serves
    // all cases, so the size of c.avi must not linger when cut.wav follows.
    int w = -1, h = -1;
    EXPECT_EQ(player.Prepare(c.path, w, h, main.handle()), c.result) << c.path;
    EXPECT_EQ(w, c.width) << c.path;
    EXPECT_EQ(h, c.height) << c.path;
  }
  player.DeInit();
  EXPECT_FALSE(player.IsLoaded());
}

TEST(TransBitmapTest, ThePicturesBackgroundColourLetsTheDestinationThrough) {
  // A 4 by 2 picture: background grey, two red pixels.
  auto pic = win::Bitmap::filled(4, 2, 32, 0xC0C0C0, "pic");
  // Pixels are stored row by row, four to a row: index 1 is (1, 0) and index 6 is (2, 1).
  pic.pixels[1] = 0x0000FF;
  pic.pixels[6] = 0x0000FF;
  CTransBitmap tb(pic);
  const win::Bitmap& mask = tb.GetMask();
  EXPECT_EQ(mask.bitsPerPixel, 1);
  EXPECT_EQ(mask.at(0, 0), 1u);
  EXPECT_EQ(mask.at(1, 0), 0u);
  win::RecordingContext screen;
  auto dest = screen.memoryContext(win::Bitmap::filled(8, 4, 32, 0x00FF00, "dest"));
  // Drawn at (2, 1), the red pixels land at (3, 1) and (4, 2), and the picture covers columns 2 to
  // 5 of rows 1 and 2.
  tb.DrawTransparent(*dest, 2, 1);
  const win::Bitmap& out = *dest->bitmap();
  EXPECT_EQ(out.at(2, 1), 0x00FF00u);  // background: the destination
  EXPECT_EQ(out.at(3, 1), 0x0000FFu);  // the picture
  EXPECT_EQ(out.at(4, 2), 0x0000FFu);
  EXPECT_EQ(out.at(5, 2), 0x00FF00u);
  EXPECT_EQ(out.at(0, 0), 0x00FF00u);  // outside: untouched
}

}  // namespace
