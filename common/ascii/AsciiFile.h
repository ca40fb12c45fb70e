#pragma once
// An 8-bit text file of the system (record export and import files, ASCII
// output): text is UTF-8 in memory and Windows-1252 in the file, converted
// here on every write and read. A character without a Windows-1252 form is
// written as '?'.

#include <cstdio>
#include <string>
#include <string_view>

class CAsciiFile {
 public:
  enum Mode {
    modeRead,    // an existing file, from its start
    modeCreate,  // a new or emptied file
    modeAppend,  // written after what the file holds (created when missing)
  };

  CAsciiFile() = default;
  ~CAsciiFile() { Close(); }
  CAsciiFile(const CAsciiFile&) = delete;
  CAsciiFile& operator=(const CAsciiFile&) = delete;

  // False when the file cannot be opened (the path may be written with '\').
  // `ownerOnly` makes a written file readable by its owner alone (mode
  // 0600): record export files, which carry operators and their rights.
  bool Open(std::string_view path, Mode mode, bool ownerOnly = false);
  bool IsOpen() const { return m_pFile != nullptr; }
  // False when writing what was buffered failed.
  bool Close();
  const std::string& GetPath() const { return m_strPath; }

  // Writes the text in Windows-1252 (held back up to 64 KiB); false when
  // the file refused it or an earlier write.
  bool Write(std::string_view text);
  // Writes what is held back to the file; false when that failed.
  bool Flush();
  // The next line, without its line end (LF or CR LF), as UTF-8; false at
  // the end of the file.
  bool ReadLine(std::string& line);

 private:
  std::FILE* m_pFile = nullptr;
  std::string m_strPath;
  bool Fill();

  std::string m_buffer;  // bytes written and not yet passed to the file
  std::string m_read;    // bytes read ahead of the lines taken
  std::size_t m_readPos = 0;
  bool m_bFailed = false;
};

// Writes the text's bytes (in Windows-1252) to the file; false when the
// write failed.
bool WriteStrToFile(CAsciiFile& file, std::string_view text);
