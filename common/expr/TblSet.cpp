/*
 * Translates field references to item numbers and back, evaluates compiled formulas over those
 * items, and fills tables from the database by key. ParseFormula has CompileFormula call
 * ItemNumber for the references; EvalFormula gets a cached token list from Program and turns
 * numbers into fields through GetItem. Numbers count through the form's fields and then the tables
 * in order, so both must be in place before a formula is compiled and keep their order and fields
 * while its postfix text is in use. LookupRecord builds the keys that LoadMatching turns into a
 * filter.
 */
#include "common/expr/TblSet.h"

#include <charconv>
#include <cstdlib>

#include "common/expr/ExprScanner.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/FldWeight.h"
#include "common/records/IdRecordset.h"
#include "common/text/LangStrings.h"
#include "common/values/NumText.h"
#include "common/records/SqlQuote.h"
#include "common/core/Station.h"
#include "common/station/SysSettings.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "platform/win/Window.h"
#include "common/expr/TypedOps.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The non-negative integer at the start of text (saturating at limit), and
// the number of digits read.
std::size_t ReadCount(std::string_view text, long long limit, long long& value) {
  value = 0;
  std::size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping inside the loop keeps the next multiplication from overflowing, while the remaining
    // digits are still counted: "123456" with limit 99999 gives 99999 and 6.
    if (value > limit) value = limit;
  }
  return i;
}

// A String temporary of a number "%*.*f".
std::unique_ptr<CFldItem> FixedText(double value, int modifier) {
  // The last digit of the modifier is the number of decimals, the rest the least width: 3.14159
  // with 102 becomes "3.14" led by six blanks. A longer text is not cut.
  std::string text = FormatFixed(value, modifier % 10);
  const std::size_t width = static_cast<std::size_t>(modifier / 10);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return MakeTempString(std::move(text));
}

// "<name> [<text>]" of an operand, " [NULL]" for a missing one.
std::string OperandText(const CFormulaResult& r) {
  if (!r) return " [NULL]";
  // A secret field shows its mask, as this text ends up in error messages.
  return r->GetName() + " [" + (r->IsSecret() ? std::string(SECRET_MASK) : r->GetText()) + "]";
}

// The result: the top of the stack, or none after a report.
CFormulaResult Finish(std::vector<CFormulaResult>& stack, CFormulaErrors* errors) {
  if (stack.empty()) {
    ReportFormulaMessage(" Formula Error - Result not on stack ", errors);
    return {};
  }
  return std::move(stack.back());
}

}  // namespace

CTblSet::CTblSet(platform::dao::Database* pDatabase, std::string_view name, ITblSetForm* pForm,
                 platform::win::Window* pOwner)
    : m_pDatabase(pDatabase),
      m_strName(name),
      m_pForm(pForm),
      m_owner(pOwner ? pOwner->handle() : platform::win::Handle{}) {}

platform::win::Window* CTblSet::GetOwner() const { return platform::win::Window::fromHandle(m_owner); }

CTblSet::~CTblSet() = default;

// Only the pointer is kept, so the table must outlive its use here. Appending leaves the numbers
// of earlier tables unchanged; a later primary replaces the earlier one.
void CTblSet::AddTable(CTblData* table, bool primary) {
  m_tables.push_back(table);
  if (primary) m_pPrimary = table;
}

CTblData* CTblSet::GetTable(std::string_view name) const {
  for (CTblData* table : m_tables)
    if (table->GetTableName() == name) return table;
  return nullptr;
}

// The returned pointer stays valid as more sets are added, because the vector moves only the
// owning pointers.
CTblSet* CTblSet::AppendSet(std::unique_ptr<CTblSet> set) {
  m_further.push_back(std::move(set));
  return m_further.back().get();
}

CTblSet* CTblSet::FurtherSet(int number) const {
  if (number < 1 || number > static_cast<int>(m_further.size())) return nullptr;
  return m_further[number - 1].get();
}

int CTblSet::FormFieldCount() const { return m_pForm ? m_pForm->FieldCount() : 0; }

