/*
 * Writes each log line to the window and, while a file is open, to that file as well. AddLine does
 * both: it first trims the window's text, then appends at its end, then writes and flushes the
 * bytes. m_bFileOpen decides about the file part, so lines may be added before opening and after
 * closing.
 */
#include "update/LogCtrl.h"

#include "common/values/DateTime.h"
#include "platform/sys/CodePage.h"
#include "platform/win/Text.h"

namespace win = platform::win;

CLogCtrl::CLogCtrl() {
  win::MessageMap<CLogCtrl>(this).on(win::WM_GETDLGCODE, &CLogCtrl::OnGetDlgCode);
}

CLogCtrl::~CLogCtrl() {
  CloseLogFile();
  destroy();
}

bool CLogCtrl::Create(win::Window* parent, const win::Rect& rect) {
  return create(parent, kId, rect,
                win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER | win::WS_VSCROLL | win::WS_HSCROLL |
                    win::ES_MULTILINE | win::ES_READONLY | win::ES_AUTOVSCROLL | win::ES_AUTOHSCROLL);
}

void CLogCtrl::DropOldestLines() {
  // Every line costs the control a pass over all its text: past the bound
  // the oldest lines leave the window (the file keeps them).
  const std::string& all = text();
  if (all.size() <= kWindowBytes) return;
  // Starts half the bound before the end: with 16500 bytes the search begins at 8308 and the cut
  // falls after the next line end, so no line is left in part.
  const std::size_t from = all.find("\r\n", all.size() - kWindowBytes / 2);
  if (from == std::string::npos) return;
  // The selection counts characters while the search gave bytes, and in UTF-8 the two differ.
  const int cut = static_cast<int>(platform::win::charCount(all.substr(0, from + 2)));
  setSel(0, cut);
  replaceSel("");
}

win::LResult CLogCtrl::OnGetDlgCode(win::Message&) { return win::DLGC_WANTARROWS | win::DLGC_WANTCHARS; }

std::string CLogCtrl::FileBytes(std::string_view utf8) {
  std::string out;
  // "é" (U+00E9) becomes the byte E9; characters above U+00FF lose their high byte.
  for (char16_t unit : platform::sys::utf8ToUtf16(utf8)) out.push_back(static_cast<char>(unit & 0xFF));
  return out;
}

void CLogCtrl::AddLine(std::string_view text, bool timeStamp, bool coloured, win::Color colour) {
  std::string line;
  if (timeStamp) line = CDateTime::GetCurrentTime().Format("%Y-%m-%d %H:%M:%S") + " ";
  line.append(text);
  line += "\r\n";

  DropOldestLines();
  // Taken after the trimming, which moves the end of the text.
  const int end = static_cast<int>(platform::win::charCount(this->text()));
  setSel(end, end);
  win::CharFormat saved;
  if (coloured) {
    saved = selectionFormat();
    win::CharFormat format = saved;
    format.autoColor = false;
    format.color = colour;
    setSelectionFormat(format);
  }
  replaceSel(line);
  // Restored after the insertion, or the next line would take this colour too.
  if (coloured) setSelectionFormat(saved);

  if (m_bFileOpen) {
    const std::string bytes = FileBytes(line);
    m_file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    m_file.flush();
  }
}

int CLogCtrl::OpenLogFile(const std::string& path) {
  // Binary mode keeps the CR LF of each line as it is.
  m_file.open(path, std::ios::binary | std::ios::app);
  if (!m_file.is_open()) {
    // Clears the failure state, so a later open can be tried on the same stream. The message below
    // reaches the window only, as m_bFileOpen is still false.
    m_file.clear();
    AddLine("Error opening log file: " + path, true);
    return 0;
  }
  m_bFileOpen = true;
  return 1;
}

int CLogCtrl::CloseLogFile() {
  if (m_bFileOpen) {
    m_file.write("\r\n", 2);
    m_bFileOpen = false;
    m_file.close();
  }
  return 1;
}
