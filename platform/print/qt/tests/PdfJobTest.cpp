// Pages through the printer's device context, read back from the PDF with
// poppler's tools: page sizes, where each text lies, the fonts drawn with.
#include "platform/print/qt/PdfJob.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/print/tests/FakeCupsServer.h"
#include "platform/print/tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::print;
using platform::win::Font;
using platform::win::Point;
using platform::win::Size;

// The command's standard output. If the command cannot be started or prints nothing, the result is
// empty and the caller's comparison fails. The shell reads the command, hence the quotes callers
// put around paths.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

// A line "Name:   value" of pdfinfo's report.
std::string field(const std::string& pdfinfo, const std::string& name) {
  // The added newline lets the first line match like the others. Names match only from the start
  // of a line up to the colon, so "Pages" does not find "Page size".
  const std::string rest = "\n" + pdfinfo;
  const auto start = rest.find("\n" + name + ":");
  if (start == std::string::npos) return "";
  // The 2 steps over the newline and the colon: for "Pages" at 0 the search begins at 7. With only
  // blanks after the colon it stops at the line's end and the value is empty.
  auto value = rest.find_first_not_of(' ', start + name.size() + 2);
  return rest.substr(value, rest.find('\n', value) - value);
}

// A word of a page as pdftotext places it, in points from the top left.
struct Word {
  int page;
  double x, y;
  std::string text;
};

// The number in name="number", or -1 when the tag lacks the attribute. stod stops by itself at the
// closing quote.
double attribute(const std::string& tag, const std::string& name) {
  const auto at = tag.find(name + "=\"");
  return at == std::string::npos ? -1 : std::stod(tag.substr(at + name.size() + 2));
}

// Walks the tags of pdftotext's box report in order. Each page tag raises the page number, so
// words carry the number of the page they stand in, counted from 1. The text is taken as it stands
// in the markup, with no entities decoded.
std::vector<Word> words(const fs::path& pdf) {
  const std::string html = run("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
  std::vector<Word> out;
  int page = 0;
  for (std::size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    if (html.compare(at, 6, "<page ") == 0) ++page;
    if (html.compare(at, 6, "<word ") != 0) continue;
    const auto close = html.find('>', at);
    const auto end = html.find("</word>", close);
    const std::string tag = html.substr(at, close - at);
    out.push_back({page, attribute(tag, "xMin"), attribute(tag, "yMin"), html.substr(close + 1, end - close - 1)});
  }
  return out;
}

// The first word with exactly this text. The result points into the vector and is good only as
// long as the vector lives.
const Word* find(const std::vector<Word>& all, const std::string& text) {
  for (const Word& w : all)
    if (w.text == text) return &w;
  return nullptr;
}

// Everything in the folder, in no fixed order. Tests also use it to see that no temporary file
// stayed behind.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
  return out;
}

