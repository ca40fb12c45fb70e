// The system log window: its filters, the readable texts of events, the
// listing in the rich edit, and the printed list read back from a file
// printer's PDF.
#include <stdlib.h>

#include <regex>

#include "common/forms/DspList.h"
#include "station/windows/StationWindows.h"
#include "station/windows/SysLogWindow.h"
#include "station/windows/tests/WindowFixture.h"

namespace {

using wndtest::WindowTest;
namespace win = platform::win;

// Tests open the log window directly under the main window. With queryAtOnce it lists as soon as
// it opens, and with quiet it prints without asking; tests that only build filters or format texts
// need neither.
class SysLogTest : public WindowTest {
 protected:
  ~SysLogTest() override { view.reset(); }
  void Open(bool queryAtOnce, bool quiet = false) {
    view = OpenSysLogWindow(main->clientRect(), main.get(), queryAtOnce, quiet);
    ASSERT_NE(view, nullptr);
    Settle();
  }
  std::unique_ptr<CSysLogWindow> view;
};

TEST_F(SysLogTest, FiltersOfTheForm) {
  // Nothing has to be listed here, since BuildFilter() works from the form's fields alone.
  Open(false);
  CDspList& form = *ViewDspList(*view);
  const CDateTime none = EmptyDateTime();
  // The range works in whole days and drops the time of day. From March 1 10:00 to March 5 08:00,
  // inclusive covers all of the 1st to all of the 5th, while exclusive leaves the 2nd to the 4th.
  // An empty date leaves its side open, station 0 means all stations, and NTEP off adds no
  // condition instead of asking for FALSE.
  struct Case {
    CDateTime from, to;
    bool incl;
    int wkstn;
    bool ntep;
    const char* filter;
  } cases[] = {
      {CDateTime(2024, 3, 1, 10, 0, 0), CDateTime(2024, 3, 5, 8, 0, 0), true, 0, false,
       "[TIME] >= #03/01/2024 00:00:00# And [TIME] <= #03/05/2024 23:59:59#"},
      {CDateTime(2024, 3, 1, 10, 0, 0), CDateTime(2024, 3, 5, 8, 0, 0), false, 0, false,
       "[TIME] > #03/01/2024 23:59:59# And [TIME] < #03/05/2024 00:00:00#"},
      {none, CDateTime(2024, 3, 5, 8, 0, 0), true, 3, true,
       "[TIME] <= #03/05/2024 23:59:59# And [WKSTN] = 3 And [NTEP] = TRUE"},
      {none, none, true, 2, false, "[WKSTN] = 2"},
      {none, none, false, 0, true, "[NTEP] = TRUE"},
      {none, none, true, 0, false, ""},
  };
  // The form is shared by the cases, so each one sets all five fields and nothing carries over.
  for (const Case& c : cases) {
    form.SetTimeValue("FROM", c.from);
    form.SetTimeValue("TO", c.to);
    form.SetBoolValue("INCL", c.incl);
    form.SetByte("WKSTN", static_cast<std::uint8_t>(c.wkstn));
    form.SetBoolValue("NTEP", c.ntep);
    EXPECT_EQ(view->BuildFilter(), c.filter);
  }
  // The date range an automatic process hands over.
  view->SetDateRange("03/01/2024", "", false);
  // Cleared here so that the expected filter holds the date alone, whatever the last case left in
  // the form.
  form.SetByte("WKSTN", 0);
  form.SetBoolValue("NTEP", false);
  EXPECT_EQ(view->BuildFilter(), "[TIME] > #03/01/2024 23:59:59#");
}

TEST_F(SysLogTest, EventTextsTranslateTheirArguments) {
  const CSysSettings& s = SysSettings();
  // The first word of desc selects the table's caption, and an unknown number such as 99 is shown
  // as it is. In "55 NEW {PASSW:abc} {NAME:Bob Smith}" 55 gives Operator, NEW is the record, and
  // each brace group becomes a line of its own, with the blank inside it kept. Captions that can
  // be configured are read from the settings, not spelled out.
  struct Case {
    int event;
    const char* desc;
    std::string text;
  } cases[] = {
      {213, "2 14", "Deleted [" + s.dataCaptions[2] + "] records\r\n\t\t\t14"},
      {213, "31", "Deleted [" + s.tranCaptions[1] + " transaction] records"},
      {213, "25", "Deleted [" + s.dataCaptions[2] + " " + s.dataCaptions[1] + "] records"},
      {213, "60", "Deleted [Operator Profile] records"},
      {213, "99", "Deleted [99] records"},
      {220, "1", "Ticket [Alternate Ticket Format] modified"},
      {220, "7", "Ticket [7] modified"},
      {230, "B17 3", "Remote - Badge/Tag: [B17] received with scale in wrong mode [Process]"},
      {218, "55 NEW {PASSW:abc} {NAME:Bob Smith}",
       "Add [Operator] record [NEW]\r\n\t\t\tPASSW: *******\r\n\t\t\tNAME:Bob Smith"},
      // a secret field of any table is masked, not only the operator's PASSW
      {217, "0 V1 {PASSWORD2:xyz} {DESC:Blue}",
       "Edit [" + s.dataCaptions[0] + "] record [V1]\r\n\t\t\tPASSWORD2: *******\r\n\t\t\tDESC:Blue"},
      {207, "AB", "Operator [AB] Logged in"},
  };
  for (const Case& c : cases) EXPECT_EQ(CSysLogWindow::FormatEvent(c.event, c.desc), c.text) << c.desc;
}

TEST_F(SysLogTest, ListsTheLastThreeDaysAndShowsLoginsInNavy) {
  const CDateTime now = CDateTime::GetCurrentTime();
  // One row is too old for the three days; the other two differ in station and NTEP flag, so that
  // the columns and the later station filter can tell them apart.
  AddLog(207, "OLDER", now - CDateTimeSpan(4.0));
  AddLog(207, "AB", now - CDateTimeSpan(1.0), 2);
  AddLog(213, "2 5", now - CDateTimeSpan(0.5), 1, true);
  Open(true);
  const std::string text = view->Edit().text();
  EXPECT_EQ(text.find("OLDER"), std::string::npos);
  const std::size_t login = text.find("Operator [AB] Logged in");
  ASSERT_NE(login, std::string::npos);
  // A line carries the station, the NTEP flag as 0 or 1, and then the event text.
  EXPECT_NE(text.find("  2\t0\tOperator [AB]"), std::string::npos) << text;
  EXPECT_NE(text.find("  1\t1\tDeleted ["), std::string::npos) << text;
  // Older events come first: the login is a day old, the deletion half a day.
  EXPECT_LT(login, text.find("Deleted ["));
  // The colour value has blue in its high byte, so 0x800000 is half blue with no red or green,
  // which is navy.
  EXPECT_EQ(view->Edit().formatAt(static_cast<int>(login)), (win::CharFormat{false, 0x800000}));
  EXPECT_TRUE(view->Edit().formatAt(static_cast<int>(text.find("Deleted ["))).autoColor);
  ASSERT_TRUE(backend->saveScreenshot(*main, "stationwnd_syslog.png"));

  // A field change lists again only when the filter changes.
  CDspList& form = *ViewDspList(*view);
  // Emptied by hand so that listing again would be noticed: the text stays empty while the filter
  // is the same and fills once the station changes.
  view->Edit().setText("");
  view->post(WM_FIELDCHANGED, 0);
  Settle();
  EXPECT_EQ(view->Edit().text(), "");
  form.SetByte("WKSTN", 2);
  view->post(WM_FIELDCHANGED, 0);
  Settle();
  EXPECT_NE(view->Edit().text().find("Operator [AB]"), std::string::npos);
  EXPECT_EQ(view->Edit().text().find("Deleted ["), std::string::npos);

  // Close and Esc ask the owner to close the window.
  view->post(win::WM_COMMAND, stationcmd::Close);
  view->post(win::WM_COMMAND, ID_VIEW_CANCEL);
  // The window only sends the request; it stays open until its owner acts.
  EXPECT_EQ(Commands(), (std::vector<int>{stationcmd::CloseLog, stationcmd::CloseLog}));
}

TEST_F(SysLogTest, PrintsWithHeadingsOnEveryPage) {
  wndtest::TempDir spool;
  // Sends the print to a PDF file in the spool folder, where the test can find it.
  setenv("HALVIK_PRINTERS", ("*Reports|PDF|file:" + spool.path).c_str(), 1);
  const CDateTime start(2024, 3, 2, 8, 0, 0);
  // One login a minute, from 08:00 to 09:29, as 1/1440 of a day is a minute. Ninety rows are
  // enough to need a second page.
  for (int i = 0; i < 90; ++i) AddLog(207, "OP" + std::to_string(i), start + CDateTimeSpan(i / 1440.0));
  Open(false, true);
  view->SetDateRange("03/01/2024", "03/03/2024", true);
  view->AutoPrint();  // quiet: no question
  EXPECT_TRUE(host.shown.empty());
  unsetenv("HALVIK_PRINTERS");
  const auto pdfs = wndtest::FilesIn(spool.path, ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  // Needs the pdftotext tool on the machine that runs the test.
  const std::string text = wndtest::Shell("pdftotext -layout '" + pdfs[0] + "' -");
  int pages = 0;
  // The title stands once on each page, so counting it counts the pages. The step of 10 is the
  // length of "System Log".
  for (std::size_t at = 0; (at = text.find("System Log", at)) != std::string::npos; at += 10) ++pages;
  EXPECT_GE(pages, 2) << text;
  // Where the heading of page n stands (the PDF's text keeps one blank).
  auto pageAt = [&text](int n) {
    std::smatch m;
    // The word boundary keeps page 1 from matching page 10 and above.
    const std::regex heading("Page: +" + std::to_string(n) + "\\b");
    return std::regex_search(text, m, heading) ? static_cast<std::size_t>(m.position(0)) : std::string::npos;
  };
  EXPECT_NE(pageAt(1), std::string::npos);
  EXPECT_NE(pageAt(2), std::string::npos);
  EXPECT_EQ(pageAt(pages + 1), std::string::npos);
  int headings = 0;
  for (std::size_t at = 0; (at = text.find("WkStn", at)) != std::string::npos; at += 5) ++headings;
  // The column headings are repeated on each page, once.
  EXPECT_EQ(headings, pages);
  // Every row printed once, in time order, each page starting after its headings.
  std::size_t last = 0;
  for (int i = 0; i < 90; ++i) {
    // The closing bracket makes the search exact: OP1 does not find OP10.
    const std::size_t at = text.find("Operator [OP" + std::to_string(i) + "] Logged in");
    ASSERT_NE(at, std::string::npos) << i;
    EXPECT_GT(at, last);
    last = at;
  }
  const std::size_t page2 = pageAt(2);
  // With no row before page 2, rfind gives npos, the largest value, and the check fails; so page 1
  // must hold rows.
  EXPECT_LT(text.rfind("Logged in", page2), page2);
  // The first row after the heading of page 2 must also stand below that page's column headings.
  EXPECT_GT(text.find("Logged in", page2), text.find("WkStn", page2));

  // Not quiet: the question first; No prints nothing.
  view.reset();
  Open(false, false);
  // The answer has to be queued before AutoPrint() asks.
  host.answers = {msgbox::IdNo};
  view->AutoPrint();
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].id, 1062);
  // Still the one PDF of the quiet run.
  EXPECT_EQ(wndtest::FilesIn(spool.path, ".pdf").size(), 1u);
}

}  // namespace
