#pragma once
// CEditFieldDlg, dialog 514 "Edit Field": one condition and one output
// expression with their length, decimals, flags, units and style, built
// with pick lists of tables, fields and operators. Given a transaction
// object it compiles both expressions and shows their values for the
// transaction it holds while they are typed.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/Dialog.h"

class CTblData;
class CTranUtl;
namespace platform::dao {
class Database;
}

// A reference TABLE.FIELD with an optional record number "'n" before it.
struct CFieldRef {
  int record = 0;  // 0: none
  std::string table, field;
  bool valid = false;
};
CFieldRef ParseFieldRef(std::string_view text);

class CEditFieldDlg : public platform::win::Dialog {
 public:
  enum Id {
    IdMultiple = 554, IdTables = 524, IdFields = 525, IdId = 521, IdFieldName = 526, IdInsert = 530,
    IdCond = 522, IdCondResult = 562, IdExp = 523, IdExpResult = 563, IdLength = 527, IdDecimals = 528,
    IdUnits = 529, IdUnitsLabel = 534, IdFlags = 533, IdFlagsLabel = 535, IdBold = 536, IdItalic = 537,
    IdUnderline = 538, IdDoubleWide = 539, IdBarCode = 551
  };
  static constexpr int kMathOperators = 500;

  CEditFieldDlg();
  ~CEditFieldDlg() override;
  int Run(platform::win::Window* owner);

  // Set before Run, read after OK.
  CTblData* m_pSettings = nullptr;
  platform::dao::Database* m_pDb = nullptr;
  bool m_bNoUnits = false;  // the units list hidden
  bool m_bWidth0 = false;   // a length of 0 is kept
  CTranUtl* m_pTran = nullptr;
  int m_nId = 0;
  std::uint8_t m_byLn = 0, m_byDp = 0, m_byFlg = 0;
  std::string m_strCond, m_strExp;
  bool m_bNew = false;
  std::uint8_t m_bySty = 0;

  // For the window and its tests.
  void FillFieldList();
  void ShowFieldName();
  void InsertInExpression();
  void CheckCondition();
  void CheckOutput();
  bool ConditionError() const { return m_bCondError; }
  bool OutputError() const { return m_bExpError; }

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void OnCondLeft();
  void OnExpLeft();
  void OnUnits();
  void OnFieldDblClick() { InsertInExpression(); }
  void OnCondFocus() { m_nTarget = IdCond; }
  void OnExpFocus() { m_nTarget = IdExp; }
  void OnNumbersLeft() { CheckOutput(); }
  void FillTableList(const CFieldRef& ref);
  std::string Value(const std::string& text, bool condition, bool& error);
  int NumberIn(int id) const;

  std::unique_ptr<CTblData> m_pFieldRecord;
  int m_nTarget = IdExp;
  bool m_bCondError = false, m_bExpError = false;
};
