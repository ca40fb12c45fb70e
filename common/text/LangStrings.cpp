/*
 * Finds language texts by id and type and expands the references inside them. A request goes from
 * LangString to the installed CLangStrings, or to a built-in fallback object, and then through
 * Text, RawText and Resolve, with Resolve calling Text again for each reference. Raw texts come
 * from live settings, the cache, the language table or the built-in texts. The cache holds
 * unexpanded texts of the current language only, so a language change has to go through
 * SetLanguage to refresh it.
 */
#include "common/text/LangStrings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/station/ConfigBinding.h"
#include "common/records/IdRecordset.h"
#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/values/TextToNumber.h"
#include "common/values/WtValue.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"

using platform::sys::formatText;

namespace {

CLangStrings* g_pStrings = nullptr;

bool CacheableType(int type) { return type >= 0 && type < langtype::Count; }

std::function<void(int, int)>& MissedTextHandler() {
  static std::function<void(int, int)> handler;
  return handler;
}

}  // namespace

void SetMissedTextHandler(std::function<void(int id, int type)> handler) { MissedTextHandler() = std::move(handler); }

int CurrentLanguage() { return StationConfig().nLanguage; }

void SetCurrentLanguage(int language) {
  if (language >= 0 && language < kMaxLanguages) StationConfig().nLanguage = language;
}

// Starts after the current language and wraps round. The last step lands on current itself, and
// with no bit set current comes back unchanged.
int NextOfferedLanguage(int current, std::uint16_t offered) {
  for (int step = 1; step <= kMaxLanguages; ++step) {
    int language = (current + step) % kMaxLanguages;
    if (offered & (1u << language)) return language;
  }
  return current;
}

const std::string* CLangCache::Find(int id) const {
  auto it = m_texts.find(id);
  return it == m_texts.end() ? nullptr : &it->second;
}

CLangStrings::CLangStrings() : m_pLive(&SettingsLiveTexts()), m_builtIn(BuiltInLangText) {}

CLangStrings::~CLangStrings() {
  // The installed pointer is not owning, so a dying object withdraws itself, but only if another
  // has not been installed since.
  if (g_pStrings == this) g_pStrings = nullptr;
}

bool CLangStrings::IsLiveId(int id) {
  return (id >= 0 && id <= 15) || (id >= 30 && id <= 33) || id == 36 || id == 37 || (id >= 71 && id <= 80) ||
         (id >= 88 && id <= 98);
}

bool CLangStrings::DatabaseOpen() const { return m_pDatabase && m_pDatabase->isOpen(); }

void CLangStrings::Load(platform::dao::Database* pDatabase) {
  // The recordset was built on the record, so it is dropped first.
  m_pRecordset.reset();
  m_pRecord.reset();
  m_pDatabase = pDatabase;
  if (!DatabaseOpen()) return;
  m_pRecord = std::make_unique<CTblData>(m_pDatabase, GetTableName(kLangTableId));
  m_pRecord->Init(kLangTableId);
  m_pRecordset = std::make_unique<CIdRecordset>(*m_pDatabase, *m_pRecord);
  Preload();
}

void CLangStrings::Clear() {
  for (CLangCache& cache : m_caches) cache.Clear();
}

// The language is set before Preload because its filter reads it. An out-of-range number leaves
// the language as it was, and the cache is simply refilled.
void CLangStrings::SetLanguage(int language) {
  SetCurrentLanguage(language);
  Clear();
  Preload();
}

// Caches only the rows marked LD; other texts enter the cache when LookUp first finds them.
void CLangStrings::Preload() {
  if (!DatabaseOpen() || !m_pRecordset || !m_pRecord->FindField("STR")) return;
  try {
    m_pRecordset->SetFilter(formatText("[LD] = TRUE And [LANG] = %d", CurrentLanguage()));
    m_pRecordset->Open();
    for (; !m_pRecordset->IsEOF(); m_pRecordset->MoveNext()) {
      int type = m_pRecord->GetByte("TYP");
      if (CacheableType(type)) m_caches[type].Insert(m_pRecord->GetLong("ID"), m_pRecord->GetStr("STR"));
    }
    m_pRecordset->Close();
  } catch (const platform::dao::DaoError&) {
    // A table that cannot be read leaves its texts to the lookups, which
    // then report them missing.
    m_pRecordset->Close();
  }
}

