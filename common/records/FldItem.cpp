/*
 * Holds what field items of every type share: text helpers, the process-wide date formats, the
 * masking of secrets and the creation of items by type code. The public text methods decide about
 * the mask and leave the value's own text to the derived item, so a new type supplies AsciiStored
 * and ShowText and need not mask anything itself.
 */
#include "common/records/FldItem.h"

#include "common/records/FldNumbers.h"
#include "common/records/FldRate.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/FldWeight.h"
#include "common/core/Station.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Path.h"

std::string_view FldTypeName(int type) {
  static constexpr std::string_view names[] = {"Dummy", "String", "Double", "LongInt", "Byte",
                                               "Bool",  "Time",   "Weight", "Rate",    "CmdBtn"};
  return type >= 0 && type < 10 ? names[type] : std::string_view{};
}

CDateFormats& DateFormats() {
  // One object for the whole process, handed out by reference, so a change is seen by every later
  // user.
  static CDateFormats formats;
  return formats;
}

const CDateTime& EmptyDateTime() {
  static const CDateTime empty(1970, 1, 1, 0, 0, 0);
  return empty;
}

std::string QuoteCsv(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    // Text a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string LeftAlign(std::string_view text, int width) {
  if (width <= 0) return std::string(text);
  // Width is counted in UTF-8 characters, not bytes, so a cut does not split one and accented text
  // still lines up.
  std::string out(platform::sys::utf8Prefix(text, static_cast<std::size_t>(width)));
  std::size_t length = platform::sys::utf8Length(out);
  if (length < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - length, ' ');
  return out;
}

bool IsSecretFieldName(std::string_view name) {
  return name.size() >= 5 && platform::sys::namesEqualNoCase(name.substr(0, 5), "PASSW");
}

void CFldItem::ShowValue() const {
  StationMessage(m_strName + ": " + (IsSecret() ? std::string(SECRET_MASK) : ShowText()), "", msgbox::Ok);
}

void CFldItem::AsciiValue(std::string& text) const {
  if (!IsSecret()) {
    AsciiStored(text);
    return;
  }
  std::string value;
  AsciiStored(value);
  if (value.empty()) return;
  // A hashed secret is appended just as AsciiStored wrote it, quotes included if it adds them.
  if (std::string_view(value).find(kSecretHashTag) != std::string_view::npos) {
    text += value;
    return;
  }
  // One mask for each column keeps the line in step with its header: two columns give
  // "*******","*******".
  for (int column = 0; column < GetColumnCount(); ++column) {
    if (column > 0) text += ',';
    text += QuoteCsv(SECRET_MASK);
  }
}

void CFldItem::AsciiName(std::string& text) const { text += QuoteCsv(m_strName); }

void CFldItem::AppendEntry(std::string& text, std::string_view value) const {
  text += " {";
  text += m_strName;
  text += ':';
  text += IsSecret() ? SECRET_MASK : value;
  text += '}';
}

void CFldItem::AppendChange(std::string& text, std::string_view oldValue, std::string_view newValue) const {
  if (IsSecret()) {
    // The entry has no '=' part, so it tells that the secret changed but neither value.
    AppendEntry(text, {});
    return;
  }
  text += " {";
  text += m_strName;
  text += ':';
  text += oldValue;
  text += '=';
  text += newValue;
  text += '}';
}

std::unique_ptr<CFldItem> CreateFldItem(int type, std::string_view name) {
  switch (type) {
    case FLD_STRING: return std::make_unique<CFldString>(name);
    case FLD_DOUBLE: return std::make_unique<CFldDouble>(name);
    case FLD_LONGINT: return std::make_unique<CFldLongInt>(name);
    case FLD_BYTE: return std::make_unique<CFldByte>(name);
    case FLD_BOOL: return std::make_unique<CFldBool>(name);
    case FLD_TIME: return std::make_unique<CFldTime>(name);
    case FLD_WEIGHT: return std::make_unique<CFldWeight>(name);
    case FLD_RATE: return std::make_unique<CFldRate>(name);
    // Codes without an item give null, which the caller must check.
    default: return nullptr;
  }
}
