// The five tool commands as the configuration program runs them: rights,
// confirmations, messages, the reopened station database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>

#include "common/core/Station.h"
#include "common/station/ConfigBinding.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/win/Backend.h"
#include "platform/win/Loop.h"
#include "setup/tools/DbTools.h"
#include "setup/tools/HtmlReports.h"
#include "setup/tools/tests/ToolsFixture.h"
#include "station/tests/StationTestSupport.h"

namespace {

namespace win = platform::win;
namespace dao = platform::dao;
namespace fs = std::filesystem;
using toolstest::Holder;

// Tells whether a file was replaced by another one under the same path. A failed stat gives 0, so
// two missing files compare as equal.
ino_t Inode(const std::string& path) {
  struct stat sb {};
  return ::stat(path.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

// The frame as the tools see it.
class Host : public IConfigToolHost {
 public:
  // Keeps references, so the window and the database must outlive the host. The fixture declares
  // hostOf after both and therefore destroys it first.
  Host(win::Window& owner, dao::Database& db) : m_owner(owner), m_db(db) {}
  win::Window& Owner() override { return m_owner; }
  dao::Database& Database() override { return m_db; }
  // A failed open is swallowed and shows up as the false result. The counter goes up before the
  // attempt, so failures count too, and an empty path means the station's own database.
  bool OpenStationDatabase(dao::Database& db, bool exclusive, const std::string& path) override {
    ++opens;
    dao::OpenOptions o;
    o.exclusive = exclusive;
    o.password = DefaultDbPassword();
    try {
      db.open(path.empty() ? StationConfig().strDbPath : path, o);
    } catch (const dao::DaoError&) {
    }
    return db.isOpen();
  }
  int opens = 0;

 private:
  win::Window& m_owner;
  dao::Database& m_db;
};

class ToolCommandsTest : public ::testing::Test {
 protected:
  // The order matters: the texts load from the open database, so OpenDb comes before them, and the
  // host is made last, over a window and a database that exist by then.
  void SetUp() override {
    CStationConfig& c = StationConfig();
    c.strDbFile = "QETDATA.MDB";
    c.strDbPath = folder.dbPath.string();
    c.strConnect = ";PWD=" + DefaultDbPassword();
    OpenDb();
    StationGlobals().pDatabase = &db;
    SetCurrentLanguage(0);
    texts.Load(&db);
    InstallLangStrings(&texts);
    StationGlobals().pMsgHost = &host;
    ASSERT_TRUE(owner.create("Main", "", win::WS_OVERLAPPED | win::WS_VISIBLE, {0, 0, 800, 600}, nullptr));
    // Stands in for the user. A request is noted in `asked`, a message box by its text and another
    // dialog by its filter, and takes the next queued answer. With the queue empty it is
    // cancelled, so an unexpected box cannot block the test but still shows in `asked`.
    loop.headless()->setResponder([this](win::ModalRequest& r) -> std::optional<int> {
      asked.push_back(r.kind == win::ModalRequest::Kind::MessageBox ? r.text : "dialog " + r.filter);
      if (answers.empty()) return win::IDCANCEL;
      auto [answer, path] = answers.front();
      answers.pop_front();
      // A path is handed over just for a file dialog; a message box answer leaves r.path alone.
      if (!path.empty()) r.path = path;
      return answer;
    });
    hostOf = std::make_unique<Host>(owner, db);
  }
  // The globals point at members of this fixture, so they are cleared before those members are
  // destroyed.
  void TearDown() override {
    StationGlobals().pMsgHost = nullptr;
    InstallLangStrings(nullptr);
    StationGlobals().pDatabase = nullptr;
    db.close();
  }
  void OpenDb() {
    dao::OpenOptions o;
    o.password = DefaultDbPassword();
    db.open(folder.dbPath.string(), o);
  }
  // Answers are used in the order they are queued, so a test queues them in the order in which the
  // boxes will come up.
  void Answer(int answer, const std::string& path = {}) { answers.push_back({answer, path}); }
  // Through the handler the program's frame finds for the command.
  void Run(int command) {
    // Emptied on each run, so that asked[0] is the first box of this command and not of an earlier
    // one.
    asked.clear();
    RegisterConfigTools();
    const ConfigToolHandler* handler = FindConfigToolHandler(command);
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on with
    // `asked` empty.
    ASSERT_NE(handler, nullptr) << command;
    (*handler)(*hostOf);
    // An answer left over means that an expected box did not come.
    EXPECT_TRUE(answers.empty()) << answers.size() << " answers left";
  }
  std::string Report(const char* file) const { return (folder.root / "app" / "halvik" / "reports" / file).string(); }

  // Members are destroyed in reverse order: the window and the database go before the loop, and
  // the folder with the files goes last.
  stationtest::StationFolder folder{"tools", "StationSetup", 1};
  win::Loop loop{std::make_unique<win::ManualClock>()};
  win::Window owner;
  dao::Database db;
  CLangStrings texts;
  CLangMessageHost host;
  std::unique_ptr<Host> hostOf;
  std::deque<std::pair<int, std::string>> answers;
  std::vector<std::string> asked;
};

TEST_F(ToolCommandsTest, CompactionAndRepairReopenTheDatabaseAndAreRefusedWhileItIsHeld) {
  Answer(msgbox::IdYes);
  Answer(win::IDOK);
  Run(393);
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("Compact database?"), std::string::npos);
  EXPECT_EQ(asked[1], "Database compacted");
  EXPECT_TRUE(db.isOpen());
  EXPECT_TRUE(fs::exists(folder.dataFolder / "QETDATAB.MDB"));
  // One open through the host: the handler closed the station database and had it opened again a
  // single time.
  EXPECT_EQ(hostOf->opens, 1);

  Answer(msgbox::IdYes);
  Answer(win::IDOK);
  Run(392);
  EXPECT_EQ(asked.at(1), "Database repaired");
  EXPECT_TRUE(db.isOpen());

  // A second program holds the file: refused, nothing changed, the station
  // database open again.
  Holder other(folder.dbPath.string());
  // Taken after the successful runs and compared after the refused ones. Equal inodes mean that
  // neither the database nor its backup was swapped for a new file.
  const ino_t before = Inode(folder.dbPath), backup = Inode(folder.dataFolder / "QETDATAB.MDB");
  for (int command : {393, 392}) {
    Answer(msgbox::IdYes);
    Answer(win::IDOK);
    Run(command);
    ASSERT_EQ(asked.size(), 2u) << command;
    EXPECT_NE(asked[1].find("open in another program"), std::string::npos) << asked[1];
    EXPECT_TRUE(db.isOpen()) << command;
    EXPECT_EQ(Inode(folder.dbPath), before);
    EXPECT_EQ(Inode(folder.dataFolder / "QETDATAB.MDB"), backup);
  }
  // No answer Yes: nothing at all.
  Answer(msgbox::IdNo);
  Run(393);
  // A single entry shows that the confirmation was the last thing asked.
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(ToolCommandsTest, ReportsGoToTheReportFolderAndCompareOpensTheChosenFileReadOnly) {
  Answer(msgbox::IdNo);  // view it?
  Run(398);
  // Command 398 asks just whether to view its report, while 391 further down asks twice: whether
  // to generate it, then whether to view it.
  EXPECT_EQ(asked, std::vector<std::string>{"View field list?"});
  EXPECT_TRUE(fs::exists(Report(kTestFieldsFile)));

  Answer(msgbox::IdNo);  // generate?
  Run(391);
  EXPECT_FALSE(fs::exists(Report(kFieldListFile)));
  Answer(msgbox::IdYes);
  Answer(msgbox::IdNo);
  Run(391);
  EXPECT_TRUE(fs::exists(Report(kFieldListFile)));

  // Compare with a copy: the copy stays as it was, down to its time.
  const fs::path copy = folder.root / "COPY.MDB";
  fs::copy_file(folder.dbPath, copy);
  // Write permission goes before the time stamp is read, so the comparison has to manage with a
  // file it may read but not write.
  fs::permissions(copy, fs::perms::owner_read, fs::perm_options::replace);
  const auto stamp = fs::last_write_time(copy);
  Answer(win::IDOK, copy.string());
  Answer(msgbox::IdNo);
  Run(399);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "dialog Database files (*.mdb)|*.mdb||");
  std::ifstream in(Report(kCompareFile));
  std::stringstream text;
  text << in.rdbuf();
  // A database compared with its own copy leaves the list under the heading empty, so the exact
  // text can be checked.
  EXPECT_EQ(text.str(), "<HTML>\r\n<HEAD>\r\n<TITLE>Halvik Database Compare</TITLE>\r\n</HEAD>"
                        "<BR><B>Differences:</B><BR><BR><BR>\r\n</HTML>\r\n");
  EXPECT_EQ(fs::last_write_time(copy), stamp);

  // Cancelled: nothing. A file of another password: the error, no report.
  Answer(win::IDCANCEL);
  Run(399);
  EXPECT_EQ(asked.size(), 1u);
  // The report of the first comparison is taken away; otherwise the last check would find that one
  // and say nothing about this run.
  fs::remove(Report(kCompareFile));
  const fs::path foreign = folder.root / "FOREIGN.MDB";
  {
    dao::Database f;
    // The block closes the new file again, so what the comparison meets is the other password and
    // not a file in use.
    f.create(foreign.string(), "another");
  }
  Answer(win::IDOK, foreign.string());
  Answer(win::IDOK);
  Run(399);
  ASSERT_EQ(asked.size(), 2u);
  // The engine's error number has to reach the text of the message box, the second entry after the
  // file dialog.
  EXPECT_NE(asked[1].find("3031"), std::string::npos) << asked[1];
  EXPECT_FALSE(fs::exists(Report(kCompareFile)));
}

}  // namespace
