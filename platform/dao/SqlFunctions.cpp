// Compiled twice: into the dao layer, which links SQLite, and into the shell
// extension (HALVIK_SQLITE_EXTENSION), where every SQLite call goes through
// the routine table the loading program hands over.
#ifdef HALVIK_SQLITE_EXTENSION
#include <sqlite3ext.h>
// Declares the routine table as extern; another source of the extension has to define it with
// SQLITE_EXTENSION_INIT1.
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#include <string_view>

#include "platform/dao/SqlFunctions.h"
#include "platform/dao/jet/JetSql.h"

namespace platform::dao {
namespace {

// Decodes one UTF-8 code point at s[i] (advancing i); invalid bytes stand for themselves.
char32_t nextCodePoint(const unsigned char* s, int n, int& i) {
  unsigned char c = s[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte gives the length; a stray continuation byte such as 0x80 gets 1, and so does
  // 0xF8 or above.
  int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (len == 1 || i + len > n) {
    ++i;
    // A lone 0xE9 becomes 0xDCE9, in the surrogate range, so it does not compare equal to a
    // properly encoded é.
    return 0xDC00 + c;
  }
  char32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) {
      ++i;
      return 0xDC00 + c;
    }
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  i += len;
  return cp;
}

char32_t foldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // 0xC9 (É) becomes 0xE9; 0xD7 is the multiplication sign and has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Indexes on JETNOCASE columns are stored in this order, so a change here makes existing ones
// wrong until they are rebuilt. When one text is the start of the other, the shorter sorts first:
// "Ab" before "abc".
int jetNoCase(void*, int n1, const void* p1, int n2, const void* p2) {
  auto a = static_cast<const unsigned char*>(p1);
  auto b = static_cast<const unsigned char*>(p2);
  int i = 0, j = 0;
  while (i < n1 && j < n2) {
    // Shortcut for two ASCII bytes; its folding must agree with foldCase.
    if (a[i] < 0x80 && b[j] < 0x80) {
      int ca = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
      int cb = b[j] >= 'A' && b[j] <= 'Z' ? b[j] + 32 : b[j];
      if (ca != cb) return ca < cb ? -1 : 1;
      ++i;
      ++j;
      continue;
    }
    char32_t ca = foldCase(nextCodePoint(a, n1, i));
    char32_t cb = foldCase(nextCodePoint(b, n2, j));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < n1) return 1;
  if (j < n2) return -1;
  return 0;
}

void jetLikeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The text is fetched before its byte count, because fetching may convert the value and change
  // its length.
  auto pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  int pn = sqlite3_value_bytes(argv[0]);
  auto value = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  int vn = sqlite3_value_bytes(argv[1]);
  bool m = jet::likeMatch(std::string_view(pattern ? pattern : "", std::size_t(pn)),
                          std::string_view(value ? value : "", std::size_t(vn)));
  sqlite3_result_int(ctx, m ? -1 : 0);
}

}  // namespace

int registerSqlFunctions(sqlite3* db) {
  int rc = sqlite3_create_collation(db, "JETNOCASE", SQLITE_UTF8, nullptr, jetNoCase);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_function(db, "jet_like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, jetLikeFunction,
                                 nullptr, nullptr);
}

}  // namespace platform::dao
