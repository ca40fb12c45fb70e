// Printing a transaction's tickets: the way by kind and setting, the
// printers' failures, reprint counts, the output conditions, and the default
// ticket read back from its PDF.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/print/tests/FakeCupsServer.h"
#include "platform/print/tests/TestSupport.h"
#include "platform/win/Loop.h"
#include "tools/devsim/Simulator.h"
#include "weighing/devices/DevList.h"
#include "weighing/output/tests/OutputFixture.h"

namespace {

using outputtest::OutputTest;
using outputtest::ReadFile;
namespace fs = std::filesystem;

// A folder that does not exist gives an empty list. The extension includes its dot, and the order
// of the files is whatever the directory yields, so tests count them or take the single one.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& ext) {
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ext) found.push_back(e.path().string());
  return found;
}

// Stepping two characters past each match counts adjacent pairs separately: "\r\n\r\n" gives 2.
int Feeds(const std::string& text) {
  int feeds = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++feeds;
  return feeds;
}

// Returns what the command writes to standard output, or an empty string if it cannot be started.
// The exit status is not passed on, so a tool that fails shows up as a missed expectation on its
// text.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

class PrintTicketTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    folder = dir + "/printed";
    fs::create_directories(folder);
  }
  // An entry holds a name, a second part that may be empty, and a destination, separated by bars.
  // The star marks the default printer; a list without one leaves the default key with nothing to
  // print on. The base fixture removes the variable after the test.
  void Printers(const std::string& list) { setenv("HALVIK_PRINTERS", list.c_str(), 1); }
  std::string folder;
};

// Nothing here calls PrintTicket: storing the transaction prints its ticket. With 0x04 in PRTTXT
// the result is a spool file of text and escape codes in place of a PDF.
TEST_F(PrintTicketTest, RawBitPrintsTextToTheSpool) {
  Printers("*Tickets|Generic Text|file:" + folder);
  Output({{"PRTTXT", 0x04}, {"STN", "North Gate"}});
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  const auto raw = FilesIn(folder, ".prn");
  ASSERT_EQ(raw.size(), 1u);
  EXPECT_TRUE(FilesIn(folder, ".pdf").empty());
  const std::string text = ReadFile(raw[0]);
  // The literal is split after the escape because E is a hexadecimal digit and would otherwise be
  // read as part of \x1b. Escape and E switch bold on for the station name.
  EXPECT_NE(text.find("\x1b" "ENorth Gate"), std::string::npos);
  EXPECT_NE(text.find("Vehicle     V1"), std::string::npos);
  // The last field on line 13 of 30: 13 feeds down to it, one after it and
  // 17 to the page's end.
  EXPECT_EQ(Feeds(text), 31);
}

