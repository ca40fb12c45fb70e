#pragma once
// Menu bars kept as data: the rows of table MENU of one menu number and
// language become an in-memory menu template (a header of four zero bytes,
// then each item's 16-bit options, a plain item's 16-bit command id and its
// zero-terminated UTF-16 text), which platform::win::Menu::fromTemplate
// loads. The weighing program's frame uses menu 0, the configuration
// program's menu 1.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dao {
class Database;
}

namespace menutpl {
inline constexpr std::size_t kBufferSize = 4096;  // the template buffer, zero-filled
inline constexpr std::size_t kMaxItems = 3840;    // bytes of items it may hold
inline constexpr std::uint16_t kOptPopup = 0x10, kOptEnd = 0x80;
}  // namespace menutpl

// Writes one item at `pos` of `buffer` (grown as needed) and returns its
// length in bytes: options (MF_END when `last`, MF_POPUP when `popup`), the
// command id unless a pop-up, the text with its terminating zero.
std::size_t AddMenuItem(std::vector<std::uint8_t>& buffer, std::size_t pos, std::u16string_view text, int commandId,
                        bool popup, bool last);

struct CMenuTemplate {
  enum class Status {
    Built,      // bytes hold the template (at least one item)
    NoRows,     // no row of this language and menu, or every one left out
    SizeError,  // the items did not fit the buffer
    DaoError,   // the table could not be read (reported already)
  };
  Status status = Status::NoRows;
  std::vector<std::uint8_t> bytes;  // kBufferSize bytes when Built
  int items = 0;
};

// The text of a MENU row's STR (a general language text).
using MenuTextFn = std::function<std::string(int textId)>;

// Reads menu `menuNumber` of `language` from table MENU through its index
// "PrimaryKey" (LANG, ID, NUM), from the row (language, menu, 0) on while
// LANG and ID hold; rows whose COND is "0" are passed over. A database error
// is reported with `dbName` as its context.
CMenuTemplate ReadMenuTemplate(platform::dao::Database& db, int menuNumber, int language, const MenuTextFn& text,
                               std::string_view dbName);
