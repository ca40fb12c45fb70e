// A long run's activity log: the window keeps the latest lines only (each
// line once cost a pass over the whole text, so a day of site traffic
// slowed the program to a crawl), the file keeps every line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

#include "platform/win/Loop.h"
#include "platform/win/Text.h"
#include "update/LogCtrl.h"

namespace {

namespace win = platform::win;

TEST(LogCtrlTest, TheWindowKeepsTheLatestLinesAndTheFileAll) {
  win::Loop loop;
  win::Window frame;
  ASSERT_TRUE(frame.create("Frame", "Frame", win::WS_OVERLAPPED, win::Rect{0, 0, 400, 300}, nullptr));
  CLogCtrl log;
  ASSERT_TRUE(log.Create(&frame, frame.clientRect()));
  const std::string path = (std::filesystem::temp_directory_path() / "halvik-updlog-bound.txt").string();
  std::filesystem::remove(path);
  ASSERT_EQ(log.OpenLogFile(path), 1);
  const int lines = 5000;
  for (int i = 0; i < lines; ++i) {
    const bool red = i == lines - 2;
    log.AddLine("line " + std::to_string(i) + " \xE2\x82\xAC " + std::string(60, 'x'), false, red, CLogCtrl::kRed);
  }
  log.CloseLogFile();
  const std::string& shown = log.text();
  EXPECT_LE(shown.size(), CLogCtrl::kWindowBytes + 100);
  EXPECT_GE(shown.size(), CLogCtrl::kWindowBytes / 2);
  EXPECT_TRUE(shown.starts_with("line ")) << shown.substr(0, 40);  // whole lines go
  EXPECT_EQ(shown.find("line 0 "), std::string::npos);
  EXPECT_NE(shown.find("line " + std::to_string(lines - 1) + " "), std::string::npos);
  // The colours stay with their lines.
  const std::string redLine = "line " + std::to_string(lines - 2) + " ";
  auto at = [&](const std::string& line) { return static_cast<int>(win::charCount(shown.substr(0, shown.find(line)))); };
  EXPECT_EQ(log.formatAt(at(redLine)).color, CLogCtrl::kRed);
  EXPECT_TRUE(log.formatAt(at("line " + std::to_string(lines - 1) + " ")).autoColor);

  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), lines + 1);
  EXPECT_TRUE(file.starts_with("line 0 "));
  std::filesystem::remove(path);
}

}  // namespace
