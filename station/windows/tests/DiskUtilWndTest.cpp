// The disk utilities window: its entry lists by rights, export processes
// saved and loaded, the folder of a run, and the counts it reports.
#include <stdlib.h>

#include "common/forms/DspList.h"
#include "common/records/SqlQuote.h"
#include "station/windows/DiskUtilWnd.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;
namespace win = platform::win;

class DiskUtilTest : public WindowTest {
 protected:
  DiskUtilTest() {
    setenv("HALVIK_DOCUMENTS_DIR", docs.path.c_str(), 1);
  }
  ~DiskUtilTest() override {
    view.reset();
    unsetenv("HALVIK_DOCUMENTS_DIR");
    unsetenv("HALVIK_CDBURN_DIR");
  }
  void Open(const std::string& process = {}, bool quiet = false) {
    view.reset();
    view = OpenDiskUtilWnd(main->clientRect(), main.get(), process, quiet);
    ASSERT_NE(view, nullptr);
    Settle();
  }
  std::string ProcessRow(const std::string& name) {
    CTblData p(&db, "PROCEXP");
    p.Init(64);
    return p.Load("[ID] = '" + SqlQuote(name) + "'") ? p.GetStr("PROC") : "(none)";
  }
  std::unique_ptr<CDiskUtilWnd> view;
  wndtest::TempDir docs;
};

TEST_F(DiskUtilTest, EntriesFollowRightsAndSimpleMode) {
  struct Case {
    std::vector<const char*> rights;
    bool simple;
    std::vector<int> imports, exports;
  } cases[] = {
      {{"TR0R", "TR0B"}, true, {30}, {34, 234, 244, 254}},
      {{"TR1B", "TR3B"}, false, {}, {31, 33, 231, 233, 241, 243, 251, 253}},
      {{"TR0B", "TR1B", "TR2B", "TR3B", "TR2R"}, false, {32},
       {30, 31, 32, 33, 34, 230, 231, 232, 233, 234, 240, 241, 242, 243, 244, 250, 251, 252, 253, 254}},
  };
  for (const Case& c : cases) {
    Grant(c.rights);
    SysSettings().bSimple = c.simple;
    Open();
    EXPECT_EQ(view->ImportIds(), c.imports);
    EXPECT_EQ(view->ExportIds(), c.exports);
  }
  // The data tables: those in use, then the catalog's other tables.
  Grant({"DR"});
  SysSettings().bSimple = false;
  Open();
  const std::vector<int>& im = view->ImportIds();
  ASSERT_FALSE(im.empty());
  EXPECT_EQ(im.front(), 0);
  for (int id : {30, 34, 36, 37, 39, 300}) EXPECT_EQ(std::count(im.begin(), im.end(), id), 0) << id;
  for (int id : {55, 60, 75}) EXPECT_EQ(std::count(im.begin(), im.end(), id), 1) << id;
  EXPECT_TRUE(view->ExportIds().empty());
}

TEST_F(DiskUtilTest, ProcessesKeepSelectionNamesAndFolder) {
  Grant({"TR0B", "TR1B", "TR2B", "TR3B", "DB"});
  Open();
  EXPECT_EQ(view->m_strCaption, "Disk Utilities");
  CDspList& form = *ViewDspList(*view);
  view->Select(30, true);
  view->Select(230, true);
  view->Select(1, true);
  view->SetFileName(1, "mat,list.txt");
  form.SetStr("LOC", "/srv/out");
  form.SetBoolValue("NOHDR", true);
  ASSERT_TRUE(view->SaveProcess(true, "END'DAY"));
  EXPECT_EQ(ProcessRow("END'DAY"), "30 {1,MAT,LIST.TXT} 230 {999,/srv/out}  998,1");
  ASSERT_TRUE(backend->saveScreenshot(*main, "stationwnd_diskutil.png"));

  // Loaded into a new window; the names kept by id follow the day.
  Open();
  ASSERT_TRUE(view->LoadProcess("END'DAY"));
  EXPECT_EQ(view->SelectedIds(), (std::vector<int>{30, 1, 230}));
  EXPECT_EQ(view->FileName(1), "MAT,LIST.TXT");
  EXPECT_EQ(view->FileName(230), CDiskUtilWnd::DefaultFileName(230, CDateTime::GetCurrentTime()));
  EXPECT_EQ(ViewDspList(*view)->GetStr("LOC"), "/srv/out");
  EXPECT_TRUE(ViewDspList(*view)->GetBool("NOHDR"));

  // Import chosen: the export-only entries are not there to select.
  view->SetOperation(true);
  EXPECT_TRUE(view->SelectedIds().empty());
  view->SetOperation(false);

  // A brace cannot be kept in the text: refused, the row unchanged.
  ASSERT_TRUE(view->LoadProcess("END'DAY"));
  view->SetFileName(1, "a{b}.txt");
  host.shown.clear();
  EXPECT_FALSE(view->SaveProcess(false, "END'DAY"));
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, 11022);
  EXPECT_NE(ProcessRow("END'DAY"), "(none)");

  // Nothing selected: asked first; No keeps the row, Yes deletes it.
  view->List().setSel(-1, false);
  host.answers = {msgbox::IdNo, msgbox::IdYes};
  EXPECT_FALSE(view->SaveProcess(false, "END'DAY"));
  EXPECT_NE(ProcessRow("END'DAY"), "(none)");
  EXPECT_TRUE(view->SaveProcess(false, "END'DAY"));
  EXPECT_EQ(ProcessRow("END'DAY"), "(none)");

  // An unknown process asks whether to make it.
  host.shown.clear();
  host.answers = {msgbox::IdNo};
  EXPECT_FALSE(view->LoadProcess("NONE"));
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, 3010);
  EXPECT_EQ(ProcessRow("NONE"), "(none)");
}

