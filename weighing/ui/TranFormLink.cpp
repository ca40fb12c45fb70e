/*
 * Gives an output engine a new table set with or without the window's form in front, and answers
 * that set's questions about the form's display fields. Attach and Detach share Rebuild and differ
 * only in the form and owner they pass. The remaining methods look a field up by index and do
 * nothing, or give null or false, when the form has none there.
 */
#include "weighing/ui/TranFormLink.h"

#include "common/forms/DspField.h"
#include "common/forms/DspList.h"
#include "weighing/output/OutputTran.h"

namespace {

void Rebuild(COutputTranUtl& engine, ITblSetForm* form, platform::win::Window* owner) {
  std::unique_ptr<CTblSet>& set = engine.m_pSet;
  auto fresh = std::make_unique<CTblSet>(set->GetDatabase(), set->GetName(), form, owner);
  for (CTblData* t : set->Tables()) fresh->AddTable(t, t == set->GetPrimary());
  // This destroys the old set, so its tables are carried over first and the loads follow.
  set = std::move(fresh);
  engine.LoadOptions();
  engine.LoadTicket();
  engine.SetTktCond();
  engine.LoadAscii();
}

}  // namespace

void CTranFormLink::Attach(COutputTranUtl& engine, platform::win::Window* owner) { Rebuild(engine, this, owner); }

void CTranFormLink::Detach(COutputTranUtl& engine) { Rebuild(engine, nullptr, engine.m_pSet->GetOwner()); }

int CTranFormLink::FieldCount() const { return m_form.FieldCount(); }

CFldItem* CTranFormLink::FieldItem(int index) const {
  CDspField* f = m_form.FieldAt(index);
  return f ? f->GetItem() : nullptr;
}

int CTranFormLink::FieldNumber(std::string_view name) const { return m_form.FieldNumber(name, 1); }

void CTranFormLink::ReadControl(int index) {
  if (CDspField* f = m_form.FieldAt(index)) f->ReadEditCtl();
}

bool CTranFormLink::IsChanged(int index) const {
  CDspField* f = m_form.FieldAt(index);
  return f && f->GetItem() && f->GetItem()->GetChanged();
}

void CTranFormLink::ShowCurrent(int index) {
  if (CDspField* f = m_form.FieldAt(index)) f->ShowCurrent();
}

void CTranFormLink::SetFocus(int index) {
  if (CDspField* f = m_form.FieldAt(index)) f->SetFocus();
}
