#pragma once
// CDspFieldDlg, dialog 516 "Display Edit Field": one row of a display form
// (condition, field or directive, string number with its text, columns,
// lengths, line step, flags), with the Table and Field pick lists that
// follow the box being edited: the condition box offers the settings, the
// operator profile and the operators; the field box the form's record
// table and the display codes; the string box the prompts, transaction
// types and language strings.
#include <string>

#include "common/forms/DspList.h"
#include "formatter/display/PickLists.h"
#include "platform/win/Dialog.h"

class CTblData;
namespace platform::dao {
class Database;
}

class CDspFieldDlg : public platform::win::Dialog {
 public:
  enum Id {
    IdTables = 524, IdFields = 525, IdFieldName = 526, IdInsert = 530, IdId = 521, IdCond = 522, IdFld = 507,
    IdStr = 506, IdStrText = 508, IdNewString = 509, IdX1 = 501, IdX2 = 502, IdL1 = 503, IdL2 = 504, IdY = 505,
    IdFlags = 533
  };
  enum class Mode { Condition, Field, String };
  static constexpr const char* kTitle = "Display Edit Field";

  // The dialog edits `item`; `table` is the number of the form's record
  // table (-1: none).
  CDspFieldDlg(CTblData* settings, platform::dao::Database* db, DspRow& item, int table);
  ~CDspFieldDlg() override;
  // IDOK when the item was changed.
  int Run(platform::win::Window* owner);

  Mode GetMode() const { return m_mode; }
  CPickLists& Picks() { return m_picks; }

  // The steps of the dialog, also for its tests.
  void FillTableList();
  void InsertInExpression();
  void OnNewString();

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void OnCondFocus() { SetMode(Mode::Condition); }
  void OnFldFocus() { SetMode(Mode::Field); }
  void OnStrFocus() { SetMode(Mode::String); }
  void OnCondLeave() { m_strCond = itemText(IdCond); }
  void OnFldLeave() { m_strFld = itemText(IdFld); }
  void OnStringLeave();
  void OnTableChange() { m_picks.FillFieldList(FieldToSelect()); }
  void OnFieldChange() { m_picks.ShowFieldName(); }
  void SetMode(Mode mode);
  std::string FieldToSelect() const;
  void ShowStringText();
  // A byte box's value; false (after a message, with the box focused) when
  // it holds a number outside 0-255.
  bool ByteIn(int id, const char* label, std::uint8_t& out);

  CTblData* m_pSettings;
  platform::dao::Database* m_pDb;
  DspRow& m_item;
  int m_nTable;
  Mode m_mode = Mode::Field;
  std::string m_strCond, m_strFld, m_strStr;
  std::string m_strOpenFld;  // FLD as the dialog opened
  CPickLists m_picks;
};
