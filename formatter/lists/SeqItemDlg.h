#pragma once
// CSeqItemDlg, dialog 1025 "Sequence Item": one step of a prompt sequence
// (condition or label, field or goto target, output expression, lookup
// table and action), with the Table and Field pick lists: the transaction's
// fields for the field box; the settings, the data tables, the memory
// record and the operators for the condition and the output.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/Dialog.h"

class CPickLists;
struct CSeqItem;

class CSeqItemDlg : public platform::win::Dialog {
 public:
  enum Id {
    IdTables = 524, IdFields = 525, IdFieldName = 526, IdInsert = 530, IdId = 521, IdCond = 522, IdField = 507,
    IdOutput = 506, IdLookup = 1026, IdAction = 533
  };
  enum class Mode { Condition, Field, Output };

  explicit CSeqItemDlg(CSeqItem& item);
  ~CSeqItemDlg() override;
  int Run(platform::win::Window* owner);

  // The actions of the Action list, in its order: code and text.
  struct Action {
    std::uint8_t code;
    const char* text;
  };
  static const Action* Actions(int& count);

  Mode CurrentMode() const { return m_mode; }
  CPickLists& Picks() { return *m_pPicks; }
  void InsertInExpression();

 protected:
  void buildControls() override;
  bool onInitDialog() override;
  void onOK() override;

 private:
  void SetMode(Mode mode);
  void FillTableList();
  void OnCondFocus() { SetMode(Mode::Condition); }
  void OnFieldFocus() { SetMode(Mode::Field); }
  void OnOutputFocus() { SetMode(Mode::Output); }
  void OnCondLeft();
  void OnFieldLeft();
  void OnOutputLeft();
  void OnTableChange();
  void OnFieldChange();

  CSeqItem& m_item;
  Mode m_mode = Mode::Field;
  std::string m_strCond, m_strField, m_strOutput;  // the kept texts of the three boxes
  std::unique_ptr<CPickLists> m_pPicks;
};
