/*
 * Cuts incoming bytes into pieces with small state machines that take one byte at a time and keep
 * their state between feed() calls, so a read may end in the middle of a marker or a text. The
 * splitter and the printer share matchHeld(): both collect bytes in pending_ until these equal a
 * marker or can no longer become one. The displays need no such lookahead, since their control
 * codes are single bytes. The displays and the printer add finished results to vectors, which
 * forget() clears.
 */
#include "tools/devsim/Receivers.h"

#include <algorithm>

namespace devsim {

namespace {

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Byte-wise marker matching shared by the splitter and the printer: `held`
// holds bytes that begin one of the markers; returns the index of the marker
// that `held` now equals, -1 while it may still become one, or -2 when its
// first byte can go on as ordinary text (the caller takes it and asks again).
int matchHeld(const std::string& held, const std::vector<const std::string*>& markers) {
  bool prefix = false;
  for (size_t i = 0; i < markers.size(); ++i) {
    const std::string& m = *markers[i];
    // An empty marker never matches but keeps its index; the printer relies on this to switch a
    // marker off.
    if (m.empty()) continue;
    if (held == m) return static_cast<int>(i);
    // With the marker ESC @, a held ESC gives -1, while ESC A fails here and gives -2.
    if (m.size() > held.size() && m.compare(0, held.size(), held) == 0) prefix = true;
  }
  return prefix ? -1 : -2;
}

}  // namespace

// ---------------------------------------------------------------- requests

RequestSplitter::RequestSplitter(std::vector<std::string> requests) : requests_(std::move(requests)) {}

void RequestSplitter::feed(std::string_view bytes, const std::function<void(std::string_view)>& onText,
                           const std::function<void(size_t)>& onRequest) {
  std::vector<const std::string*> markers;
  for (const std::string& r : requests_) markers.push_back(&r);
  std::string text;
  for (char c : bytes) {
    pending_ += c;
    // Giving up the first byte may leave bytes that begin a marker anew, hence the loop: for the
    // marker AAB, held AAA yields one A as text and goes on holding AA.
    while (!pending_.empty()) {
      int m = matchHeld(pending_, markers);
      if (m == -1) break;
      if (m >= 0) {
        if (!text.empty()) onText(text);
        text.clear();
        pending_.clear();
        onRequest(static_cast<size_t>(m));
        break;
      }
      text += pending_[0];
      pending_.erase(0, 1);
    }
  }
  if (!text.empty()) onText(text);
}

// ---------------------------------------------------------------- terminal display

TerminalDisplay::TerminalDisplay(int lines, int width)
    : lines_(std::max(lines, 1)), width_(std::max(width, 1)),
      cells_(static_cast<size_t>(lines_), std::string(static_cast<size_t>(width_), ' ')) {}

void TerminalDisplay::feed(std::string_view bytes) {
  for (char ch : bytes) {
    // Unsigned, so that bytes from 0x80 up pass the 0x20 test below and are shown.
    auto c = static_cast<unsigned char>(ch);
    if (!inText_) {
      if (c == '|') inText_ = true;
      else other_ += ch;
      continue;
    }
    if (c == 0x7F) {
      inText_ = false;
      screens_.push_back(screenText());
    } else if (c == 0x01) {
      row_ = col_ = 0;
    } else if (c == 0x16) {
      ++row_;
      col_ = 0;
    } else if (c == '\r') {
      col_ = 0;
    } else if (c >= 0x20 && c != '|') {
      // The wrap waits for the next character: after 20 characters on a line of 20, col_ is 20 and
      // row_ unchanged, so a following 0x16 moves down one line, not two.
      if (col_ >= width_) {
        ++row_;
        col_ = 0;
      }
      if (row_ < lines_) cells_[static_cast<size_t>(row_)][static_cast<size_t>(col_++)] = ch;
    }
    // A '|' inside a text starts nothing new; other controls are ignored.
  }
}

std::vector<std::string> TerminalDisplay::lines() const { return cells_; }

std::string TerminalDisplay::screenText() const {
  std::string text;
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (i) text += '\n';
    text += trimRight(cells_[i]);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void TerminalDisplay::forget() {
  screens_.clear();
  other_.clear();
}

// ---------------------------------------------------------------- scoreboard

void ScoreboardDisplay::feed(std::string_view bytes) {
  for (char c : bytes) {
    if (!inText_) {
      if (c == '\x02') {
        inText_ = true;
        blank_ = false;
        text_.clear();
      } else {
        other_ += c;
      }
    } else if (c == '\r') {
      inText_ = false;
      // A form feed anywhere in the text wins over the characters collected around it.
      current_ = blank_ ? std::string() : text_;
      shown_.push_back(current_);
    } else if (c == '\x0c') {
      blank_ = true;
    } else {
      text_ += c;
    }
  }
}

// current_ stays, as the board still shows it.
void ScoreboardDisplay::forget() {
  shown_.clear();
  other_.clear();
}

// ---------------------------------------------------------------- printer

Printer::Printer(std::string start, std::string stop, bool printAll)
    : start_(std::move(start)), stop_(std::move(stop)), all_(printAll) {}

std::string Printer::feed(std::string_view bytes) {
  std::string outside;
  for (char c : bytes) {
    pending_ += c;
    while (!pending_.empty()) {
      // A start is looked for outside a job, a stop inside one; a printer of
      // its own line is in a job as soon as it prints anything.
      const std::string none;
      // Index 0 must stay the start and index 1 the stop, as the tests below go by position;
      // `none` fills the place of the one not looked for.
      std::vector<const std::string*> markers = {(!inJob_ || all_) ? &start_ : &none,
                                                 (inJob_ || all_) ? &stop_ : &none};
      int m = matchHeld(pending_, markers);
      if (m == -1) break;
      if (m == 0) {
        inJob_ = true;
        pending_.clear();
        break;
      }
      if (m == 1) {
        if (inJob_) endJob();
        pending_.clear();
        break;
      }
      // Copied before the erase, because print() gets a view of this byte.
      char first = pending_[0];
      pending_.erase(0, 1);
      if (all_) inJob_ = true;
      if (inJob_) print(std::string_view(&first, 1));
      else outside += first;
    }
  }
  return outside;
}

void Printer::print(std::string_view text) {
  job_ += text;
  for (char c : text) {
    if (c == '\r') {
      lines_.push_back(line_);
      line_.clear();
      afterCr_ = true;
      continue;
    }
    if (c == '\n') {
      // The LF of a CR LF pair must not end a second, empty line: "A\r\nB\n" gives "A" and "B".
      if (!afterCr_) lines_.push_back(line_), line_.clear();
    } else {
      line_ += c;
    }
    afterCr_ = false;
  }
}

void Printer::endJob() {
  // A last line without a line end still counts as printed.
  if (!line_.empty()) lines_.push_back(line_);
  line_.clear();
  afterCr_ = false;
  jobs_.push_back(job_);
  job_.clear();
  inJob_ = false;
}

// A job or line still under way is kept and completes normally later.
void Printer::forget() {
  jobs_.clear();
  lines_.clear();
}

}  // namespace devsim
