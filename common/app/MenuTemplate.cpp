/*
 * Builds a menu template in memory from database rows. ReadMenuTemplate walks the rows of one menu
 * in index order, checks that each item fits and lets AddMenuItem write it at the running
 * position. Only a template with at least one item is handed out; otherwise the status tells why
 * there is none.
 */
#include "common/app/MenuTemplate.h"

#include "common/core/Station.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/CodePage.h"

namespace dao = platform::dao;

namespace {

// Stores the low byte first. The buffer must already reach past at + 1, since nothing grows here.
void PutWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t w) {
  b[at] = static_cast<std::uint8_t>(w & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(w >> 8);
}

// The fixed part is the options, the command id of a plain item and the terminating zero, two
// bytes each: a plain "File" takes 6 + 8 = 14 bytes.
std::size_t ItemLength(std::u16string_view text, bool popup) { return (popup ? 4 : 6) + 2 * text.size(); }

}  // namespace

std::size_t AddMenuItem(std::vector<std::uint8_t>& buffer, std::size_t pos, std::u16string_view text, int commandId,
                        bool popup, bool last) {
  const std::size_t length = ItemLength(text, popup);
  if (buffer.size() < pos + length) buffer.resize(pos + length, 0);
  std::uint16_t options = popup ? menutpl::kOptPopup : 0;
  if (last) options |= menutpl::kOptEnd;
  std::size_t at = pos;
  PutWord(buffer, at, options);
  at += 2;
  if (!popup) {
    PutWord(buffer, at, static_cast<std::uint16_t>(commandId & 0xFFFF));
    at += 2;
  }
  for (char16_t c : text) {
    PutWord(buffer, at, static_cast<std::uint16_t>(c));
    at += 2;
  }
  PutWord(buffer, at, 0);
  return length;
}

CMenuTemplate ReadMenuTemplate(dao::Database& db, int menuNumber, int language, const MenuTextFn& text,
                               std::string_view dbName) {
  CMenuTemplate out;
  std::vector<std::uint8_t> buffer(menutpl::kBufferSize, 0);
  std::size_t pos = 4;  // version and header size: 0, 0
  try {
    dao::RecordsetOptions options;
    options.index = "PrimaryKey";
    auto rs = db.openRecordset("MENU", dao::RecordsetType::Table, options);
    if (!rs->seek(dao::SeekOp::Equal, {dao::Value(language), dao::Value(menuNumber), dao::Value(0)})) return out;
    for (; !rs->isEOF(); rs->moveNext()) {
      // The index keeps the rows of one menu together, so the first foreign row ends the reading.
      if (rs->value("ID").asInt() != menuNumber || rs->value("LANG").asInt() != language) break;
      if (rs->value("COND").asText() == "0") continue;
      const std::u16string wide = platform::sys::utf8ToUtf16(text(static_cast<int>(rs->value("STR").asInt())));
      const bool popup = rs->value("POPUP").asBool();
      // The header's four bytes do not count towards the limit. Testing before writing keeps the
      // items within 4 + 3840 bytes, so the buffer of 4096 does not grow.
      if (pos - 4 + ItemLength(wide, popup) > menutpl::kMaxItems) {
        StationMessage("Menu size error", "", msgbox::Ok);
        out.status = CMenuTemplate::Status::SizeError;
        return out;
      }
      pos += AddMenuItem(buffer, pos, wide, static_cast<int>(rs->value("CMDID").asInt()), popup,
                         rs->value("LAST").asBool());
      ++out.items;
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, dbName, false);
    out.status = CMenuTemplate::Status::DaoError;
    return out;
  }
  if (out.items == 0) return out;
  out.status = CMenuTemplate::Status::Built;
  out.bytes = std::move(buffer);
  return out;
}
