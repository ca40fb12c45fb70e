// The calculation scripts of a table set: lines of table CALC compiled once
// and run by name or when a form field changes.
//
// A stored line is a head (">NAME?", "#FIELD?" or "#FIELD:TABLE?") and
// statements separated by commas: "?condition" opens a block that ";"
// closes, "TARGET#formula" assigns, "$n" reads related records. A comma
// always ends a statement, also inside a quoted text.

#include <charconv>

#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/SqlQuote.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/expr/TblSet.h"

namespace {

// Empty parts are kept: "a,,b" gives three and "a," gives two, the last one empty. The parts are
// views into the text, which must outlive them.
std::vector<std::string_view> SplitStatements(std::string_view text) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Reads the digits at the start and ignores the rest: "25 x" gives 25. No digits or an overflow
// gives 0, so a bare "$" means table 0.
int LeadingInt(std::string_view text) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : 0;
}

// The key field of data table n in a transaction.
const char* RelatedKeyField(int n) {
  // The position is the table number, so the order must not change: 0 is VEHID, 1 is MTLID, 6 is
  // GNID1.
  static constexpr const char* kFields[16] = {"VEHID", "MTLID", "ORDID", "ACTID", "TRLID", "OWNID",
                                              "GNID1", "GNID2", "GNID3", "GNID4", "GNID5", "GNID6",
                                              "GNID7", "GNID8", "GNID9", "GNID10"};
  return n >= 0 && n < 16 ? kFields[n] : nullptr;
}

}  // namespace

// Adds the line to those already loaded. When a name is loaded twice RunCalc finds the earlier
// line.
void CTblSet::LoadCalc(std::string_view name) {
  if (!m_pDatabase) return;
  CTblData calc(m_pDatabase, "CALC");
  calc.Init(72);
  if (calc.Load("[ID] = '" + SqlQuote(name) + "'")) AddCalc(calc.GetStr("CALC"));
}

// Compiles a stored line into the form RunStatements reads. The head keeps its '?', conditions
// become "?" and a compiled formula, and assignments become "#", the item number, a blank and a
// compiled formula.
void CTblSet::AddCalc(std::string_view line) {
  CalcLine compiled;
  // The search starts at the second character, because the first is the mark '>' or '#' of the
  // head.
  const std::size_t question = line.size() > 1 ? line.find('?', 1) : std::string_view::npos;
  if (question == std::string_view::npos) {
    m_calc.push_back(std::move(compiled));  // never runs
    return;
  }
  compiled.head = line.substr(0, question + 1);
  const std::vector<std::string_view> parts = SplitStatements(line.substr(question + 1));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view statement = parts[i];
    std::string out;
    const std::size_t hash = statement.find('#');
    // Tested before the '#' case, so a condition that contains '#' is not taken for an assignment.
    if (!statement.empty() && statement[0] == '?') {
      out = "?" + ParseFormula(statement.substr(1));
    } else if (statement == ";") {
      out = ";";
    } else if (!statement.empty() && statement[0] == '$') {
      out = statement;
    } else if (hash != std::string_view::npos && hash > 0) {
      const std::string_view target = statement.substr(0, hash);
      const int number = ItemNumber(target);
      // An unknown target would make the statement do nothing: said once.
      if (number < 0) ReportFormulaMessageOnce(line, "Error: Item [" + std::string(target) + "] not found", nullptr);
      // The target is resolved to its number once, here. For item 12 the result starts with "#12
      // ", and RunAssignment splits it at that first blank.
      out = "#" + std::to_string(number) + " " + ParseFormula(statement.substr(hash + 1));
    } else if (!statement.empty() || i + 1 < parts.size()) {
      // Dropped: the run ends here, so what follows never runs. Said once.
      ReportFormulaMessageOnce(line, "Error: Statement [" + std::string(statement) + "] not understood, the line ends there ",
                               nullptr);
    }
    // A statement that was not understood, or the empty part after a trailing comma, is stored as
    // an empty string. RunStatements stops there.
    compiled.statements.push_back(std::move(out));
  }
  m_calc.push_back(std::move(compiled));
}

