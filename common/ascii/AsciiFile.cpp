/*
 * Keeps two buffers around one C file: Write converts text into the write buffer, which Flush
 * passes on, and ReadLine takes lines from the read buffer, which Fill tops up. A failed write
 * sets a flag that makes later Write and Flush calls fail until Open clears it. The result of
 * Close matters after writing, since text held back may not fail before then.
 */
#include "common/ascii/AsciiFile.h"

#include "platform/sys/AtomicFile.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Path.h"

namespace {

constexpr std::size_t kReadBlock = 65536;
constexpr std::size_t kWriteBlock = 65536;

}  // namespace

bool CAsciiFile::Open(std::string_view path, Mode mode, bool ownerOnly) {
  Close();
  m_buffer.clear();
  m_read.clear();
  m_readPos = 0;
  m_strPath = platform::sys::normalizePath(path);
  const char* how = mode == modeRead ? "rb" : (mode == modeCreate ? "wb" : "ab");
  if (ownerOnly && mode != modeRead)
    m_pFile = platform::sys::openOwnerOnlyFile(m_strPath, mode == modeAppend);
  else
    m_pFile = std::fopen(m_strPath.c_str(), how);
  m_bFailed = false;
  return m_pFile != nullptr;
}

bool CAsciiFile::Close() {
  if (!m_pFile) return true;
  bool ok = Flush();
  // fclose stands first in the condition so that the file is closed even when the flush failed.
  ok = std::fclose(m_pFile) == 0 && ok && !m_bFailed;
  m_pFile = nullptr;
  return ok;
}

bool CAsciiFile::Write(std::string_view text) {
  if (!m_pFile || m_bFailed) return false;
  platform::sys::appendUtf8AsCp1252(m_buffer, text);
  return m_buffer.size() < kWriteBlock || Flush();
}

bool CAsciiFile::Flush() {
  if (!m_pFile) return false;
  if (m_bFailed) return false;
  if (!m_buffer.empty() && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_pFile) != m_buffer.size())
    m_bFailed = true;
  m_buffer.clear();
  if (std::fflush(m_pFile) != 0) m_bFailed = true;
  return !m_bFailed;
}

bool CAsciiFile::Fill() {
  m_read.erase(0, m_readPos);
  m_readPos = 0;
  std::size_t have = m_read.size();
  m_read.resize(have + kReadBlock);
  std::size_t got = std::fread(m_read.data() + have, 1, kReadBlock, m_pFile);
  m_read.resize(have + got);
  return got > 0;
}

bool CAsciiFile::ReadLine(std::string& line) {
  line.clear();
  if (!m_pFile) return false;
  std::size_t end = std::string::npos;
  std::size_t from = m_readPos;
  while ((end = m_read.find('\n', from)) == std::string::npos) {
    // Fill moves the unread bytes to the front, so the search resumes after them: with 65536 bytes
    // held and 65530 taken, 6 are unread and from becomes 6.
    from = m_read.size() - m_readPos;
    if (!Fill()) break;
  }
  // A last line without a line end still counts; the end is reported when no unread byte is left.
  if (end == std::string::npos && m_readPos >= m_read.size()) return false;
  std::size_t stop = end == std::string::npos ? m_read.size() : end;
  std::string_view bytes(m_read.data() + m_readPos, stop - m_readPos);
  m_readPos = end == std::string::npos ? m_read.size() : end + 1;
  if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
  platform::sys::appendCp1252AsUtf8(line, bytes);
  return true;
}

bool WriteStrToFile(CAsciiFile& file, std::string_view text) { return file.Write(text); }
