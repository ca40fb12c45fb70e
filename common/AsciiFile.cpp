#include "common/AsciiFile.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/Path.h"

bool CAsciiFile::Open(std::string_view path, Mode mode) {
  Close();
  m_strPath = platform::sys::normalizePath(path);
  const char* how = mode == modeRead ? "rb" : (mode == modeCreate ? "wb" : "ab");
  m_pFile = std::fopen(m_strPath.c_str(), how);
  m_bFailed = false;
  return m_pFile != nullptr;
}

bool CAsciiFile::Close() {
  if (!m_pFile) return true;
  bool ok = std::fclose(m_pFile) == 0 && !m_bFailed;
  m_pFile = nullptr;
  return ok;
}

bool CAsciiFile::Write(std::string_view text) {
  if (!m_pFile) return false;
  m_buffer = platform::sys::utf8ToCp1252(text);
  if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_pFile) != m_buffer.size()) {
    m_bFailed = true;
    return false;
  }
  return true;
}

bool CAsciiFile::ReadLine(std::string& line) {
  line.clear();
  if (!m_pFile) return false;
  m_buffer.clear();
  int c = 0;
  bool any = false;
  while ((c = std::getc(m_pFile)) != EOF) {
    any = true;
    if (c == '\n') break;
    m_buffer += static_cast<char>(c);
  }
  if (!any) return false;
  if (!m_buffer.empty() && m_buffer.back() == '\r') m_buffer.pop_back();
  line = platform::sys::cp1252ToUtf8(m_buffer);
  return true;
}

bool WriteStrToFile(CAsciiFile& file, std::string_view text) { return file.Write(text); }
