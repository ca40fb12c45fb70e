#pragma once
// CTblDialog: dialog 564 "Field Editor", one field definition: its name (a
// new field's only), type, length, flag byte and prompt. OK checks the
// name against the rule and the other fields, a String's length, numbers
// within a byte, and asks before a type change or a shortened String.
#include <vector>

#include "formatter/tables/TblDefs.h"
#include "platform/win/Dialog.h"

class CTblDialog : public platform::win::Dialog {
 public:
  static constexpr int IdName = 1001, IdType = 1002, IdLength = 1003, IdFlag = 1004, IdPrompt = 1005;
  // `field` is edited in place on OK; `fields` is the editor's list (for the
  // name check, `field` itself is skipped when it is one of them).
  CTblDialog(CTblField& field, const std::vector<CTblField>& fields, bool isNew);
  ~CTblDialog() override;
  int Run(platform::win::Window* owner);

  // After OK: whether an existing field's type or length changed.
  bool TypeOrLengthChanged() const { return m_bChanged; }

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  // The number in a box, 0-255; false (said, focus there) otherwise.
  bool TakeByte(int id, const char* what, int& value);
  CTblField& m_field;
  const std::vector<CTblField>& m_fields;
  bool m_bNew;
  bool m_bChanged = false;
};