// Expects an id that IsLiveId accepted, since the branches test only upper bounds. Ids 71 to 80
// read settings U1PR to U10PR, and 90 to 98 read TYP0 to TYP8. Ids 88 and 89 build lists with a
// bar before each entry, as in "|a|b".
std::string CLangStrings::LiveText(int id) const {
  if (id <= 37) {
    if (m_pLive) return m_pLive->TableCaption(id);
    const char* title = GetTableTitle(id);
    return title ? title : "";
  }
  if (id <= 80) return m_pLive ? m_pLive->SettingText(formatText("U%dPR", id - 70)) : std::string{};
  std::string out;
  if (id == 88) {
    for (int unit = 0; unit < WT_UNIT_COUNT; ++unit) (out += '|') += WtUnitText(unit);
  } else if (id == 89) {
    for (int type = 0; m_pLive && type < 8; ++type) {
      std::string name = m_pLive->TranTypeName(type);
      // The first unnamed type ends the list, so names after a gap are not shown.
      if (name.empty()) break;
      (out += '|') += name;
    }
  } else if (m_pLive) {
    out = m_pLive->SettingText(formatText("TYP%d", id - 90));
  }
  return out;
}

// Only found texts are cached; a missing one is searched for and reported again on each request.
// The placeholder names id and type, so "[500][1] String Not Found" means message-box text 500.
std::string CLangStrings::LookUp(int id, int type) const {
  if (m_pRecordset && m_pRecord->FindField("STR")) {
    try {
      m_pRecordset->SetFilter(
          formatText("[LANG] = %d And [TYP] = %d And [ID] = %d", CurrentLanguage(), type, id));
      m_pRecordset->Open();
      bool found = !m_pRecordset->IsEOF();
      // Copied before Close, while the record still stands on the row.
      std::string raw = found ? m_pRecord->GetStr("STR") : std::string{};
      m_pRecordset->Close();
      if (found) {
        if (CacheableType(type)) m_caches[type].Insert(id, raw);
        return raw;
      }
    } catch (const platform::dao::DaoError&) {
      // Reported as a missing text: showing the error would need texts too.
      m_pRecordset->Close();
    }
  }
  if (MissedTextHandler()) MissedTextHandler()(id, type);
  return formatText("[%d][%d] String Not Found", id, type);
}

// Returns false for live texts, which tells Text to insert them as they are: a backslash typed
// into a caption is not taken for a reference.
bool CLangStrings::RawText(int id, int type, std::string& raw) const {
  if (type == langtype::General && IsLiveId(id)) {
    raw = LiveText(id);
    return false;
  }
  if (CacheableType(type)) {
    if (const std::string* cached = m_caches[type].Find(id)) {
      raw = *cached;
      return true;
    }
  }
  if (DatabaseOpen())
    raw = LookUp(id, type);
  else
    raw = m_builtIn ? std::string(m_builtIn(id)) : std::string{};
  return true;
}

// Leaves references unexpanded and skips the live check, so a live id gives its stored text here.
void CLangStrings::GetRawString(int id, std::string& out, int type) const {
  out.clear();
  if (id == -1) return;
  if (CacheableType(type)) {
    if (const std::string* cached = m_caches[type].Find(id)) {
      out = *cached;
      return;
    }
  }
  if (DatabaseOpen())
    out = LookUp(id, type);
  else if (m_builtIn)
    out = m_builtIn(id);
}

// The highest id over all languages and types, or -1 for no open database, an empty table or a
// read error.
int CLangStrings::GetHighestId() const {
  if (!DatabaseOpen()) return -1;
  const std::string table = GetTableName(kLangTableId);
  try {
    const platform::dao::Value top = m_pDatabase->maxValue(table, "ID");
    return top.isNull() ? -1 : static_cast<int>(top.asInt());
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, table, false);
    return -1;
  }
}

// When the text does not fit, text[room] is the first byte to be dropped; if it continues a
// character, the cut moves back. With one byte of room, a two-byte character is left out whole.
// Setting ex.cut then stops every Resolve loop up the call chain.
bool CLangStrings::Append(std::string& out, std::string_view text, Expansion& ex) {
  if (out.size() + text.size() <= kMaxTextBytes) {
    out += text;
    return true;
  }
  // Cut on a character boundary: never half of a UTF-8 sequence.
  std::size_t room = kMaxTextBytes - std::min(out.size(), kMaxTextBytes);
  while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80) --room;
  out.append(text.substr(0, room));
  ex.cut = true;
  return false;
}