// A "DEVn" printer key: the ticket goes to the comm device the main window
// hands over, between its print start and stop commands; the log ticket's
// key is a printer name.
TEST_F(PrintTicketTest, DevicePrinterGetsTheTicketBetweenItsStartAndStop) {
  namespace win = platform::win;
  // The clock of the loop moves only when the test advances it, so timers of the device port run
  // at the pace of the helper below and not in real time.
  win::Loop loop{std::make_unique<win::ManualClock>(1000)};
  devsim::Config pc;
  pc.mode = devsim::Mode::Printer;
  pc.tcp = true;
  // Port 0 lets the system choose a free one, which is read back from the running simulator for
  // the device record.
  pc.port = 0;
  devsim::Simulator sim(pc);
  ASSERT_TRUE(sim.start());
  CDevList list;
  CTblData dev(&db, "DEV"), prof(&db, "DEVPROF");
  dev.Init(65);
  prof.Init(70);
  db.deleteRows("DEV", "[WKSTN] <> 0");  // the default database's demonstration scale
  // The stored record 0 serves as a pattern. The test changes its ID, connection type and address
  // in memory and hands it over with the printer profile, so no device row has to be written.
  ASSERT_TRUE(dev.Load("ID = 0 And WKSTN = 0"));
  ASSERT_TRUE(prof.Load("ID = 'PRINTER'"));
  dev.SetByte("ID", 3);
  dev.SetByte("COMMTYPE", 1);
  dev.SetStr("IPADDR", "127.0.0.1");
  dev.SetLong("IPPORT", sim.port());
  ASSERT_TRUE(list.AddDevice(dev, prof));
  CDevCommPort* printer = list.FindDeviceById(3);
  // Turns the message loop until the condition holds. Each turn moves the clock on by 10 and
  // sleeps 2 ms of real time, so that the socket traffic with the simulator can get through. The
  // limit of 20 seconds is real time, and reaching it returns false.
  auto run = [&](const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20); !done();) {
      if (std::chrono::steady_clock::now() > end) return false;
      loop.pumpMessages();
      loop.advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  ASSERT_TRUE(run([&] { return printer->IsConnected(); }));

  Printers("*Tickets||file:" + folder);
  // Ticket and log share the key DEV3 on purpose: kind 2 finds the device through it, while kind 0
  // further down does not.
  Output({{"STN", "North Gate"}, {"TKTPRT", "DEV3"}, {"LOG", true}, {"LOGPRT", "DEV3"}});
  int id = 0;
  EXPECT_TRUE(COutputTranUtl::IsDevicePrinter("DEV3", id));
  EXPECT_EQ(id, 3);
  // Output has just built a new output object, so the device list is bound after it.
  out->BindDevices(list);
  AddRow("TRAN1", {{"TRANNUM", 7.0}, {"MULTIPLE", 0}, {"VEHID", "V1"}});
  engine->m_pTran->SetDbl("TRANNUM", 7);
  engine->m_pTran->SetStr("VEHID", "V1");
  EXPECT_TRUE(out->PrintTicket(false, 2, nullptr));
  engine->m_bAltStart = true;  // the terminal's second paper path
  EXPECT_TRUE(out->PrintTicket(false, 2, nullptr));
  // The jobs travel over TCP, so the loop has to turn until the simulator has received both.
  ASSERT_TRUE(run([&] { return sim.printJobs().size() == 2; }));
  const std::vector<std::string> jobs = sim.printJobs();
  EXPECT_NE(jobs[0].find("Vehicle     V1"), std::string::npos) << jobs[0];
  EXPECT_EQ(jobs[0].find('\x1b'), std::string::npos) << "plain text lines, no escape codes";
  EXPECT_EQ(Feeds(jobs[0]), 31);
  // The second path changes nothing but the start command: escape and 2 come first, and the ticket
  // after them is byte for byte the same.
  EXPECT_EQ(jobs[1], "\x1b" "2" + jobs[0]);
  EXPECT_TRUE(FilesIn(folder, ".pdf").empty());

  // Kind 0 does not look its key up as a device: "DEV3" is a printer name.
  host.shown.clear();
  EXPECT_FALSE(out->PrintTicket(false, 0, nullptr));
  EXPECT_NE(std::find(host.shown.begin(), host.shown.end(), 782), host.shown.end());
  // A device given to the call prints any kind.
  EXPECT_TRUE(out->PrintTicket(false, 0, printer));
  ASSERT_TRUE(run([&] { return sim.printJobs().size() == 3; }));
  sim.stop();
}

// A printer the print server reports: the drawn ticket arrives as a PDF on
// the layout's own paper, a text ticket as raw bytes.
TEST_F(PrintTicketTest, CupsQueueReceivesTheTicketJobs) {
  const std::string home = dir + "/cups";
  fs::create_directories(home);
  // Both variables point at an empty folder, so the CUPS client does not pick up settings of the
  // machine the test runs on.
  const ScopedEnv homeEnv("HOME", home);
  const ScopedEnv root("CUPS_SERVERROOT", home);
  const FakeCupsServer server({{"Weighbridge", "Generic Text", "usb://printer"}}, "Weighbridge");
  const ScopedEnv cups("CUPS_SERVER", server.address());
  // Without the variable the printers come from the print server.
  unsetenv("HALVIK_PRINTERS");
  // No printer key is set for the first ticket, which goes to the server's default queue as a
  // drawing. The second setup names the queue and sets the text bit.
  Output({{"STN", "North Gate"}});
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  Output({{"STN", "North Gate"}, {"PRTTXT", 0x04}, {"TKTPRT", "Weighbridge"}});
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  const auto jobs = server.jobs();
  ASSERT_EQ(jobs.size(), 2u) << testing::PrintToString(host.texts) << testing::PrintToString(host.shown);
  EXPECT_EQ(jobs[0].queue, "Weighbridge");
  EXPECT_EQ(jobs[0].name, "Ticket");
  EXPECT_EQ(jobs[0].format, "application/pdf");
  // The layout's paper of 2159 by 1397 tenths of a millimetre becomes a custom size in
  // millimetres.
  EXPECT_EQ(jobs[0].media, "Custom.215.9x139.7mm");
  EXPECT_EQ(jobs[0].document.substr(0, 5), "%PDF-");
  EXPECT_EQ(jobs[1].format, "application/vnd.cups-raw");
  EXPECT_NE(jobs[1].document.find("\x1b" "ENorth Gate"), std::string::npos);
}

