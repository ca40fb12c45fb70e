#pragma once
// The language texts of the station: every caption, message and help line is
// a row of table STR, found by language, text type and id. CLangStrings finds
// a text, caches it per type and resolves its escapes and references; a few
// general ids read live table captions and settings instead of the table.
//
// Escapes of a stored text, resolved each time a text is handed out:
//   \r  carriage return      \n  line feed      \\  one backslash
//   \id\  the general (type 0) text of that id, itself resolved; the id is
//         read as a decimal number from its start (leading blanks and a sign
//         allowed, 0 when it does not begin with a number)
//   a backslash with no closing backslash after it is dropped together with
//   the character that follows it.
// A reference that would resolve a text inside its own resolution (a text
// naming itself, directly or through others), or that nests deeper than
// kMaxRefDepth, stays in the text as it was written.
//
// One lookup has a budget: at most kMaxRefsFollowed references followed and
// kMaxTextBytes bytes of text. A text that fans out (references naming
// several texts that each name several more) stops at the budget with the
// text as far as it got, and the first such stop is written to the system
// log (event kEventTextCut, "id type"), or to standard error without a log
// writer; later stops are not reported again.
//
// Texts are never C format strings: callers that fill placeholders do it with
// platform::sys::formatText.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/TextSource.h"

namespace platform::dao {
class Database;
}
class CTblData;
class CIdRecordset;

// Text types: the columns TYP of table STR.
namespace langtype {
inline constexpr int General = 0;
inline constexpr int MsgBox = 1;
inline constexpr int HelpLine = 2;  // also the status bar texts
inline constexpr int SysLog = 3;
inline constexpr int Count = 4;
}  // namespace langtype

inline constexpr int kLangTableId = 76;  // STR in the catalog
inline constexpr int kMaxLanguages = 16;

// The current language (0-15, 0 English) of the process.
int CurrentLanguage();
void SetCurrentLanguage(int language);

// The language after `current` among those whose bit is set in `offered`
// (bit n: language n), wrapping round; `current` when no other is offered.
int NextOfferedLanguage(int current, std::uint16_t offered);

// Where the live general texts come from: the table captions and the
// settings record of the station, in the current language.
class ILangLiveTexts {
 public:
  virtual ~ILangLiveTexts() = default;
  // The caption of catalog table 0-15, 30-33, 36 or 37.
  virtual std::string TableCaption(int tableId) const = 0;
  // The name of transaction type 0-7 as the captions were read; empty past
  // the last one.
  virtual std::string TranTypeName(int type) const = 0;
  // The String value of a settings key (empty when there is none).
  virtual std::string SettingText(std::string_view key) const = 0;
};

// The live texts of this station: the captions and names that
// ReadTableCaptions read and the settings record (common/station/SysSettings.h).
// CLangStrings uses them unless it is given others.
const ILangLiveTexts& SettingsLiveTexts();

// One text cache: texts by id, the first text inserted for an id kept.
class CLangCache {
 public:
  void Insert(int id, std::string text) { m_texts.try_emplace(id, std::move(text)); }
  const std::string* Find(int id) const;
  void Clear() { m_texts.clear(); }
  int GetCount() const { return static_cast<int>(m_texts.size()); }

 private:
  std::map<int, std::string> m_texts;
};

// The system log event of a text cut at the expansion budget.
inline constexpr int kEventTextCut = 10004;

class CLangStrings : public ExprTextSource {
 public:
  static constexpr int kMaxRefDepth = 8;
  static constexpr int kMaxRefsFollowed = 256;
  static constexpr std::size_t kMaxTextBytes = 32768;

  CLangStrings();
  ~CLangStrings() override;
  CLangStrings(const CLangStrings&) = delete;
  CLangStrings& operator=(const CLangStrings&) = delete;