void CLangStrings::Text(int id, int type, std::string& out, Expansion& ex) const {
  if (id == -1) return;
  std::string raw;
  if (!RawText(id, type, raw)) {
    Append(out, raw, ex);
    return;
  }
  // Only general ids can be referred to, so a text of another type is pushed as -1. Message text
  // 200 may therefore refer to general text 200, while general text 200 referring to itself is
  // caught as a loop.
  ex.resolving.push_back(type == langtype::General ? id : -1);
  Resolve(raw, out, ex);
  ex.resolving.pop_back();
}

void CLangStrings::Resolve(std::string_view raw, std::string& out, Expansion& ex) const {
  std::size_t i = 0;
  while (i < raw.size() && !ex.cut) {
    char c = raw[i];
    if (c != '\\') {
      // The run up to the next backslash goes over whole.
      std::size_t next = raw.find('\\', i);
      if (next == std::string_view::npos) next = raw.size();
      Append(out, raw.substr(i, next - i), ex);
      i = next;
      continue;
    }
    if (i + 1 == raw.size()) break;  // a backslash at the end gives nothing
    char next = raw[i + 1];
    // Tested before the search for a closing backslash, so a reference can never be empty or begin
    // with r or n.
    if (next == 'r' || next == 'n' || next == '\\') {
      Append(out, next == 'r' ? "\r" : next == 'n' ? "\n" : "\\", ex);
      i += 2;
      continue;
    }
    std::size_t close = raw.find('\\', i + 1);
    if (close == std::string_view::npos) {
      i += 2;  // dropped with the character after it
      continue;
    }
    int ref = TextToLong(raw.substr(i + 1, close - i - 1));
    // resolving holds the general ids being resolved (-1 for the text of
    // another type at the bottom): a reference to one of them, or one too
    // deep, is kept as written.
    bool loops = ref != -1 && std::find(ex.resolving.begin(), ex.resolving.end(), ref) != ex.resolving.end();
    if (loops || static_cast<int>(ex.resolving.size()) > kMaxRefDepth) {
      Append(out, raw.substr(i, close - i + 1), ex);
    } else if (ex.refsFollowed >= kMaxRefsFollowed) {
      // Depth alone does not bound the work, since a few texts that each refer to the next many
      // times multiply at every level. This count covers the whole expansion.
      ex.cut = true;
      break;
    } else {
      ++ex.refsFollowed;
      Text(ref, langtype::General, out, ex);
    }
    i = close + 1;
  }
}

void CLangStrings::ReportCut(int id, int type) const {
  // One report per object, so a long text fetched repeatedly does not fill the system log.
  if (m_bCutReported) return;
  m_bCutReported = true;
  std::string text = formatText("%d %d", id, type);
  if (ISysLogWriter* log = StationGlobals().pSysLog) {
    log->Write(kEventTextCut, false, text);
  } else {
    std::fprintf(stderr, "language text cut at its expansion limit: %s\n", text.c_str());
  }
}

void CLangStrings::GetString(int id, std::string& out, int type) const {
  out.clear();
  Expansion ex;
  Text(id, type, out, ex);
  if (ex.cut) ReportCut(id, type);
}

std::string CLangStrings::GetString(int id, int type) const {
  std::string out;
  GetString(id, out, type);
  return out;
}

std::string CLangStrings::LanguageText(long id) const {
  // Clamped before the cast: where long has 64 bits, 4294967297 would otherwise narrow to 1 and
  // fetch an unrelated text.
  return GetString(static_cast<int>(std::clamp<long>(id, INT32_MIN, INT32_MAX)), langtype::General);
}

CLangStrings* TheLangStrings() { return g_pStrings; }

// Ownership stays with the caller. Null returns LangString to the built-in texts.
void InstallLangStrings(CLangStrings* pStrings) { g_pStrings = pStrings; }

std::string LangString(int id, int type) {
  if (CLangStrings* strings = TheLangStrings()) return strings->GetString(id, type);
  static const CLangStrings builtIn;  // no database: the built-in texts, resolved
  return builtIn.GetString(id, type);
}