TEST_F(PrintTicketTest, PrinterFailuresAreSaidAndNothingCounts) {
  // A case expects either a numbered language message or a plain text. The same unknown key
  // "Nowhere" gives 782 when the ticket is drawn and a text when it is printed raw, because the
  // two ways look for their printer separately.
  struct Case {
    const char* printers;
    const char* key;
    int prtTxt;
    int message;       // language message, or 0
    const char* text;  // message text, or null
  } cases[] = {
      {"Other||file:/tmp", "[Default Printer]", 0, 0, "There is no default printer to print the ticket"},
      {"*Tickets||file:/tmp", "Nowhere", 0, 782, nullptr},
      {"*Tickets||file:/tmp", "Nowhere", 0x04, 0, "Could not find printer"},
      {"*Tickets||file:", "Tickets", 0x04, 0, "Could not open printer"},
      {"*Tickets||file:/nonexistent/folder", "Tickets", 0x04, 0, "Could not start document"},
  };
  // The count starts at 2, so both a raised and a cleared count would be noticed.
  AddRow("TRAN1", {{"TRANNUM", 7.0}, {"MULTIPLE", 0}, {"VEHID", "V1"}, {"REPRT", 2}});
  for (const Case& c : cases) {
    Printers(c.printers);
    Output({{"PRTTXT", c.prtTxt}, {"TKTPRT", c.key}});
    host.shown.clear();
    host.texts.clear();
    // Each case builds a new engine, so the transaction number has to be set in its record again.
    engine->m_pTran->SetDbl("TRANNUM", 7);
    EXPECT_FALSE(out->PrintTicket(true, 2, nullptr)) << c.key;
    if (c.message) EXPECT_NE(std::find(host.shown.begin(), host.shown.end(), c.message), host.shown.end()) << c.key;
    if (c.text) EXPECT_NE(std::find(host.texts.begin(), host.texts.end(), c.text), host.texts.end()) << c.key;
    EXPECT_EQ(Column("TRAN1", "[TRANNUM] = 7", "REPRT").asText(), "2") << "a failed print is no reprint";
  }
}

TEST_F(PrintTicketTest, ReprintRaisesEveryRowOfTheNumber) {
  Printers("*Tickets||file:" + folder);
  // One transaction number may have several rows, told apart by MULTIPLE; the reprint has to reach
  // all three.
  for (int m = 0; m < 3; ++m) AddRow("TRAN1", {{"TRANNUM", 7.0}, {"MULTIPLE", m}, {"VEHID", "V1"}});
  // The drawn and the text way are both run, since each has to count its reprints.
  for (int prtTxt : {0, 0x04}) {
    Output({{"PRTTXT", prtTxt}});
    // The first count is at the top of a byte. Raising it gives 1 and not 0, so a reprinted ticket
    // does not look as if it had not been reprinted: 255 becomes 1, 3 becomes 4, 0 becomes 1.
    const int counts[] = {255, 3, 0};
    const char* rows[] = {"[TRANNUM] = 7 AND [MULTIPLE] = 0", "[TRANNUM] = 7 AND [MULTIPLE] = 1",
                          "[TRANNUM] = 7 AND [MULTIPLE] = 2"};
    // The first round has already raised the counts, so they are put back before the second way is
    // tried.
    for (int m = 0; m < 3; ++m) SetColumn("TRAN1", rows[m], "REPRT", counts[m]);
    engine->m_pTran->SetDbl("TRANNUM", 7);
    EXPECT_TRUE(out->PrintTicket(true, 2, nullptr));
    EXPECT_EQ(Column("TRAN1", "[TRANNUM] = 7 AND [MULTIPLE] = 0", "REPRT").asText(), "1");
    EXPECT_EQ(Column("TRAN1", "[TRANNUM] = 7 AND [MULTIPLE] = 1", "REPRT").asText(), "4");
    EXPECT_EQ(Column("TRAN1", "[TRANNUM] = 7 AND [MULTIPLE] = 2", "REPRT").asText(), "1");
    // a print that is not a reprint counts nothing
    EXPECT_TRUE(out->PrintTicket(false, 2, nullptr));
    EXPECT_EQ(Column("TRAN1", "[TRANNUM] = 7 AND [MULTIPLE] = 1", "REPRT").asText(), "4");
  }
}

