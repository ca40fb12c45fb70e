/*
 * Keeps character formats as runs of start, length and format, ordered by position. Formatting a
 * selection and replacing text each rebuild the list and finish with normalize(), which drops
 * empty runs and joins touching ones of equal format.
 */
#include "platform/win/RichEdit.h"

#include <algorithm>

#include "platform/win/Text.h"

namespace platform::win {

CharFormat RichEdit::formatAt(int charIndex) const {
  for (const Run& r : runs_)
    if (charIndex >= r.start && charIndex < r.start + r.length) return r.format;
  return CharFormat{};
}

CharFormat RichEdit::selectionFormat() const {
  auto [a, b] = sel();
  return a == b ? insertFormat_ : formatAt(a);
}

void RichEdit::setSelectionFormat(const CharFormat& f) {
  auto [a, b] = sel();
  // Also kept for text inserted later; with an empty selection this is the only effect.
  insertFormat_ = f;
  if (a == b) return;
  std::vector<Run> out;
  for (const Run& r : runs_) {
    int rs = r.start, re = r.start + r.length;
    if (re <= a || rs >= b) {
      out.push_back(r);
      continue;
    }
    // A run may be split in three: 0-10 with 3-6 selected becomes 0-3, 3-6 in the new format and
    // 6-10.
    if (rs < a) out.push_back(Run{rs, a - rs, r.format});
    out.push_back(Run{std::max(rs, a), std::min(re, b) - std::max(rs, a), f});
    if (re > b) out.push_back(Run{b, re - b, r.format});
  }
  runs_ = out;
  normalize();
  invalidate();
}

void RichEdit::append(const std::string& text) {
  int len = static_cast<int>(charCount(this->text()));
  setSel(len, len);
  replaceSel(text);
}

void RichEdit::textReplaced(int at, int removed, int inserted) {
  std::vector<Run> out;
  bool placed = false;
  auto place = [&] {
    if (!placed && inserted > 0) out.push_back(Run{at, inserted, insertFormat_});
    placed = true;
  };
  for (const Run& r : runs_) {
    int rs = r.start, re = r.start + r.length;
    if (re <= at) {
      out.push_back(r);
      continue;
    }
    if (rs < at) out.push_back(Run{rs, at - rs, r.format});
    place();
    int cutEnd = at + removed;
    if (re > cutEnd) {
      int from = std::max(rs, cutEnd);
      // What follows the cut shifts by the difference: replacing 2 characters at 4 by 3 moves the
      // rest from 6 to 7.
      out.push_back(Run{from - removed + inserted, re - from, r.format});
    }
  }
  // Covers an insertion after the last run or into an empty list.
  place();
  runs_ = out;
  normalize();
}

void RichEdit::normalize() {
  std::vector<Run> out;
  for (const Run& r : runs_) {
    if (r.length <= 0) continue;
    if (!out.empty() && out.back().format == r.format && out.back().start + out.back().length == r.start)
      out.back().length += r.length;
    else
      out.push_back(r);
  }
  runs_ = out;
}

}  // namespace platform::win
