#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The workstation's configuration record, as HXConfig reads and writes it and
// as its callers pass it across the library border. The record is built in
// two character widths: ConfigRecord holds its texts as 8-bit Windows-1252
// bytes (the 8-bit library, HXConfig), ConfigRecordW as UTF-16 code units
// (the wide library, HXConfigu). Both have the same fields in the same order
// and no padding, and lie in the record file exactly as in memory.
//
// Texts are code units of the build's width, not UTF-8: callers convert with
// platform/sys/CodePage.h (cp1252ToUtf8 / utf16ToUtf8 and back).

static_assert(std::endian::native == std::endian::little,
              "the record file holds little-endian numbers as they lie in memory");

// A text field of N characters of the build: a NUL-terminated text of at
// most N-1 characters. It is stored as plain bytes so that the field needs no
// alignment; get() stops at the field's end even when no NUL is there.
template <class Ch, std::size_t N>
struct ConfigText {
  using String = std::basic_string<Ch>;
  using View = std::basic_string_view<Ch>;
  static constexpr std::size_t kChars = N;

  Ch at(std::size_t i) const {
    Ch c;
    std::memcpy(&c, raw + i * sizeof(Ch), sizeof(Ch));
    return c;
  }
  void put(std::size_t i, Ch c) { std::memcpy(raw + i * sizeof(Ch), &c, sizeof(Ch)); }

  // The text up to its NUL, or all N characters when the field has none.
  String get() const {
    String s;
    for (std::size_t i = 0; i < N; ++i) {
      const Ch c = at(i);
      if (c == Ch{}) break;
      s.push_back(c);
    }
    return s;
  }
  bool empty() const { return at(0) == Ch{}; }

  // Stores text cut to N-1 characters (a UTF-16 pair is not split) and fills
  // the rest of the field with NULs. A NUL inside text ends it.
  void set(View text) {
    const std::size_t limit = text.size() < N - 1 ? text.size() : N - 1;
    std::size_t n = 0;
    while (n < limit && text[n] != Ch{}) ++n;
    if constexpr (sizeof(Ch) == 2) {
      // Cut off inside the text, after the first half of a pair: drop the half.
      if (n > 0 && n == limit && limit < text.size() && isHighSurrogate(text[n - 1])) --n;
    }
    std::memset(raw, 0, sizeof raw);
    for (std::size_t i = 0; i < n; ++i) put(i, text[i]);
  }

  // Makes sure the field ends with a NUL within its size (the text is cut at
  // N-1 characters when it had no NUL); a text that fits is left as it is.
  void terminate() {
    for (std::size_t i = 0; i < N; ++i) {
      if (at(i) == Ch{}) return;
    }
    set(get());
  }

  static bool isHighSurrogate(Ch c) { return c >= 0xD800 && c <= 0xDBFF; }

  unsigned char raw[N * sizeof(Ch)];  // the field as stored
};

// Colour items, the index into colours (values are 0x00BBGGRR).
inline constexpr int kColourItems = 30;

// The database types of the record's dbType. With kDbTypePostgres the
// database is on a PostgreSQL server: dbPath holds the keywords of its
// locator ("host=...;port=...;dbname=...;user=..."[;sslmode=...][;sslrootcert=...]),
// dbFile is not used and dbPassword is the server role's password.
inline constexpr std::uint8_t kDbTypeAccess97 = 0, kDbTypeAccess2000 = 1, kDbTypePostgres = 2;

// The version tag that opens the record file, in both builds (no terminator).
inline constexpr char kConfigVersionTag[5] = {'1', '.', '0', '0', '8'};