class PdfJobTest : public ::testing::Test {
 protected:
  // The process id keeps test programs running at the same time out of each other's folders.
  fs::path folder_ = fs::temp_directory_path() / ("halvik-pdf-" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override { fs::remove_all(folder_); }
};

// 600 device units an inch, 72 points an inch.
constexpr double kPointsPerUnit = 72.0 / 600.0;

TEST_F(PdfJobTest, TextsLieWhereTheyWereDrawnOnAHalfLetterPageOfAFilePrinter) {
  // The wanted printer is the second entry, and its port is a folder, so the job chooses the
  // file's name itself and the test has to look for it.
  const ScopedEnv list(kPrinterListVariable, "Office|PCL|socket://x;*Tickets|Halvik PDF|file:" + folder_.string());
  PrintStatus status;
  // Asked for in lower case: printer names are found without regard to case. The paper is in
  // tenths of a millimetre.
  const auto job = qt::openPageJob("tickets", PageSetup{2159, 1397}, status);
  ASSERT_TRUE(job) << status.detail;
  // 215.9 mm is 8.5 inches, and 8.5 x 600 is 5100; 139.7 mm is 5.5 inches, which gives 3300. Paper
  // wider than it is long stays so in portrait.
  EXPECT_EQ(job->pageSize(), (Size{5100, 3300}));
  auto& dc = job->context();
  dc.selectFont(Font::point(120, "Courier New"));

  ASSERT_TRUE(job->startDoc("Ticket"));
  ASSERT_TRUE(job->startPage());
  dc.textOut(Point{600, 300}, "GROSS");
  dc.textOut(Point{3000, 1200}, "12345");
  // The tab stops count from the origin 0, not from the text's start at 600: "4200" is expected at
  // 1800 and "kg" at 3000.
  dc.tabbedTextOut(Point{600, 2400}, "NET\t4200\tkg", {1800, 3000}, 0);
  ASSERT_TRUE(job->endPage());
  ASSERT_TRUE(job->startPage());
  // Here the weight is part of the face name. The bold font looked for below shows that it was
  // understood.
  dc.selectFont(Font::point(100, "Times New Roman Bold"));
  dc.textOut(Point{1200, 600}, "REPRINT");
  ASSERT_TRUE(job->endPage());
  dc.textOut(Point{0, 0}, "BETWEEN");  // outside a page: dropped
  ASSERT_TRUE(job->endDoc());

  const auto files = filesIn(folder_);
  ASSERT_EQ(files.size(), 1u);  // one whole file, no temporary left
  EXPECT_EQ(files[0].extension(), ".pdf");
  EXPECT_EQ(job->deliveredPath(), files[0].string());

  const std::string info = run("pdfinfo '" + files[0].string() + "'");
  EXPECT_EQ(field(info, "Pages"), "2");
  // The first 13 characters are the size itself; pdfinfo may add a paper name after it.
  EXPECT_EQ(field(info, "Page size").substr(0, 13), "612 x 396 pts");  // 215.9 x 139.7 mm
  EXPECT_EQ(field(info, "Title"), "Ticket");

  const auto all = words(files[0]);
  const struct {
    const char* text;
    int page, x, y;  // device units
  } want[] = {
      {"GROSS", 1, 600, 300}, {"12345", 1, 3000, 1200}, {"NET", 1, 600, 2400},
      {"4200", 1, 1800, 2400}, {"kg", 1, 3000, 2400},  {"REPRINT", 2, 1200, 600},
  };
  for (const auto& w : want) {
    const Word* got = find(all, w.text);
    ASSERT_NE(got, nullptr) << w.text;
    EXPECT_EQ(got->page, w.page) << w.text;
    // GROSS, drawn at 600, is expected at 600 x 0.12 = 72 points. The 1.5 points allowed are 12.5
    // device units.
    EXPECT_NEAR(got->x, w.x * kPointsPerUnit, 1.5) << w.text;
    // The top of the word's box: the top of the character cell, within the
    // font's own leading.
    EXPECT_NEAR(got->y, w.y * kPointsPerUnit, 3.0) << w.text;
  }
  EXPECT_EQ(find(all, "BETWEEN"), nullptr);

  const std::string fonts = run("pdffonts '" + files[0].string() + "'");
  // The Liberation fonts stand in for Courier New and Times New Roman with the same character
  // widths, so this test needs them installed. The names are searched for, not compared, because
  // embedded subsets carry a prefix.
  EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("LiberationSerif-Bold"), std::string::npos) << fonts;
}

// The size is checked twice for each setup: in device units as the job reports it, and in points
// as the finished PDF has it. Landscape swaps the two sides, so 2794 x 2159 comes out as an
// upright letter page.
TEST_F(PdfJobTest, PaperAndOrientationGiveThePageSize) {
  const struct {
    PageSetup setup;
    Size device;
    const char* points;
  } cases[] = {
      {{2159, 1397, Orientation::Portrait}, {5100, 3300}, "612 x 396 pts"},
      {{2159, 1397, Orientation::Landscape}, {3300, 5100}, "396 x 612 pts"},
      {{0, 0}, {5100, 6600}, "612 x 792 pts"},        // the printer's own: letter
      {{10000, 1397}, {5100, 6600}, "612 x 792 pts"},  // out of range: letter
      {{2159, -5}, {5100, 6600}, "612 x 792 pts"},
      {{2794, 2159, Orientation::Landscape}, {5100, 6600}, "612 x 792 pts"},
  };
  for (const auto& c : cases) {
    // All cases write to one path, so each job must replace the file of the case before it.
    const fs::path pdf = folder_ / "page.pdf";
    const auto job = qt::openPageJob(Output::file(pdf.string()), c.setup);
    EXPECT_EQ(job->pageSize(), c.device) << c.points;
    ASSERT_TRUE(job->startDoc("Size"));
    ASSERT_TRUE(job->startPage());
    job->context().textOut(Point{100, 100}, "x");
    ASSERT_TRUE(job->endDoc());  // ends the open page too
    EXPECT_EQ(field(run("pdfinfo '" + pdf.string() + "'"), "Page size").substr(0, 13), c.points)
        << c.setup.paperWidth << " x " << c.setup.paperLength;
  }
}

TEST_F(PdfJobTest, TextIsMeasuredWithThePrintedFontBeforeAndDuringTheDocument) {
  const auto job = qt::openPageJob(Output::file((folder_ / "m.pdf").string()), PageSetup{});
  auto& dc = job->context();
  EXPECT_EQ(dc.pixelsPerInch(), (Size{600, 600}));
  dc.selectFont(Font::point(120, "Courier New"));
  // No document is started yet: the job keeps a separate PDF writer for measuring.
  const auto before = dc.textMetrics();
  // A 12 point face is 100 units high at 600 units an inch; its cell a
  // little more. Courier's characters are 0.6 of the face's height.
  EXPECT_GE(before.height, 100);
  EXPECT_LE(before.height, 125);
  EXPECT_NEAR(before.aveCharWidth, 60, 2);
  // Ten characters of 60 units each.
  EXPECT_NEAR(dc.textExtent("0123456789").cx, 600, 10);
  ASSERT_TRUE(job->startDoc("Metrics"));
  ASSERT_TRUE(job->startPage());
  // Callers may lay out a page before they start the document, so the measures must be the same
  // once a page is open.
  EXPECT_EQ(dc.textMetrics().height, before.height);
  EXPECT_EQ(dc.textMetrics().aveCharWidth, before.aveCharWidth);
  job->abortDoc();
}

