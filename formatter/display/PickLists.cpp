/*
 * Fills a dialog's Table and Field list boxes and shows the text that the selected field entry
 * would insert. SetTables stores the entries and calls FillFieldList, which turns the selected
 * entry into rows drawn from fixed lists, the settings record, the string table or a table's field
 * definitions, and ends in ShowFieldName. SetSources has to come before that for the rows that
 * depend on settings or the database. The pickstr functions work apart from the lists: they read,
 * number and store language strings through a record and a recordset bound to it.
 */
#include "formatter/display/PickLists.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/core/Station.h"
#include "common/records/FldItem.h"
#include "common/records/IdRecordset.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialog.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {

// Ignores case. The size test comes first because std::equal reads as many characters from b as a
// has; the casts keep toupper away from negative char values, which it does not accept.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Null when the dialog has no such item or the item is not a list box, so callers test the result.
win::ListBox* List(const win::Dialog& d, int id) { return dynamic_cast<win::ListBox*>(d.item(id)); }

// A whole decimal number, or nothing.
std::optional<long> WholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  // Rejects text without digits and text with anything after them: "12" gives 12, while "12a"
  // stops at the "a" and gives nothing.
  if (end == text.c_str() || *end != '\0') return std::nullopt;
  return n;
}

constexpr int kStringTable = kLangTableId;
constexpr int kMsgEditString = 9924, kHelpEditString = 9925;
constexpr int kMsgNewString = 9926, kHelpNewString = 9927;

// The STR record of the string table, built from its definitions.
std::unique_ptr<CTblData> StringRecord(platform::dao::Database* db) {
  auto rec = std::make_unique<CTblData>(db, "STR");
  rec->Init(kStringTable);
  return rec;
}

// Language, type and number together pick out a string, so the same ID in another language or type
// is not matched.
std::string StringFilter(int id) {
  return formatText("[LANG] = %d And [TYP] = %d And [ID] = %d", CurrentLanguage(), langtype::General, id);
}

}  // namespace

// Keeps only the reference and the ids; the controls are looked up at each use. The dialog must
// outlive this object.
CPickLists::CPickLists(win::Dialog& dialog, int tablesId, int fieldsId, int fieldNameId)
    : m_dialog(dialog), m_nTables(tablesId), m_nFields(fieldsId), m_nFieldName(fieldNameId) {}

// Defined here because the header only declares CTblData, and destroying m_pRecord needs the
// complete type.
CPickLists::~CPickLists() = default;

// Neither pointer is owned. A closed database is kept as null, so later code tests only m_pDb; the
// lists are not refilled here.
void CPickLists::SetSources(CTblData* settings, platform::dao::Database* db) {
  m_pSettings = settings;
  m_pDb = db && db->isOpen() ? db : nullptr;
}

const std::vector<std::pair<std::string, std::string>>& CPickLists::Operators() {
  static const std::vector<std::pair<std::string, std::string>> ops = {
      {"Add", "+"},          {"Subtract", "-"},          {"Multiply", "*"},
      {"Divide", "/"},       {"Equals", "="},            {"Less Than", "<"},
      {"Less Than or Equal", "<="}, {"Greater Than", ">"}, {"Greater Than or Equal", ">="},
      {"Not Equal", "<>"},   {"And", "&&"},              {"Or", "||"},
      {"Open parenthesis", "("}, {"Close parenthesis", ")"}};
  return ops;
}

const std::vector<std::pair<std::string, std::string>>& CPickLists::DirectiveCodes() {
  static const std::vector<std::pair<std::string, std::string>> codes = {
      {"Set Y Position", "^"}, {"Increment Y Position", "+"}, {"Dynamic condition", "?"}, {"Tab Label", "%"}};
  return codes;
}

bool CPickLists::IsDirectiveCode(const std::string& fld) {
  const auto& codes = DirectiveCodes();
  return std::any_of(codes.begin(), codes.end(), [&](const auto& c) { return c.second == fld; });
}

std::string CPickLists::DataPrompt(int table) const {
  // The prompt of the current language as the settings were read (the
  // catalog's title while a site has none).
  const auto& captions = SysSettings().dataCaptions;
  // A number outside the captions read gives an empty prompt.
  return table >= 0 && table < static_cast<int>(captions.size()) ? captions[static_cast<std::size_t>(table)]
                                                                 : std::string();
}

std::optional<PickTable> CPickLists::RecordTableEntry(int table, bool bare, const char* joiner) const {
  if (table < 0) return std::nullopt;
  // Tables 0-15 can be renamed in the settings: for table 3 the key is T3TBL, and the catalog's
  // name is used when that is empty or no settings are set.
  if (table < 16) {
    std::string name = m_pSettings ? m_pSettings->GetStr(formatText("T%dTBL", table)) : std::string();
    if (name.empty()) name = GetTableName(table);
    return PickTable{DataPrompt(table), table, name, bare};
  }
  // Table 25 has its caption joined from two prompts: prompts "A" for 2 and "B" for 1 with joiner
  // "/" show as "A/B".
  if (table == 25) return PickTable{DataPrompt(2) + joiner + DataPrompt(1), 25, "ORDMTL", bare};
  const char* title = GetTableTitle(table);
  const char* name = GetTableName(table);
  if (!title || !name || !*name) return std::nullopt;
  return PickTable{title, table, name, bare};
}