TEST_F(PrintTicketTest, ConditionsOfTicketsAndTransactions) {
  Printers("*Tickets||file:" + folder);
  Output({{"ALT", true}, {"ALTPRT", "Tickets"}});
  EXPECT_TRUE(out->TestCond(2));   // empty CONDTKT: prints
  EXPECT_FALSE(out->TestCond(3));  // empty CONDALT: does not
  EXPECT_FALSE(out->TestCond(7));
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  EXPECT_EQ(FilesIn(folder, ".pdf").size(), 1u);  // the ticket, not the alternate

  // A one-pass transaction has type 0, so the ticket's condition fails and the alternate's holds.
  // The folder goes from one PDF to two; printing both would make three.
  Output({{"CONDTKT", "TRAN1.TRTYP=5"}, {"CONDALT", "TRAN1.TRTYP=0"}, {"ALT", true}, {"ALTPRT", "Tickets"}});
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  EXPECT_EQ(FilesIn(folder, ".pdf").size(), 2u);  // the alternate only

  // A true transaction condition refuses with 744, or asks 752 with CONDBP.
  const std::string before = DumpAll();
  // The condition "1" is true for any transaction, so the outcome depends on the message settings
  // and on the answer alone.
  Output({{"CONDTRN", "1"}, {"CONDMSG", "\"Overweight\""}});
  host.shown.clear();
  EXPECT_TRUE(OnePass("V1", 40000).reason == TranRefusal::Condition);
  EXPECT_NE(std::find(host.shown.begin(), host.shown.end(), 744), host.shown.end());
  Output({{"CONDTRN", "1"}, {"CONDMSG", "\"Overweight\""}, {"CONDBP", "True"}});
  host.shown.clear();
  // With CONDBP the operator decides: No refuses like the plain condition, and Yes further down
  // lets the same weighing be stored.
  host.answer = msgbox::IdNo;
  EXPECT_TRUE(OnePass("V1", 40000).reason == TranRefusal::Condition);
  EXPECT_NE(std::find(host.shown.begin(), host.shown.end(), 752), host.shown.end());
  // Compared before the answer Yes, because that one stores a transaction. Neither refusal has
  // changed the dumped data.
  EXPECT_EQ(DumpAll(), before);
  host.answer = msgbox::IdYes;
  EXPECT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
}

TEST_F(PrintTicketTest, DefaultTicketReadBackFromItsPdf) {
  Printers("*Tickets|PDF|file:" + folder);
  Output({{"STN", "North Gate"}});
  const CTranResult stored = OnePass("V1", 40000);
  ASSERT_TRUE(stored.status == TranStatus::Stored);
  const auto pdfs = FilesIn(folder, ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string info = Shell("pdfinfo '" + pdfs[0] + "'");
  // A point is 1/72 inch: 215.9 / 25.4 * 72 = 612 and 139.7 / 25.4 * 72 = 396.
  EXPECT_NE(info.find("612 x 396 pts"), std::string::npos) << info;  // 215.9 x 139.7 mm

  // Words with their boxes, in points.
  const std::string html = Shell("pdftotext -bbox '" + pdfs[0] + "' -");
  struct Box {
    double x = -1, y = -1;
  };
  // Finds the first word with exactly this text, then goes back to the start of its tag to read
  // the left and top edges. A word that is missing leaves both at -1, which the checks for V1 and
  // Vehicle catch before anything is derived from them.
  auto word = [&html](const std::string& w) {
    Box b;
    const std::size_t at = html.find(">" + w + "</word>");
    if (at == std::string::npos) return b;
    const std::size_t start = html.rfind("<word", at);
    std::sscanf(html.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\"", &b.x, &b.y);
    return b;
  };
  const Box station = word("North"), vehicle = word("Vehicle"), v1 = word("V1"), material = word("Material"),
            m1 = word("M1"), gross = word("Gross"), order = word("Order");
  ASSERT_GE(vehicle.x, 0) << html;
  ASSERT_GE(v1.x, 0) << html;
  // The column width and line height are measured from the page and then used as the unit for the
  // other positions, so the checks test the grid and not fixed coordinates.
  const double column = (v1.x - vehicle.x) / 12.0;  // V1 is at column 12
  const double line = material.y - vehicle.y;       // lines 4 and 5
  // A Courier New character is 0.6 of the font size wide, which is 6 points at size 10.
  EXPECT_NEAR(column, 6.0, 0.3);                    // Courier New at 10 points
  EXPECT_NEAR(station.x, 0, 1);
  EXPECT_NEAR(vehicle.y - station.y, 4 * line, 1.5);
  EXPECT_NEAR(m1.x - material.x, 12 * column, 1);
  EXPECT_NEAR(m1.y, material.y, 0.5);
  EXPECT_NEAR(order.x - vehicle.x, 40 * column, 1);
  EXPECT_NEAR(gross.y - vehicle.y, 3 * line, 1);

  // The bar code scans back to the transaction number.
  const std::string png = dir + "/ticket";
  // With -singlefile the tool adds .png to the given name without a page number, which is the name
  // the scanner reads next.
  Shell("pdftoppm -r 300 -gray -png -singlefile '" + pdfs[0] + "' '" + png + "'");
  const std::string scanned = Shell("zbarimg --raw -q -Scode39.enable '" + png + ".png'");
  // The scanner ends its result with a line feed, and the asterisks that frame a Code 39 symbol
  // are not part of what it reports.
  EXPECT_EQ(scanned, TranNumberText(stored.number) + "\n");
}

}  // namespace
