#pragma once
// CLstFieldDlg, dialog 520 "Edit Maintenance List Field": one column of a
// maintenance list (condition, field, heading string and its text, width,
// flags), with the Table and Field pick lists offering the settings, the
// operator profile and the operators for the condition, the list's table
// for the field, and the prompts, transaction types and strings for the
// heading number.
#include <memory>
#include <string>

#include "platform/win/Dialog.h"

class CPickLists;
struct CLstItem;

class CLstFieldDlg : public platform::win::Dialog {
 public:
  enum Id {
    IdTables = 524, IdFields = 525, IdFieldName = 526, IdInsert = 530, IdId = 521, IdCond = 522, IdField = 507,
    IdString = 506, IdStringText = 508, IdNewString = 509, IdLength = 503, IdFlags = 533
  };
  enum class Mode { Condition, Field, String };

  // `table`: the number of the table whose fields the list's columns show.
  CLstFieldDlg(CLstItem& item, int table);
  ~CLstFieldDlg() override;
  int Run(platform::win::Window* owner);

  Mode CurrentMode() const { return m_mode; }
  CPickLists& Picks() { return *m_pPicks; }
  void InsertInExpression();
  void NewString();

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void SetMode(Mode mode);
  void FillTableList();
  void OnCondFocus() { SetMode(Mode::Condition); }
  void OnFieldFocus() { SetMode(Mode::Field); }
  void OnStringFocus() { SetMode(Mode::String); }
  void OnCondLeft();
  void OnFieldLeft();
  void OnStringLeft();
  void OnTableChange();
  void OnFieldChange();
  void ShowStringText();

  CLstItem& m_item;
  int m_nTable;
  Mode m_mode = Mode::Field;
  std::string m_strCond, m_strField, m_strNumber;  // the kept texts of the three boxes
  std::unique_ptr<CPickLists> m_pPicks;
};