void CPickLists::SetTables(std::vector<PickTable> entries, int select, const std::string& fieldToSelect) {
  m_tables = std::move(entries);
  if (win::ListBox* tables = List(m_dialog, m_nTables)) {
    tables->resetContent();
    for (std::size_t i = 0; i < m_tables.size(); ++i) {
      const int at = tables->addString(m_tables[i].caption);
      // Each row carries its index in m_tables, which SelectedTable reads back instead of relying
      // on the row's position.
      tables->setItemData(at, i);
    }
    tables->setCurSel(select >= 0 && select < static_cast<int>(m_tables.size()) ? select : -1);
  }
  FillFieldList(fieldToSelect);
}

// The pointer leads into m_tables and is no longer valid once SetTables replaces the entries.
const PickTable* CPickLists::SelectedTable() const {
  win::ListBox* tables = List(m_dialog, m_nTables);
  const int sel = tables ? tables->curSel() : -1;
  if (sel < 0) return nullptr;
  const auto at = static_cast<std::size_t>(tables->itemData(sel));
  return at < m_tables.size() ? &m_tables[at] : nullptr;
}

int CPickLists::IndexOfCode(int code) const {
  for (std::size_t i = 0; i < m_tables.size(); ++i)
    if (m_tables[i].code == code) return static_cast<int>(i);
  return -1;
}

// Row n of the list box and m_fieldTexts[n] belong together, so both are emptied here and both
// grow only through `add`. The previous table's record is dropped too, which ends any pointer
// obtained from TableRecord.
void CPickLists::FillFieldList(const std::string& fieldToSelect) {
  win::ListBox* fields = List(m_dialog, m_nFields);
  if (!fields) return;
  fields->resetContent();
  m_fieldTexts.clear();
  m_pRecord.reset();
  const PickTable* table = SelectedTable();
  int select = -1;
  auto add = [&](const std::string& shown, std::string inserts) {
    fields->addString(shown);
    m_fieldTexts.push_back(std::move(inserts));
  };
  if (!table) {
    // nothing chosen: an empty list
  } else if (table->code == MathOperators) {
    for (const auto& [name, symbol] : Operators()) add(name, symbol);
  } else if (table->code == DisplayCodes) {
    for (const auto& [name, code] : DirectiveCodes()) {
      // The size before `add` is the index the new row is about to get.
      if (code == fieldToSelect) select = static_cast<int>(m_fieldTexts.size());
      add(name, code);
    }
  } else if (table->code == Prompts) {
    for (int n = 0; n < 16; ++n) add(DataPrompt(n), std::to_string(n));
  } else if (table->code == TranTypes) {
    // 99 is the general "press Enter" text, not a transaction type.
    add("List Tran Types", "89");
    // TYP0 to TYP8 insert 90 to 98, so TYP3 inserts "93". Without settings the captions are blank
    // but the numbers stay.
    for (int n = 0; n <= 8; ++n)
      add(m_pSettings ? m_pSettings->GetStr(formatText("TYP%d", n)) : std::string(), std::to_string(90 + n));
  } else if (table->code == Strings) {
    if (m_pDb) {
      // Compared as a number, so "007" selects string 7; text that is no whole number selects
      // nothing.
      const std::optional<long> wanted = WholeNumber(fieldToSelect);
      try {
        auto rec = StringRecord(m_pDb);
        // The recordset delivers each row into rec, where the values are read. Declared after rec,
        // it is destroyed first.
        CIdRecordset rs(*m_pDb, *rec);
        rs.SetFilter(formatText("[LANG] = %d And [TYP] = %d", CurrentLanguage(), langtype::General));
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
          const int id = rec->GetLong("ID");
          if (wanted && *wanted == id) select = static_cast<int>(m_fieldTexts.size());
          add(rec->GetStr("STR"), std::to_string(id));
        }
      } catch (const platform::dao::DaoError& e) {
        // Rows added before the error stay in the list.
        StationReportDaoError(e, "STR", false);
      }
    }
  } else if (m_pDb) {
    m_pRecord = std::make_unique<CTblData>(m_pDb, table->name.empty() ? GetTableName(table->code) : table->name);
    m_pRecord->Init(table->code);
    for (const auto& f : *m_pRecord) {
      if (SameName(f->GetName(), fieldToSelect)) select = static_cast<int>(m_fieldTexts.size());
      // A field without a caption shows its name. What it inserts is the bare name or
      // "table.field", depending on the entry.
      add(f->GetCaption().empty() ? f->GetName() : f->GetCaption(),
          table->bareNames ? f->GetName() : m_pRecord->GetTableName() + "." + f->GetName());
    }
    // Only tables fall back to their first field; the other kinds stay unselected when nothing
    // matches.
    if (select < 0 && !m_fieldTexts.empty()) select = 0;
  }
  fields->setCurSel(select);
  // Called even with no selection, which empties the Field Name box.
  ShowFieldName();
}