// A plain reference to a table gives the form's field count, plus the fields of the tables before
// it, plus the position. With 10 form fields and a first table of 20, field 3 of the second table
// is 33. A further reference packs set, catalog id and position: set 2, id 30, field 5 gives 2 *
// kFurtherBase + 300005.
int CTblSet::ItemNumber(std::string_view name) const {
  std::string_view rest = name;
  long long set = 0;
  bool further = false;
  if (name.size() > 1 && name[0] == '\'') {
    const std::size_t digits = ReadCount(name.substr(1), 1000000, set);
    // Something must follow the digits. "'12" is therefore searched as an ordinary name, while
    // "'TRAN1.X" has set 0 and is refused below.
    if (digits + 1 < name.size()) {
      further = true;
      rest = name.substr(1 + digits);
    }
  }
  const std::size_t dot = rest.find('.');
  const std::string_view table = dot == std::string_view::npos ? std::string_view(m_strName) : rest.substr(0, dot);
  const std::string_view field = dot == std::string_view::npos ? rest : rest.substr(dot + 1);

  if (further) {
    // s * 1000000 must stay an int, and j below 10000.
    if (set < 1 || set > 2000) return -1;
    const std::string tableName(table);
    const int catalogId = FindTableByName(tableName.c_str());
    // The position comes from this set's own table, so a formula can be compiled before any
    // further set exists.
    const CTblData* own = GetTable(table);
    if (catalogId < 0 || !own) return -1;
    const int j = own->FieldIndex(field);
    if (j < 0 || j >= 10000) return -1;
    return static_cast<int>(set) * kFurtherBase + catalogId * 10000 + j;
  }

  int offset = FormFieldCount();
  if (m_pForm && table == m_strName) {
    const int number = m_pForm->FieldNumber(field);
    // For the set's own table name the form's field wins; a name the form lacks is still searched
    // in the tables.
    if (number >= 0) return number;
  }
  for (const CTblData* t : m_tables) {
    if (t->GetTableName() == table) {
      const int j = t->FieldIndex(field);
      return j < 0 ? -1 : offset + j;
    }
    offset += t->GetFieldCount();
  }
  return -1;
}

// Undoes ItemNumber by subtracting the counts again: with 10 form fields and a first table of 20,
// number 33 becomes 23 and then field 3 of the second table.
CFldItem* CTblSet::GetItem(int number) const {
  if (number < 0) return nullptr;
  if (number < kFurtherBase) {
    const int fields = FormFieldCount();
    if (number < fields) return m_pForm->FieldItem(number);
    number -= fields;
    for (const CTblData* t : m_tables) {
      if (number < t->GetFieldCount()) return t->FieldAt(number);
      number -= t->GetFieldCount();
    }
    return nullptr;
  }
  const CTblSet* further = FurtherSet(number / kFurtherBase);
  if (!further) return nullptr;
  const int catalogId = (number % kFurtherBase) / 10000;
  const int j = number % 10000;
  for (const CTblData* t : further->m_tables) {
    if (FindTableByName(t->GetTableName().c_str()) == catalogId) return t->FieldAt(j);
  }
  return nullptr;
}

std::string CTblSet::ParseFormula(std::string_view text, CFormulaErrors* errors) const {
  const ExprTextSource* texts = m_pTexts ? m_pTexts : TheLangStrings();
  return CompileFormula(text, *this, errors, texts);
}

// Finds the control by the item's name alone, so a table field named like a form field has that
// control read too.
void CTblSet::ReadControlOf(const CFldItem& item) {
  if (!m_pForm) return;
  const int index = m_pForm->FieldNumber(item.GetName());
  if (index >= 0) m_pForm->ReadControl(index);
}

// "_<n>~<m>": a temporary derived from the item by its type.
CFormulaResult CTblSet::Modified(CFldItem& item, int m) const {
  switch (item.GetType()) {
    case FLD_BYTE:
    case FLD_LONGINT: {
      const auto bits = static_cast<std::uint32_t>(item.AsLong());
      // The range test comes first because shifting a 32-bit value by 32 or more is undefined. For
      // 6 (binary 110), ~1 gives true and ~0 false.
      return CFormulaResult(MakeTempBool(m < 32 && ((bits >> m) & 1u) != 0));
    }
    case FLD_STRING:
      return CFormulaResult(MakeTempString(m > 0 ? LeftAlign(item.GetText(), m) : std::string()));
    case FLD_DOUBLE: return CFormulaResult(FixedText(item.AsDouble(), m));
    case FLD_WEIGHT: {
      const CWtValue& weight = static_cast<const CFldWeight&>(item).GetValue();
      return CFormulaResult(FixedText(weight.GetAs(WTU_POUND), m));
    }
    case FLD_TIME: {
      const CDateTime& t = static_cast<const CFldTime&>(item).GetCurrent();
      // Above 100 the rest is a span to add: ~107 adds 7. From 10 to 100 no part matches below and
      // the result is 0.
      if (m > 100) return CFormulaResult(MakeTempTime(t + CDateTimeSpan(static_cast<double>(m - 100))));
      std::int32_t part = 0;
      switch (m) {
        case 0: part = t.GetYear(); break;
        case 1: part = t.GetMonth(); break;
        case 2: part = t.GetDay(); break;
        case 3: part = t.GetHour(); break;
        case 4: part = t.GetMinute(); break;
        case 5: part = t.GetSecond(); break;
        case 6: part = t.GetDayOfWeek(); break;
        // The following month: June gives 7, and December wraps to 1 because 12 % 12 is 0.
        case 7: part = t.IsValid() ? t.GetMonth() % 12 + 1 : -1; break;
        case 8: part = t.IsValid() ? t.GetYear() % 100 : -1; break;
        case 9: part = t.IsValid() ? DaysInMonth(t.GetYear(), t.GetMonth()) : -1; break;
        default: break;
      }
      return CFormulaResult(MakeTempLong(part));
    }
    default: return {};
  }
}