TEST_F(DiskUtilTest, FoldersOfARun) {
  const CDateTime day(2024, 3, 15, 9, 0, 0);
  wndtest::TempDir area;
  setenv("HALVIK_CDBURN_DIR", area.path.c_str(), 1);
  EXPECT_EQ(CDiskUtilWnd::ResolveFolder("[CDWRITE]\\[DATE]", day), area.path + "/2024-03-15/");
  EXPECT_TRUE(std::filesystem::is_directory(area.path + "/2024-03-15"));
  EXPECT_EQ(CDiskUtilWnd::ResolveFolder("[CDWRITE]", day), area.path + "/");
  EXPECT_EQ(CDiskUtilWnd::ResolveFolder(docs.path + "\\out[DATE]", day), docs.path + "/out2024-03-15/");
  EXPECT_EQ(CDiskUtilWnd::ResolveFolder("", day), "");
  unsetenv("HALVIK_CDBURN_DIR");
  EXPECT_EQ(CDiskUtilWnd::ResolveFolder("[CDWRITE]\\x", day), docs.path + "/x/");
}

TEST_F(DiskUtilTest, ARunExportsTheSelectionAndReportsTheCounts) {
  Grant({"TR0B", "DB", "DR"});
  SysSettings().bSimple = true;
  CTblData veh(&db, "VEH");
  veh.Init(0);
  for (const char* id : {"V1", "V2"}) {
    veh.ClearAll(1);
    veh.SetStr("ID", id);
    std::string change;
    ASSERT_TRUE(veh.AddNew(nullptr, change, true));
  }
  Open();
  ViewDspList(*view)->SetStr("LOC", docs.path);
  view->Select(0, true);
  view->Select(34, true);  // no transactions yet
  view->SetFileName(34, docs.path + "/elsewhere.asc");  // a full path stays as it is
  EXPECT_EQ(view->Run(), 4);  // V1, V2 and the templates _D and _T
  EXPECT_TRUE(std::filesystem::exists(docs.path + "/VEH.ASC"));
  EXPECT_TRUE(std::filesystem::exists(docs.path + "/elsewhere.asc"));
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, 3008);
  EXPECT_EQ(host.shown[0].help, 3007);
  EXPECT_EQ(host.shown[0].text, "4 records in 2 tables were exported");

  // Imported back, deleting first.
  view->SetOperation(true);
  view->Select(0, true);
  view->DeleteExisting().setCheck(1);
  host.shown.clear();
  EXPECT_EQ(view->Run(), 4);
  EXPECT_EQ(host.shown.back().text, "4 records in 1 table were imported");
  EXPECT_EQ(host.shown.back().help, 3005);

  // An automatic run posts its end to the owner; quiet shows nothing.
  host.shown.clear();
  view.reset();
  CTblData p(&db, "PROCEXP");
  p.Init(64);
  p.SetStr("ID", "AUTO");
  p.SetStr("PROC", "0 {999," + docs.path + "}  998,0");
  std::string change;
  ASSERT_TRUE(p.AddNew(nullptr, change, true));
  Open("AUTO", true);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(Commands(), (std::vector<int>{298}));
}

}  // namespace
