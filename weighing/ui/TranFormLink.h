#pragma once
// The transaction window's form as the engine's table set sees it: the
// set's first item numbers are the form's display fields, so scripts and
// lookups read the form's controls and show what they change.
#include <string_view>

#include "common/expr/TblSet.h"

class CDspList;
class COutputTranUtl;
namespace platform::win {
class Window;
}

class CTranFormLink : public ITblSetForm {
 public:
  explicit CTranFormLink(CDspList& form) : m_form(form) {}

  // Rebuilds the engine's table set over the same records with this form in
  // front, then loads the engine's scripts, tickets, conditions and ASCII
  // layout into it (compiled item numbers depend on the form).
  void Attach(COutputTranUtl& engine, platform::win::Window* owner);
  // The same set without a form (before the form goes).
  static void Detach(COutputTranUtl& engine);

  int FieldCount() const override;
  CFldItem* FieldItem(int index) const override;
  int FieldNumber(std::string_view name) const override;
  void ReadControl(int index) override;
  bool IsChanged(int index) const override;
  void ShowCurrent(int index) override;
  void SetFocus(int index) override;

 private:
  CDspList& m_form;
};
