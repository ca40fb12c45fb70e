/*
 * Runs raw print jobs against real files, folders, named pipes and device paths, and checks that
 * the bytes arrive unchanged and that failures show up at the step that caused them. Each test
 * works in a scratch folder that the fixture creates and removes. Tests that open a printer by
 * name first publish a printer list through ScopedEnv, whose port text decides whether the output
 * is a folder or a device. A job goes through open, startDoc, write and endDoc in that order, and
 * several checks rely on a step out of order being refused.
 */
#include "platform/print/RawJob.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/print/tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::print::kPrinterListVariable;
using platform::print::Output;
using platform::print::PrintError;
using platform::print::RawJob;

// Binary mode keeps line ends and control bytes as they are. A file that cannot be opened reads as
// empty.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Lists every entry directly in the folder, subfolders included. Sorted because directory
// iteration has no set order.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Every byte value, a NUL among them, and printer escape codes.
std::string allBytes() {
  // The literals are split because a hex escape takes every hex digit after it: written together,
  // the E or F would become part of the escape.
  std::string s = "\x1b" "E" "BOLD" "\x1b" "F\r\n";
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// The process id in the folder name keeps test runs going on at the same time apart; within one
// process the folder is removed after each test.
class RawJobTest : public ::testing::Test {
 protected:
  fs::path folder_ = fs::temp_directory_path() / ("halvik-raw-" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(folder_); }
  void TearDown() override { fs::remove_all(folder_); }

  // One document of two writes; the status of each step must be success.
  void print(RawJob& job, const std::string& name, const std::string& bytes) {
    // A failed ASSERT here leaves only this helper; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(job.startDoc(name)) << name;
    const std::size_t half = bytes.size() / 2;
    ASSERT_TRUE(job.write(bytes.substr(0, half)));
    ASSERT_TRUE(job.write(bytes.substr(half)));
    const auto status = job.endDoc();
    ASSERT_TRUE(status) << status.detail;
  }
};

TEST_F(RawJobTest, ASpoolFileHoldsTheBytesExactlyAndIsReplacedWhole) {
  const fs::path spool = folder_ / "ticket.prn";
  // The old text is longer than the new job, so writing over it without truncating would leave a
  // tail that the last comparison finds. The temporary stream closes, and so flushes, at the end
  // of the statement.
  std::ofstream(spool) << "an older job, longer than the new one ...................................................."
                          "..................................................................................."
                          "..................................................................................."
                          "...................................................................";
  RawJob job;
  job.open(Output::file(spool.string()));
  ASSERT_TRUE(job.startDoc("Ticket"));
  ASSERT_TRUE(job.write(allBytes()));
  // Until the document ends the old file stands as it was.
  EXPECT_EQ(readFile(spool).substr(0, 12), "an older job");
  ASSERT_TRUE(job.endDoc());
  EXPECT_EQ(readFile(spool), allBytes());
  EXPECT_EQ(job.deliveredPath(), spool.string());
  EXPECT_EQ(filesIn(folder_), std::vector<fs::path>{spool});  // no temporary file left
}

TEST_F(RawJobTest, AFolderPrinterGetsEachJobAsOneNewFile) {
  const ScopedEnv list(kPrinterListVariable, "Office|PCL|socket://x;*Tickets|Text|file:" + folder_.string());
  RawJob job;
  ASSERT_TRUE(job.open("TICKETS"));  // names compare without case
  EXPECT_EQ(job.output(), Output::folder(folder_.string()));
  print(job, "Ticket", allBytes());
  print(job, "Log/Ticket", "second\r\n");
  const auto files = filesIn(folder_);
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> contents;
  for (const auto& f : files) {
    EXPECT_EQ(f.extension(), ".prn");
    EXPECT_NE(f.filename().string().front(), '.');
    contents.push_back(readFile(f));
  }
  // File names need not sort in print order, so the contents are sorted instead. allBytes() starts
  // with the escape byte, 27, which comes before the s of second.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{allBytes(), "second\r\n"}));
  // Position 0 means that the path starts with the folder.
  EXPECT_EQ(job.deliveredPath().find(folder_.string() + "/"), 0u);
  EXPECT_NE(job.deliveredPath().find("Log_Ticket"), std::string::npos);  // the name cannot leave the folder
}

TEST_F(RawJobTest, ADevicePathIsWrittenDirectly) {
  const fs::path device = folder_ / "lp0";
  // A pipe stands in for the printer's device: what the job writes is
  // what the printer gets.
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  // The reading end is opened first and without blocking, since a plain open would wait for a
  // writer that does not exist yet.
  const int printer = ::open(device.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(printer, 0);
  const ScopedEnv list(kPrinterListVariable, "Ticket|Epson|" + device.string());
  RawJob job;
  ASSERT_TRUE(job.open("Ticket"));
  EXPECT_EQ(job.output(), Output::device(device.string()));
  // The 266 bytes fit in the pipe's buffer, so the job can finish before anything is read.
  print(job, "Ticket", allBytes());
  std::string arrived;
  char buffer[4096];
  for (ssize_t n; (n = ::read(printer, buffer, sizeof buffer)) > 0;) arrived.append(buffer, static_cast<std::size_t>(n));
  ::close(printer);
  EXPECT_EQ(arrived, allBytes());
}

TEST_F(RawJobTest, ADeviceThatTakesNothingFailsTheJobInBoundedTime) {
  // A printer that is switched off: its device is open and never read.
  const fs::path device = folder_ / "lp0";
  ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  // Held open to the end of the test without being read, so that the write stalls; with no reader
  // it would fail at once for another reason.
  const int printer = ::open(device.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(printer, 0);
  platform::print::PrintStatus status;
  const auto spool = platform::print::Spool::open(Output::device(device.string()), {}, status,
                                                  std::chrono::milliseconds(200));
  ASSERT_TRUE(spool) << status.detail;
  const auto start = std::chrono::steady_clock::now();
  // One MiB is far more than a pipe holds by default, so the write cannot complete. It has to give
  // up after about the 200 ms passed above; two seconds leaves room for a slow machine.
  EXPECT_EQ(spool->write(std::string(1 << 20, 'x')).error, PrintError::WriteFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ::close(printer);
}

TEST_F(RawJobTest, FailuresAreReportedAtTheirStep) {
  const fs::path plainFile = folder_ / "plain";
  std::ofstream(plainFile) << "x";
  // Each entry fails in its own way: a folder that does not exist, a path below a plain file, a
  // file port without a folder, a device node that is absent, and /dev/full, which opens but
  // refuses every write for lack of space.
  const ScopedEnv list(kPrinterListVariable,
                       "Gone|d|file:" + (folder_ / "missing").string() + ";Under a file|d|file:" +
                           (plainFile / "sub").string() + ";No folder|d|file:;Unplugged|d|" +
                           (folder_ / "no-device").string() + ";Full|d|/dev/full");
  {
    RawJob job;
    EXPECT_EQ(job.open("Nowhere").error, PrintError::NoSuchPrinter);
    EXPECT_EQ(job.startDoc("Ticket").error, PrintError::OutOfOrder);  // nothing opened
    EXPECT_EQ(job.open("No folder").error, PrintError::BadPort);
  }
  // For these, open() succeeds and the trouble appears only in startDoc(). The failed start must
  // not count as an open document, so write() and endDoc() are refused as well.
  for (const char* name : {"Gone", "Under a file", "Unplugged"}) {
    RawJob job;
    ASSERT_TRUE(job.open(name)) << name;
    const auto status = job.startDoc("Ticket");
    EXPECT_EQ(status.error, PrintError::CannotOpen) << name;
    EXPECT_FALSE(status.detail.empty()) << name;
    EXPECT_EQ(job.write("x").error, PrintError::OutOfOrder) << name;
    EXPECT_EQ(job.endDoc().error, PrintError::OutOfOrder) << name;
  }
  {
    // A device that takes nothing: the lost write and the end both fail.
    RawJob job;
    ASSERT_TRUE(job.open("Full"));
    ASSERT_TRUE(job.startDoc("Ticket"));
    EXPECT_EQ(job.write("text").error, PrintError::WriteFailed);
    // The end repeats the failure of the lost write and still closes the document, which is why a
    // second end is out of order.
    EXPECT_EQ(job.endDoc().error, PrintError::WriteFailed);
    EXPECT_EQ(job.endDoc().error, PrintError::OutOfOrder);
  }
  {
    // An aborted document leaves nothing behind.
    RawJob job;
    job.open(Output::file((folder_ / "aborted.prn").string()));
    ASSERT_TRUE(job.startDoc("Ticket"));
    ASSERT_TRUE(job.write("half a ticket"));
    job.abortDoc();
    // The plain file was made at the start of the test. As the listing includes folders, this also
    // shows that the failed jobs above did not create their missing paths.
    EXPECT_EQ(filesIn(folder_), std::vector<fs::path>{plainFile});
  }
}

}  // namespace