TEST_F(PdfJobTest, FailuresAndStepsOutOfOrderAreReported) {
  {
    // The folder is never created. Its port is still well formed, so opening the job succeeds and
    // the failure shows only in startDoc, which opens the output.
    const ScopedEnv list(kPrinterListVariable, "Gone|PDF|file:" + (folder_ / "missing").string());
    PrintStatus status;
    EXPECT_FALSE(qt::openPageJob("Nowhere", PageSetup{}, status));
    EXPECT_EQ(status.error, PrintError::NoSuchPrinter);
    const auto job = qt::openPageJob("Gone", PageSetup{}, status);
    ASSERT_TRUE(job);
    status = job->startDoc("Ticket");
    EXPECT_EQ(status.error, PrintError::CannotOpen);
    EXPECT_NE(status.detail.find("missing"), std::string::npos) << status.detail;
    // A failed startDoc leaves the job outside a document, so the steps after it are out of order.
    EXPECT_EQ(job->startPage().error, PrintError::OutOfOrder);
    EXPECT_EQ(job->endDoc().error, PrintError::OutOfOrder);
  }
  const fs::path pdf = folder_ / "out.pdf";
  const auto job = qt::openPageJob(Output::file(pdf.string()), PageSetup{});
  EXPECT_EQ(job->endPage().error, PrintError::OutOfOrder);
  ASSERT_TRUE(job->startDoc("Ticket"));
  EXPECT_EQ(job->startDoc("Again").error, PrintError::OutOfOrder);
  // The document is started but has no page yet, which is a different state from the endPage
  // before startDoc above.
  EXPECT_EQ(job->endPage().error, PrintError::OutOfOrder);
  ASSERT_TRUE(job->startPage());
  EXPECT_EQ(job->startPage().error, PrintError::OutOfOrder);
  job->abortDoc();  // nothing delivered
  // An empty folder shows that the temporary file went with the document.
  EXPECT_TRUE(filesIn(folder_).empty());
  ASSERT_TRUE(job->startDoc("Empty"));
  EXPECT_TRUE(job->endDoc());  // a document without pages delivers nothing
  EXPECT_TRUE(filesIn(folder_).empty());
  // The job prints again after all that.
  ASSERT_TRUE(job->startDoc("Ticket"));
  // From here on, leftovers of the aborted or the empty document would show: this page must be the
  // first of a new PDF.
  ASSERT_TRUE(job->startPage());
  job->context().textOut(Point{600, 600}, "AGAIN");
  ASSERT_TRUE(job->endPage());
  ASSERT_TRUE(job->endDoc());
  ASSERT_NE(find(words(pdf), "AGAIN"), nullptr);
}

TEST_F(PdfJobTest, APageJobReachesACupsQueueAsPdfWithItsPaper) {
  const fs::path home = folder_;
  // HOME and CUPS_SERVERROOT point at the test's folder, which keeps the CUPS settings of the user
  // and the machine out of the test.
  const ScopedEnv homeEnv("HOME", home.string());
  const ScopedEnv root("CUPS_SERVERROOT", home.string());
  const FakeCupsServer server({{"Lobby", "HP LaserJet 4 Plus", "socket://10.0.0.5:9100"}}, "Lobby");
  // Set after the server is made, since its address is known only then.
  const ScopedEnv cups("CUPS_SERVER", server.address());
  // With the list variable unset, the printers come from CUPS.
  const ScopedEnv list(kPrinterListVariable, std::nullopt);
  PrintStatus status;
  // The last value asks for two copies. They travel as an option of the print job and are not
  // drawn as extra pages.
  const auto job = qt::openPageJob("Lobby", PageSetup{2159, 1397, Orientation::Portrait, 2}, status);
  ASSERT_TRUE(job) << status.detail;
  ASSERT_TRUE(job->startDoc("Ticket"));
  ASSERT_TRUE(job->startPage());
  job->context().textOut(Point{600, 600}, "QUEUED");
  ASSERT_TRUE(job->endPage());
  status = job->endDoc();
  ASSERT_TRUE(status) << status.detail;
  const auto jobs = server.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].queue, "Lobby");
  EXPECT_EQ(jobs[0].name, "Ticket");
  EXPECT_EQ(jobs[0].format, "application/pdf");
  // 2159 and 1397 tenths of a millimetre, written in millimetres.
  EXPECT_EQ(jobs[0].media, "Custom.215.9x139.7mm");
  EXPECT_EQ(jobs[0].copies, 2);
  // Only the PDF signature is checked here; the tests above look at what the pages hold.
  EXPECT_EQ(jobs[0].document.substr(0, 5), "%PDF-");
}

}  // namespace
