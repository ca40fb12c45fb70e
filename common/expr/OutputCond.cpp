// The output conditions and prompts of a table set.
#include "common/core/Station.h"
#include "common/expr/TblSet.h"

namespace {
constexpr int kStringType = 1;
constexpr int kTicketSlot = 2;
constexpr int kPromptAsk = 752, kPromptAskHelp = 753;
// The second button (No) preselected.
constexpr unsigned kDefaultSecond = 0x100;
constexpr int kPromptRefuse = 744, kPromptRefuseHelp = 745;

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }
}  // namespace

void CTblSet::SetOutputCond(int slot, std::string_view text) {
  if (slot < 0 || slot > 7) return;
  m_outputCond[slot] = Blank(text) ? std::string() : ParseFormula(text);
}

bool CTblSet::HasOutputCond(int slot) const { return slot >= 0 && slot <= 7 && !m_outputCond[slot].empty(); }

bool CTblSet::TestCond(int slot) {
  if (slot < 0 || slot > 7) return false;
  if (m_outputCond[slot].empty()) return slot == kTicketSlot;
  const CFormulaResult r = EvalFormula(m_outputCond[slot], false);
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
    if (r && r->GetType() == kStringType) message = r->GetText();
  }
  if (m_prompt[slot].ask)
    return StationLangMessageOver(pOwner, kPromptAsk, kPromptAskHelp, msgbox::YesNo | msgbox::IconQuestion | kDefaultSecond, {message});
  StationLangMessageOver(pOwner, kPromptRefuse, kPromptRefuseHelp, msgbox::Ok | msgbox::IconExclamation, {message});
  return msgbox::IdNo;
}

void CTblSet::EvalText(std::string_view text, std::string& out) {
  const CFormulaResult r = EvalFormula(ParseFormula(text), false);
  if (r && r->GetType() == kStringType) out = r->GetText();
}