// Gives the compiled form, not the stored source: targets appear as item numbers. A line that had
// no head comes out empty.
std::vector<std::string> CTblSet::CalcLines() const {
  std::vector<std::string> lines;
  for (const CalcLine& line : m_calc) {
    std::string text = line.head;
    for (std::size_t i = 0; i < line.statements.size(); ++i) {
      if (i) text += ',';
      text += line.statements[i];
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

int CTblSet::RunCalc(std::string_view name, bool readControls) {
  for (const CalcLine& line : m_calc) {
    const std::string_view head = line.head;
    // The two extra characters are '>' and '?': name "TOTAL" needs a head of 7, ">TOTAL?". Only
    // the first matching line runs, and 1 says that it was found, not that it changed anything.
    if (head.size() == name.size() + 2 && head.front() == '>' && head.back() == '?' &&
        head.substr(1, name.size()) == name) {
      RunStatements(line.statements, readControls);
      return 1;
    }
  }
  return 0;
}

void CTblSet::RunStatements(const std::vector<std::string>& statements, bool readControls) {
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const std::string& statement = statements[i];
    if (statement.empty()) return;
    switch (statement[0]) {
      case '?': {
        const CFormulaResult result = EvalFormula(std::string_view(statement).substr(1), readControls);
        bool truth = false;
        // A boolean is judged by its current value, other types by being non-zero. A condition
        // without a value is false.
        if (result && result->GetType() == FLD_BOOL)
          truth = static_cast<const CFldBool&>(*result).GetCurrent();
        else if (result)
          truth = result->IsNonZero();
        if (truth) break;
        // Skips to the ';' that closes this block, over nested blocks.
        int depth = 1;
        // For "?a", "?b", ";", ";", "#3 x" with a false, depth goes 1, 2, 1, 0 and i ends at 4.
        // The step back to 3 lets the outer loop go on with "#3 x".
        for (++i; i < statements.size() && depth > 0; ++i) {
          const std::string& skipped = statements[i];
          if (skipped.empty()) return;
          if (skipped[0] == '?') ++depth;
          if (skipped[0] == ';') --depth;
        }
        // A block that is never closed takes the rest of the line with it.
        if (depth > 0) return;
        --i;  // the loop's step moves past the closing ';'
        break;
      }
      case '#': RunAssignment(statement, readControls); break;
      case '$': RunLookup(statement); break;
      // The ';' of a block that was run arrives here and needs no action.
      default: break;
    }
  }
}

void CTblSet::RunAssignment(std::string_view statement, bool readControls) {
  const std::size_t blank = statement.find(' ');
  if (blank == std::string_view::npos) return;
  int number = -1;
  const std::string_view digits = statement.substr(1, blank - 1);
  if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc()) return;
  CFldItem* item = GetItem(number);
  if (!item) return;
  const CFormulaResult result = EvalFormula(statement.substr(blank + 1), readControls);
  // A formula without a value leaves the item as it was.
  if (!result) return;
  item->AssignNewFrom(*result);
  if (m_pForm) {
    // The item may not be on the form; only one that is has its control refreshed.
    const int field = m_pForm->FieldNumber(item->GetName());
    if (field >= 0) m_pForm->ShowCurrent(field);
  }
}

// True only when the set has table MAT and exactly one record matches.
bool CTblSet::LoadMaterial(const std::string& material) {
  CTblData* mat = GetTable("MAT");
  return mat && LoadMatching(*mat, "MAT", {{"ID", material}}) == 1;
}

void CTblSet::RunLookup(std::string_view statement) {
  const int n = LeadingInt(statement.substr(1));
  if (n < 0) return;
  CTblData* table = GetTable(GetTableName(n));
  if (!table) return;
  const std::string source = table->GetTableName();
  // Tables 25 and 26 are found by an owner together with a material, the others by a single key.
  if (n == 25 || n == 26) {
    const char* owner = n == 25 ? "ORDID" : "ACTID";
    const std::string id = PrimaryText(owner);
    std::string material = PrimaryText("MTLID");
    // The exact pair is tried first. Without a single match the owner alone is tried, and only a
    // unique record is accepted, as its material is then used.
    if (LoadMatching(*table, source, {{owner, id}, {"MTLID", material}}) == 1) {
      if (n == 25 && !material.empty()) LoadMaterial(material);
      return;
    }
    if (LoadMatching(*table, source, {{owner, id}}) != 1) {
      if (n == 25 && !material.empty()) LoadMaterial(material);
      return;
    }
    // The material now comes from the record found, not from the transaction.
    material = table->GetStr("MTLID");
    LoadMaterial(material);
    return;
  }
  const char* keyField = RelatedKeyField(n);
  if (!keyField) return;
  const std::string key = PrimaryText(keyField);
  // With an empty key nothing is loaded and the table keeps its present record.
  if (!key.empty()) LoadMatching(*table, source, {{"ID", key}});
}

// Control ids start at 600 for field 0, so control 603 is field 3. Every calculation line whose
// head names the field is handled, in load order; there is no stop at the first.
void CTblSet::OnFieldChange(int controlId, unsigned flags) {
  if (!m_pForm) return;
  const int index = controlId - 600;
  if (index < 0 || index >= m_pForm->FieldCount()) return;
  CFldItem* item = m_pForm->FieldItem(index);
  if (!item) return;
  const bool text = item->GetType() == FLD_STRING;
  // Taken before ReadControl replaces the entry, because a failed lookup may have to put it back.
  const std::string oldText = text ? item->GetText() : std::string();
  m_pForm->ReadControl(index);
  std::string newText;
  if (text) {
    newText = static_cast<const CFldString&>(*item).GetNew();
    // An emptied text field goes on even when it is unchanged; other entries must have changed.
    if (!newText.empty() && !m_pForm->IsChanged(index)) return;
  } else {
    if (!m_pForm->IsChanged(index)) return;
    newText = item->GetText();
  }
  const std::string name = item->GetName();
  for (std::size_t k = 0; k < m_calc.size(); ++k) {
    const CalcLine& line = m_calc[k];
    const std::string_view head = line.head;
    if (head.size() < 2 || head[0] != '#') continue;
    const std::size_t colon = head.find(':');
    if (colon == std::string_view::npos) {
      if (head.substr(1, head.size() - 2) == name) RunStatements(line.statements, true);
      continue;
    }
    if (head.substr(1, colon - 1) != name) continue;
    // For "#MTLID:MAT?" the colon is at 6 and the length is 11, so the table name is the 3
    // characters from 7: "MAT".
    const std::string_view tableName = head.substr(colon + 1, head.size() - colon - 2);
    if (LookupRecord(tableName, newText, flags)) {
      if (!newText.empty())
        RunStatements(line.statements, true);
      else
        RunCalc(name + "X", true);
    } else if (flags & 2) {
      // Flag 2 refuses an entry whose lookup failed: the old text returns, is marked changed, and
      // the focus goes back to the field.
      item->ParseNew(oldText);
      item->SetChanged(1);
      m_pForm->ShowCurrent(index);
      m_pForm->SetFocus(index);
    } else {
      RunCalc(name + "X", true);
    }
  }
}