// A reference into a further set that is not there: a blank of the field's
// type when further set 1 has the same table and field.
CFormulaResult CTblSet::BlankOfFurther(int number) const {
  // Replaces the set number by 1: a reference to a field in set 4 takes its type from the same
  // field in set 1. Without set 1 there is no model and so no blank.
  const CFldItem* model = GetItem(number % kFurtherBase + kFurtherBase);
  if (!model) return {};
  switch (model->GetType()) {
    case FLD_DOUBLE: return CFormulaResult(MakeTempDouble(0.0));
    case FLD_LONGINT: return CFormulaResult(MakeTempLong(0));
    case FLD_BYTE: return CFormulaResult(MakeTempByte(0));
    default: return CFormulaResult(MakeTempString({}));
  }
}

// Splits a postfix text once and keeps the tokens under that text. They hold item numbers, not
// field pointers, so each run looks up the current fields. Shared ownership lets a running
// evaluation keep its list when a nested one clears the cache.
std::shared_ptr<const std::vector<CTblSet::PostfixToken>> CTblSet::Program(std::string_view postfix) {
  const auto found = m_programs.find(postfix);
  if (found != m_programs.end()) return found->second;
  // Formulas come from layouts and scripts, a bounded set; a caller that
  // builds texts of its own cannot make this grow without end.
  if (m_programs.size() >= kProgramLimit) m_programs.clear();
  auto program = std::make_shared<std::vector<PostfixToken>>();
  CExprScanner scanner{std::string(postfix)};
  for (std::string token; !(token = scanner.NextPostfixToken()).empty();) {
    PostfixToken t;
    const char c = token[0];
    if (c == '_') {
      long long number = 0;
      const std::string_view digits = std::string_view(token).substr(1);
      t.kind = ReadCount(digits, 2147483647LL, number) == 0 ? PostfixToken::None : PostfixToken::Item;
      t.number = static_cast<int>(number);
      const std::size_t tilde = token.find('~');
      if (tilde != std::string::npos) {
        long long m = 0;
        ReadCount(std::string_view(token).substr(tilde + 1), 99999, m);
        t.modifier = static_cast<int>(m);
      }
    } else if (c == '"') {
      t.kind = PostfixToken::Text;
      t.text = token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string();
    } else if (IsDigit(c)) {
      t.kind = PostfixToken::Number;
      t.value = std::strtod(token.c_str(), nullptr);
    } else {
      t.kind = PostfixToken::Operator;
      t.op = c;
    }
    program->push_back(std::move(t));
  }
  m_programs.emplace(std::string(postfix), program);
  return program;
}

// Runs the tokens left to right on a stack. For "_3 2 * " item 3 and then 2 are pushed; the
// operator takes both off and pushes its result.
CFormulaResult CTblSet::EvalFormula(std::string_view postfix, bool readControls, CFormulaErrors* errors) {
  if (postfix.empty()) return {};
  std::vector<CFormulaResult> stack;
  stack.reserve(16);
  // Held for the evaluation: reading a control may evaluate other formulas.
  const std::shared_ptr<const std::vector<PostfixToken>> program = Program(postfix);
  for (const PostfixToken& t : *program) {
    switch (t.kind) {
      case PostfixToken::None: break;
      case PostfixToken::Item: {
        CFldItem* item = GetItem(t.number);
        if (!item) {
          // A missing item pushes nothing unless a blank can stand in, so a later operator may
          // come up one operand short and report it.
          if (t.number >= kFurtherBase && t.modifier < 0) {
            if (CFormulaResult blank = BlankOfFurther(t.number)) stack.push_back(std::move(blank));
          }
          break;
        }
        if (readControls) ReadControlOf(*item);
        if (t.modifier < 0) {
          stack.emplace_back(item);
        } else if (CFormulaResult derived = Modified(*item, t.modifier)) {
          stack.push_back(std::move(derived));
        }
        break;
      }
      case PostfixToken::Text: stack.emplace_back(MakeTempString(t.text)); break;
      case PostfixToken::Number: stack.emplace_back(MakeTempDouble(t.value)); break;
      case PostfixToken::Operator: {
        CFormulaResult right, left;
        if (!stack.empty()) {
          // The right operand was pushed last and comes off first: "7 2 - " has 7 on the left.
          right = std::move(stack.back());
          stack.pop_back();
        }
        if (!stack.empty()) {
          left = std::move(stack.back());
          stack.pop_back();
        }
        if (!left || !right) {
          ReportFormulaMessage(" Formula Error Fld1 " + OperandText(left) + " Operator [" + std::string(1, t.op) +
                                   "] Fld2 " + OperandText(right),
                               errors);
          // An operand is missing only when the stack has run dry, so Finish adds its own report
          // and returns none.
          return Finish(stack, errors);
        }
        if (auto result = EvalOperator(*left, t.op, *right, errors)) stack.emplace_back(std::move(result));
        break;
      }
    }
  }
  return Finish(stack, errors);
}