void CPickLists::ShowFieldName() {
  win::ListBox* fields = List(m_dialog, m_nFields);
  const int sel = fields ? fields->curSel() : -1;
  m_dialog.setItemText(m_nFieldName,
                       sel >= 0 && sel < static_cast<int>(m_fieldTexts.size()) ? m_fieldTexts[sel] : std::string());
}

std::string CPickLists::FieldNameText() const { return m_dialog.itemText(m_nFieldName); }

// ---- string numbers

namespace pickstr {

std::string NotFoundMarker(int id) { return formatText("[%d] No text", id); }

std::string StringText(platform::dao::Database* db, int id) {
  // -1 stands for no string, so it gives empty text rather than the marker.
  if (id == -1) return {};
  if (!db || !db->isOpen()) return NotFoundMarker(id);
  try {
    auto rec = StringRecord(db);
    CIdRecordset rs(*db, *rec);
    rs.SetFilter(StringFilter(id));
    rs.Open();
    if (!rs.IsEOF()) return rec->GetStr("STR");
  } catch (const platform::dao::DaoError&) {
    // shown as missing
  }
  return NotFoundMarker(id);
}

int NewStringNumber(platform::dao::Database* db) {
  int highest = -1;
  if (db && db->isOpen()) {
    try {
      auto rec = StringRecord(db);
      CIdRecordset rs(*db, *rec);
      // No filter is set, so the first row holds the highest ID of all languages and types.
      rs.SetSort("[ID] DESC");
      rs.Open();
      if (!rs.IsEOF()) highest = rec->GetLong("ID");
    } catch (const platform::dao::DaoError& e) {
      StationReportDaoError(e, "STR", false);
    }
  }
  // A highest ID of 250 gives 10000, and 10004 gives 10005. An empty table, a closed database or a
  // read error leaves -1 and so also gives 10000. The number is not reserved; it is taken only
  // when a row is stored.
  return std::max(highest + 1, kFirstNewString);
}

StoreResult StoreStringText(platform::dao::Database* db, int id, const std::string& text, win::Window* owner) {
  if (id < kFirstStoredString) return StoreResult::NotStored;
  // Declared before rs because the recordset refers to the record and must be destroyed first.
  std::unique_ptr<CTblData> rec;
  std::unique_ptr<CIdRecordset> rs;
  try {
    if (db && db->isOpen()) {
      rec = StringRecord(db);
      rs = std::make_unique<CIdRecordset>(*db, *rec);
      rs->SetFilter(StringFilter(id));
      rs->Open();
    }
  } catch (const platform::dao::DaoError&) {
    // Dropping the recordset lets the test below handle a failed open and a closed database alike.
    rs.reset();
  }
  if (!rs || !rs->IsOpen() || !rec || rec->GetFieldCount() == 0) {
    StationLangMessageOver(owner, langmsg::FailedToOpenTable, -1, msgbox::Ok | msgbox::IconExclamation,
                           {platform::sys::FormatArg(std::string("STR"))});
    return StoreResult::NoTable;
  }
  try {
    if (!rs->IsEOF()) {
      // Unchanged text returns before the question, so pressing OK without an edit asks nothing.
      if (rec->GetStr("STR") == text) return StoreResult::NotStored;
      if (StationLangMessageOver(owner, kMsgEditString, kHelpEditString, msgbox::YesNo | msgbox::IconQuestion, {}) !=
          msgbox::IdYes)
        return StoreResult::Declined;
      // Reached only after Yes, so a refusal leaves no edit pending. The text must be set between
      // Edit, which opens the change, and Update, which writes it.
      rs->Edit();
      rec->SetStr("STR", text);
      rs->Update();
      // The cached copy goes, so the next use reads the new text.
      if (CLangStrings* texts = TheLangStrings()) texts->Clear();
      return StoreResult::Stored;
    }
    if (StationLangMessageOver(owner, kMsgNewString, kHelpNewString, msgbox::YesNo | msgbox::IconQuestion, {}) !=
        msgbox::IdYes)
      return StoreResult::Declined;
    rs->AddNew();
    // LANG, TYP and ID get the values StringFilter looks for, so the next lookup finds this row.
    rec->SetLong("LANG", CurrentLanguage());
    rec->SetLong("ID", id);
    rec->SetStr("STR", text);
    rec->SetByte("TYP", langtype::General);
    rec->SetBool("LD", false);
    rs->Update();
    if (CLangStrings* texts = TheLangStrings()) texts->Clear();
    return StoreResult::Stored;
  } catch (const platform::dao::DaoError& e) {
    // An error in the lookup, edit or add ends here; the text cache is cleared only after a
    // successful Update.
    StationReportDaoError(e, "STR", false);
    return StoreResult::Failed;
  }
}

}  // namespace pickstr