template <class Ch>
struct [[gnu::packed]] BasicConfigRecord {
  ConfigText<Ch, 30> dbFile;             // file name of the station database
  ConfigText<Ch, 370> dbPath;            // its folder; empty: the data folder (dbType 2: the server's keywords)
  ConfigText<Ch, 289> dbPassword;        // database password, also guards the properties dialogs
  ConfigText<Ch, 16> autoLoginOperator;  // "*": the user's login name
  ConfigText<Ch, 255> reportsPath;       // empty: the data folder's Reports, else the data folder
  std::uint8_t reserved1[5];             // kept as read
  ConfigText<Ch, 233> connectString;     // ODBC connect string, kept and edited only
  std::int32_t autoSelectNumberFields;   // 1: a number field's text is selected on focus
  ConfigText<Ch, 21> savedText;          // operator kept by the last login
  std::uint8_t dbType;                   // kDbTypeAccess97, kDbTypeAccess2000 or kDbTypePostgres
  std::uint32_t colours[kColourItems];   // 0x00BBGGRR by colour item
  std::uint8_t workstation;
  std::uint8_t preferredScale;
  std::int32_t windowPlacement[5];  // left, top, width, height, show command
  std::uint8_t reportVersion;       // report engine 8, 9 or 10
  std::uint8_t languageNumber;      // 0-15; larger values are ignored
  ConfigText<Ch, 50> themeName;     // colour theme
  std::uint8_t mediaPlayer;         // 1 enabled
  std::uint8_t captureMask;         // bit i: capture device i+1 in use
  std::uint8_t reserved2[76];       // kept as read

  // Calls f on every text field (for cutting and terminating them all).
  template <class F>
  void forEachText(F&& f) {
    f(dbFile), f(dbPath), f(dbPassword), f(autoLoginOperator), f(reportsPath);
    f(connectString), f(savedText), f(themeName);
  }
};

using ConfigRecord = BasicConfigRecord<char>;       // 8-bit build
using ConfigRecordW = BasicConfigRecord<char16_t>;  // wide build

// Every offset, in the 8-bit record and in the wide one: the record file and
// every caller rely on them.
#define HALVIK_CONFIG_AT(field, narrow, wide)                \
  static_assert(offsetof(ConfigRecord, field) == (narrow)); \
  static_assert(offsetof(ConfigRecordW, field) == (wide))
HALVIK_CONFIG_AT(dbFile, 0, 0);
HALVIK_CONFIG_AT(dbPath, 30, 60);
HALVIK_CONFIG_AT(dbPassword, 400, 800);
HALVIK_CONFIG_AT(autoLoginOperator, 689, 1378);
HALVIK_CONFIG_AT(reportsPath, 705, 1410);
HALVIK_CONFIG_AT(reserved1, 960, 1920);
HALVIK_CONFIG_AT(connectString, 965, 1925);
HALVIK_CONFIG_AT(autoSelectNumberFields, 1198, 2391);
HALVIK_CONFIG_AT(savedText, 1202, 2395);
HALVIK_CONFIG_AT(dbType, 1223, 2437);
HALVIK_CONFIG_AT(colours, 1224, 2438);
HALVIK_CONFIG_AT(workstation, 1344, 2558);
HALVIK_CONFIG_AT(preferredScale, 1345, 2559);
HALVIK_CONFIG_AT(windowPlacement, 1346, 2560);
HALVIK_CONFIG_AT(reportVersion, 1366, 2580);
HALVIK_CONFIG_AT(languageNumber, 1367, 2581);
HALVIK_CONFIG_AT(themeName, 1368, 2582);
HALVIK_CONFIG_AT(mediaPlayer, 1418, 2682);
HALVIK_CONFIG_AT(captureMask, 1419, 2683);
HALVIK_CONFIG_AT(reserved2, 1420, 2684);
#undef HALVIK_CONFIG_AT
static_assert(sizeof(ConfigRecord) == 1496 && sizeof(ConfigRecordW) == 2760);

// The record file: the tag, then the record; nothing follows.
template <class Ch>
inline constexpr std::size_t kConfigFileSize = sizeof(kConfigVersionTag) + sizeof(BasicConfigRecord<Ch>);
static_assert(kConfigFileSize<char> == 1501 && kConfigFileSize<char16_t> == 2765);