bool CTblSet::EvalCondText(std::string_view text) {
  const CFormulaResult result = EvalFormula(ParseFormula(text), true);
  return result && result->IsNonZero();
}

std::string CTblSet::PrimaryText(std::string_view field) const {
  if (!m_pPrimary) return {};
  const CFldItem* item = m_pPrimary->FindField(field);
  return item ? item->GetText() : std::string();
}

// Returns 1 with the row in table, 0 when no row matches and -1 after an error it has reported
// itself.
int CTblSet::LoadMatching(CTblData& table, std::string_view source,
                          const std::vector<std::pair<std::string, std::string>>& keys) const {
  if (!m_pDatabase || !m_pDatabase->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return -1;
  }
  std::string filter;
  for (const auto& [field, value] : keys) {
    if (!filter.empty()) filter += " And ";
    // Yields for example [ACTID] = 'A1' And [ID] = 'T7'; SqlQuote is applied because the value
    // stands between single quotes.
    filter += "[" + field + "] = '" + SqlQuote(value) + "'";
  }
  const auto exact = [&] {
    for (const auto& [field, value] : keys)
      if (table.GetStr(field) != value) return false;
    return true;
  };
  try {
    // The filter compares texts regardless of case: the first row (in key
    // order) that matches exactly wins, else the first row.
    for (int pass = 0; pass < 2; ++pass) {
      CIdRecordset rs(*m_pDatabase, table);
      rs.SetFilter(filter);
      rs.Open(source);
      if (!rs.IsOpen()) {
        StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {std::string(source)});
        return -1;
      }
      if (rs.IsEOF()) return 0;
      // The first pass has read past the last row without an exact match, so the query is opened
      // again to bring back the first row.
      if (pass == 1) return 1;
      for (; !rs.IsEOF(); rs.MoveNext())
        if (exact()) return 1;
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, table.GetTableName(), false);
    return -1;
  }
  return 0;
}

// Returns 1 when the table holds the row of the key, or was cleared for an empty key, else 0. The
// flag value 2 asks for a message when nothing is found.
int CTblSet::LookupRecord(std::string_view tableName, std::string_view key, unsigned flags) {
  // Rows for TRL2 and TRL3 come from TRL, yet land in the table of the requested name.
  const std::string_view source = tableName == "TRL2" || tableName == "TRL3" ? std::string_view("TRL") : tableName;
  CTblData* table = GetTable(tableName);
  if (!table) {
    StationMessage("Table " + std::string(tableName) + " Not Found", "", msgbox::Ok);
    return 0;
  }
  if (key.empty()) {
    table->ClearAll(1);
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> keys;
  const std::string sourceName(source);
  const int ownerTable = SysSettings().byAcctVehTable;  // vehicles per account (3) or owner (5)
  if (FindTableByName(sourceName.c_str()) == 0 && (ownerTable == 3 || ownerTable == 5)) {
    const char* keyField = ownerTable == 3 ? "ACTID" : "OWNID";
    // Without the key field in the primary table the vehicle is looked up by
    // its ID alone.
    if (m_pPrimary && m_pPrimary->FindField(keyField)) keys.emplace_back(keyField, PrimaryText(keyField));
  }
  keys.emplace_back("ID", std::string(key));
  // A row read and then refused must not stay in the table: a caller that
  // goes on after the 0 would take its values for another key's.
  const std::vector<std::unique_ptr<CFldItem>> before = table->SnapshotFields();
  const int read = LoadMatching(*table, source, keys);
  // LoadMatching may settle for a row that differs in case. Key "ab12" with only "AB12" stored
  // reads a row, which is refused here.
  const bool found = read == 1 && table->GetStr("ID") == key;
  if (!found) table->RestoreFields(before);
  // The error has been reported already, so no not-found message follows.
  if (read < 0) return 0;
  if (!found && (flags & 2)) {
    const int catalogId = FindTableByName(std::string(tableName).c_str());
    const std::string caption = catalogId >= 0 && catalogId < kDataTables
                                    ? SysSettings().dataCaptions[static_cast<std::size_t>(catalogId)]
                                    : std::string(tableName);
    StationLangMessageOver(GetOwner(), langmsg::IdNotFound, langmsg::IdNotFoundHelp, msgbox::IconExclamation,
                           {caption, std::string(key)});
  }
  return found ? 1 : 0;
}