  // Binds the object to the station database and reads the rows marked LD
  // of the current language into the caches of their types. Rows of other
  // languages are left to their own switch (see SetLanguage).
  void Load(platform::dao::Database* pDatabase);
  // Empties the four caches; texts are read again on first use.
  void Clear();
  // The language switch: makes `language` current, empties the caches and
  // reads that language's preloaded rows.
  void SetLanguage(int language);

  // The text of `id` and `type` in the current language, resolved. Id -1
  // gives an empty text; a text missing from the table reads
  // "[%d][%d] String Not Found" (id, type); without an open database the
  // program's built-in text of the id (empty when it has none).
  void GetString(int id, std::string& out, int type) const;
  std::string GetString(int id, int type = langtype::General) const;

  // The stored text of `id` and `type` in the current language as it was
  // written, escapes and references left in: the cache of the type first,
  // then the row (which goes into the cache). Id -1 gives an empty text
  // without a lookup; a missing row gives "[%d][%d] String Not Found",
  // not cached; without an open database the built-in text of the id.
  void GetRawString(int id, std::string& out, int type) const;
  // The highest text number of the whole table (every language and type),
  // read in one query; -1 when it has no rows, the database is not open, or
  // the read failed (then reported with the table's name).
  int GetHighestId() const;

  // ExprTextSource: the general text of a \id\ reference in a formula.
  std::string LanguageText(long id) const override;

  // The live texts (table captions, settings); without a source the
  // captions are the catalog titles and the settings texts empty.
  void SetLiveTexts(const ILangLiveTexts* pLive) { m_pLive = pLive; }
  // The program's built-in texts, used while no database is open (by
  // default BuiltInLangText of the station globals).
  void SetBuiltInTexts(std::function<std::string_view(int)> texts) { m_builtIn = std::move(texts); }

  const CLangCache& Cache(int type) const { return m_caches[static_cast<std::size_t>(type)]; }
  platform::dao::Database* GetDatabase() const { return m_pDatabase; }
  bool IsDatabaseOpen() const { return DatabaseOpen(); }

  // Whether `id` is one of the general ids answered live.
  static bool IsLiveId(int id);

 private:
  bool DatabaseOpen() const;
  void Preload();
  // The stored (unresolved) text; false for a live text, which `raw` then
  // holds ready.
  bool RawText(int id, int type, std::string& raw) const;
  std::string LiveText(int id) const;
  std::string LookUp(int id, int type) const;
  // The state of one lookup's expansion.
  struct Expansion {
    std::vector<int> resolving;  // general ids being resolved (-1: a text of another type)
    int refsFollowed = 0;
    bool cut = false;            // the budget ran out
  };
  void Resolve(std::string_view raw, std::string& out, Expansion& ex) const;
  void Text(int id, int type, std::string& out, Expansion& ex) const;
  // Appends to `out` within the size budget; false (and ex.cut) when it ran out.
  static bool Append(std::string& out, std::string_view text, Expansion& ex);
  void ReportCut(int id, int type) const;

  platform::dao::Database* m_pDatabase = nullptr;
  std::unique_ptr<CTblData> m_pRecord;
  std::unique_ptr<CIdRecordset> m_pRecordset;
  // Filled as texts are used: a cache, so lookups through a const object
  // may fill it.
  mutable CLangCache m_caches[langtype::Count];
  const ILangLiveTexts* m_pLive = nullptr;
  std::function<std::string_view(int)> m_builtIn;
  mutable bool m_bCutReported = false;
};

// The program's text object: made at start and installed, removed at exit.
// Without one, texts are the built-in texts of the station globals.
CLangStrings* TheLangStrings();
void InstallLangStrings(CLangStrings* pStrings);

// Told of every lookup of a text the table lacks (the "String Not Found"
// reads), with its id and type; an empty function stops it. Tests over the
// default database fail on it.
void SetMissedTextHandler(std::function<void(int id, int type)> handler);

// A text through the installed object (or the built-in text).
std::string LangString(int id, int type = langtype::General);
