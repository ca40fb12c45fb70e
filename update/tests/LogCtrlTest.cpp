/*
 * Drives the log control inside a real frame window and reads each result back three ways: the
 * window's text, the format at a character position, and the bytes of the log file. The file is
 * read only after CloseLogFile, and it differs from the window in holding one byte per character.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/Loop.h"
#include "update/LogCtrl.h"

namespace {

namespace win = platform::win;

// Binary mode keeps line ends and zero bytes as they were written.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LogCtrlTest, LinesColoursAndTheFile) {
  win::Loop loop;
  win::Window frame;
  ASSERT_TRUE(frame.create("Frame", "Frame", win::WS_OVERLAPPED, win::Rect{0, 0, 400, 300}, nullptr));
  CLogCtrl log;
  ASSERT_TRUE(log.Create(&frame, frame.clientRect()));
  EXPECT_TRUE(log.readOnly());
  EXPECT_EQ(log.send(win::WM_GETDLGCODE), win::LResult(win::DLGC_WANTARROWS | win::DLGC_WANTCHARS));

  const std::string path = (std::filesystem::temp_directory_path() / "halvik-updlog-test.txt").string();
  std::filesystem::remove(path);
  ASSERT_EQ(log.OpenLogFile(path), 1);
  log.AddLine("plain");
  log.AddLine("red", false, true, CLogCtrl::kRed);
  log.AddLine("after");
  log.AddLine("\xC4\x80 over one byte", true);  // U+0100 keeps only its low byte in the file
  log.CloseLogFile();

  EXPECT_EQ(log.formatAt(0).autoColor, true);
  // A byte offset serves as the character position here because only ASCII text stands before it.
  const int red = static_cast<int>(log.text().find("red"));
  EXPECT_EQ(log.formatAt(red).color, CLogCtrl::kRed);
  EXPECT_FALSE(log.formatAt(red).autoColor);
  EXPECT_TRUE(log.formatAt(static_cast<int>(log.text().find("after"))).autoColor);
  EXPECT_NE(log.text().find("\xC4\x80 over one byte"), std::string::npos);

  const std::string file = Read(path);
  EXPECT_TRUE(file.starts_with("plain\r\nred\r\nafter\r\n")) << file;
  // "after\r\n" is 7 bytes long, so this is where the time stamp starts: offset 4 is the dash
  // behind the year, offset 19 the closing blank.
  const std::size_t stamp = file.find("after\r\n") + 7;
  EXPECT_EQ(file[stamp + 4], '-');  // "%Y-%m-%d %H:%M:%S "
  // The low byte of U+0100 is zero, so the string needs its length of 2 spelled out or it would
  // end at the blank.
  EXPECT_EQ(file.substr(stamp + 19), std::string(" \0", 2) + " over one byte\r\n\r\n");

  // A file that cannot be opened: one line in the window, no file output.
  EXPECT_EQ(log.OpenLogFile("/nonexistent-folder/UPD_LOG.TXT"), 0);
  EXPECT_NE(log.text().find("Error opening log file: /nonexistent-folder/UPD_LOG.TXT"), std::string::npos);
  EXPECT_FALSE(log.IsLogFileOpen());
  std::filesystem::remove(path);
}

}  // namespace
