/*
 * Reads, writes and formats date-time fields, with the empty date-time as the sign for no value.
 * Parse serves both the stored and the new value, and output methods test for the empty value
 * before they format.
 */
#include "common/records/FldTime.h"

#include <cstdio>

CFldTime::CFldTime(std::string_view name) : CFldValueItem(name) {
  m_stored = EmptyDateTime();
  m_stored.SetStatus(CDateTime::null);
  m_new = m_stored;
}

void CFldTime::Dump(std::string& text) const {
  const CDateTime& value = GetCurrent();
  if (value == EmptyDateTime() || !value.IsValid()) return;
  AppendEntry(text, value.Format());
}

void CFldTime::AssignNewFrom(const CFldItem& other) {
  SetNew(other.GetType() == FLD_TIME ? static_cast<const CFldTime&>(other).GetCurrent() : EmptyDateTime());
}

void CFldTime::AssignStoredFrom(const CFldItem& other) {
  m_stored = other.GetType() == FLD_TIME ? static_cast<const CFldTime&>(other).GetStored() : EmptyDateTime();
}

void CFldTime::AsciiStored(std::string& text) const {
  if (m_stored == EmptyDateTime()) return;
  m_stored.AppendFormat(text);
}

CDateTime CFldTime::Parse(std::string_view text) {
  if (text.empty()) return EmptyDateTime();
  CDateTime value;
  // The result is not tested here; a failed parse travels on in the value's own status.
  value.ParseDateTime(text);
  return value;
}

void CFldTime::Format(std::string& out, int width, int /*decimals*/, unsigned flags) const {
  // Returns before the alignment at the end, so an empty date-time gives no blanks even with a
  // width.
  if (m_stored == EmptyDateTime()) {
    out.clear();
    return;
  }
  const CDateFormats& formats = DateFormats();
  if (flags & fmtflag::DateCode) {
    out.clear();
    // An invalid date has no usable month for the letter table, so its code stays empty.
    if (m_stored.IsValid()) {
      // Month letters leave out 'I', so September is 'J': 5 September 2024 gives "4J05", from the
      // year's last digit, the month letter and the day.
      static constexpr char letters[] = "ABCDEFGHJKLM";
      char code[16];
      std::snprintf(code, sizeof code, "%1d%c%02d", m_stored.GetYear() % 10, letters[m_stored.GetMonth() - 1],
                    m_stored.GetDay());
      out = code;
    }
  } else if (flags & fmtflag::QuoteComma) {
    out = m_stored.Format("%m%d%y");
  } else if (flags & fmtflag::TimeFmt) {
    out = m_stored.Format(formats.strTime);
  } else if (flags & fmtflag::ZeroFill) {
    out = m_stored.Format(formats.strDate);
  } else if (flags & fmtflag::ShortDate) {
    out = m_stored.Format(formats.strShortDate);
  } else {
    out = m_stored.Format(formats.strDate) + " " + m_stored.Format(formats.strTime);
  }
  if (width != 0) out = LeftAlign(out, width);
}
