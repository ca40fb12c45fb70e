#pragma once
// CLogCtrl: the update program's activity log. Every operation of the program
// reports through AddLine: the line is appended to a read-only rich edit that
// fills the main window and, while the log file is open, to UPD_LOG.TXT in
// the data folder (one byte a character: the low byte of its UTF-16 code;
// lines end with CR LF; closing adds one more CR LF, so each run ends with an
// empty line). The window keeps the latest lines, up to 16 KiB of text (a
// rich edit's own limit is 32,767 characters); the file keeps all.
#include <fstream>
#include <string>
#include <string_view>

#include "platform/win/RichEdit.h"

class CLogCtrl : public platform::win::RichEdit {
 public:
  static constexpr int kId = 321;
  static constexpr platform::win::Color kRed = 255;
  static constexpr platform::win::Color kDarkGreen = 32768;
  static constexpr std::size_t kWindowBytes = 16 * 1024;

  CLogCtrl();
  ~CLogCtrl() override;

  bool Create(platform::win::Window* parent, const platform::win::Rect& rect);

  // Appends "<time> <text>" (timeStamp) or "<text>", then CR LF; a coloured
  // line is drawn in `colour` and leaves later lines in the colour before it.
  void AddLine(std::string_view text, bool timeStamp = false, bool coloured = false,
               platform::win::Color colour = 0);

  // Opens the file for appending (created when missing). On failure writes
  // "Error opening log file: <path>" and returns 0.
  int OpenLogFile(const std::string& path);
  // Ends the file with CR LF and closes it; 1 in every case.
  int CloseLogFile();
  bool IsLogFileOpen() const { return m_bFileOpen; }

  // The bytes of a line as the file takes them.
  static std::string FileBytes(std::string_view utf8);

 private:
  platform::win::LResult OnGetDlgCode(platform::win::Message& m);
  // Past kWindowBytes, the oldest whole lines go, down to half of it.
  void DropOldestLines();

  std::ofstream m_file;
  bool m_bFileOpen = false;
};
