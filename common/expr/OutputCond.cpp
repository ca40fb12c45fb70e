// The output conditions and prompts of a table set, and its summed copies.
#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldWeight.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"

namespace {
constexpr int kStringType = 1;
constexpr int kTicketSlot = 2;
constexpr int kPromptAsk = 752, kPromptAskHelp = 753;
// The second button (No) preselected.
constexpr unsigned kDefaultSecond = 0x100;
constexpr int kPromptRefuse = 744, kPromptRefuseHelp = 745;

constexpr int kTranCatalogId = 30;

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }
}  // namespace

// Stores the compiled postfix text, so a test only has to evaluate it. A blank text clears the
// slot, and a slot outside 0 to 7 is ignored.
void CTblSet::SetOutputCond(int slot, std::string_view text) {
  if (slot < 0 || slot > 7) return;
  m_outputCond[slot] = Blank(text) ? std::string() : ParseFormula(text);
}

bool CTblSet::HasOutputCond(int slot) const { return slot >= 0 && slot <= 7 && !m_outputCond[slot].empty(); }

bool CTblSet::TestCond(int slot) {
  if (slot < 0 || slot > 7) return false;
  // Without a condition slot 2 passes and the others fail: TestCond(2) is true, TestCond(3) false.
  if (m_outputCond[slot].empty()) return slot == kTicketSlot;
  const CFormulaResult r = EvalFormula(m_outputCond[slot], false);
  // A formula that gives no result counts as not met.
  return r && r->IsNonZero();
}

void CTblSet::SetPrompt(int slot, std::string_view text, bool ask) {
  if (slot < 0 || slot > 1) return;
  m_prompt[slot].formula = Blank(text) ? std::string() : ParseFormula(text);
  m_prompt[slot].ask = ask;
}

int CTblSet::AskPrompt(int slot, platform::win::Window* pOwner) {
  if (slot < 0 || slot > 1) return msgbox::IdNo;
  std::string message;
  if (!m_prompt[slot].formula.empty()) {
    const CFormulaResult r = EvalFormula(m_prompt[slot].formula, false);
    // Only a text result fills the message; with a number or no result the box still appears, with
    // an empty insert.
    if (r && r->GetType() == kStringType) message = r->GetText();
  }
  if (m_prompt[slot].ask)
    return StationLangMessageOver(pOwner, kPromptAsk, kPromptAskHelp, msgbox::YesNo | msgbox::IconQuestion | kDefaultSecond, {message});
  StationLangMessageOver(pOwner, kPromptRefuse, kPromptRefuseHelp, msgbox::Ok | msgbox::IconExclamation, {message});
  return msgbox::IdNo;
}

// Leaves out as it was when the formula gives no result or one that is not a text, so a value the
// caller put there survives.
void CTblSet::EvalText(std::string_view text, std::string& out) {
  const CFormulaResult r = EvalFormula(ParseFormula(text), false);
  if (r && r->GetType() == kStringType) out = r->GetText();
}

// The target's type decides how the value is read and added. A weight takes only another weight,
// and types not listed stay unchanged.
void CTblSet::AddValueInto(CFldItem& target, const CFldItem& value) {
  switch (target.GetType()) {
    case FLD_WEIGHT:
      if (value.GetType() == FLD_WEIGHT) {
        auto& t = static_cast<CFldWeight&>(target);
        t.SetNew(t.GetValue() + static_cast<const CFldWeight&>(value).GetValue());
      }
      break;
    case FLD_DOUBLE: {
      auto& t = static_cast<CFldDouble&>(target);
      t.SetNew(t.GetCurrent() + value.AsDouble());
      break;
    }
    case FLD_LONGINT: {
      auto& t = static_cast<CFldLongInt&>(target);
      t.SetNew(t.GetCurrent() + value.AsLong());
      break;
    }
    case FLD_BYTE: {
      auto& t = static_cast<CFldByte&>(target);
      // The sum is cut back to eight bits: 200 + 100 stores 44.
      t.SetNew(static_cast<std::uint8_t>(t.GetCurrent() + value.AsByte()));
      break;
    }
    default: break;
  }
}

// Copies the current records into a further set and adds the sum fields of the copy with catalog
// id 30 to totals. The returned set is owned by this one and is gone after FreeSumSets.
CTblSet* CTblSet::AddSumSet(CTblData& totals) {
  auto copy = std::make_unique<CTblSet>(m_pDatabase, m_strName);
  CTblData* tran = nullptr;
  for (const CTblData* table : m_tables) {
    const int id = FindTableByName(table->GetTableName().c_str());
    if (!((id >= 0 && id <= 15) || id == kTranCatalogId)) continue;
    // The copy has the record's fields in the record's order, so that the
    // field positions of item numbers ('n TABLE.FIELD) hold in both.
    auto record = std::make_unique<CTblData>(m_pDatabase, table->GetTableName());
    for (const auto& f : *table) {
      if (CFldItem* added = record->AddField(f->GetName(), f->GetType(), f->GetFlags(), f->GetLength(), f->GetCaption()))
        added->SetSecret(f->IsSecret());
    }
    record->AssignStoredFrom(*table);
    if (id == kTranCatalogId && !tran) tran = record.get();
    // AddTable keeps the bare pointer, so it must run before the move below empties record; the
    // object itself stays put, which also keeps tran valid.
    copy->AddTable(record.get(), table == m_pPrimary);
    copy->m_ownedTables.push_back(std::move(record));
  }
  if (tran) {
    for (const char* name : kSumFields) {
      CFldItem* target = totals.FindField(name);
      const CFldItem* value = tran->FindField(name);
      // A sum field missing on either side is skipped.
      if (!target || !value) continue;
      AddValueInto(*target, *value);
      target->SetChanged(1);
    }
  }
  return AppendSet(std::move(copy));
}

// Later further references then find no set, and numbering starts again at 1.
void CTblSet::FreeSumSets() { m_further.clear(); }
