#pragma once
// CAscFmtWnd: the ASCII format editor. A display form (DSP 1001, 1002 for
// the data-table formats) holds the format's filter and sort and the
// current record's number, condition and flags; a list below shows the
// current record's fields, and Insert, Enter and Delete add, edit and
// remove them through the field dialog.
#include <memory>
#include <string>

#include "formatter/AscFormat.h"
#include "formatter/FmtEditor.h"
#include "platform/win/Controls.h"

class CDspList;
class CTblData;
class COutputTranUtl;

class CAscFmtList : public platform::win::ListBox {
 public:
  std::function<void(int vk)> onKey;  // Delete, Insert, Enter

 protected:
  platform::win::LResult windowProc(platform::win::Message& m) override;
};

class CAscFmtWnd : public CFmtEditor {
 public:
  static constexpr int kListId = 114;
  static CAscFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  CAscFmtWnd(CFormFrame* pFrame, int identity);
  ~CAscFmtWnd() override;

  bool Save() override;
  bool LoadFormat();
  bool WriteFormat();
  void RefreshList();
  void EditField();
  void InsertField();
  void DeleteField();
  void TakeFormValues() override;
  // The form's field-changed notice for a control, by field name.
  void FieldChanged(const std::string& name);

  CAscFormat& Format() { return m_format; }
  int CurrentRecord() const { return m_nRecord; }
  int CurrentField() const { return m_nField; }
  int DataTable() const { return m_nTable; }
  CDspList* Form() const { return m_pForm.get(); }
  CAscFmtList& List() { return m_list; }
  const std::string& TableName() const { return m_strTable; }
  static std::string ListLine(const CAscField& f);

 protected:
  bool Write() override { return WriteFormat(); }
  bool preTranslate(platform::win::Message& m) override;

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnFieldChanged(platform::win::Message& m);
  void OnListSelect();
  void OnListDblClick() { EditField(); }
  bool RunFieldDialog(CAscField& f);
  void ShowRecordValues();

  std::string m_strTable, m_strCaption;
  std::unique_ptr<CTblData> m_pRecord;   // a row of the format table
  std::unique_ptr<CTblData> m_pFormRec;  // ASCFMT, the form's record
  std::unique_ptr<CDspList> m_pForm;
  CAscFmtList m_list;
  CAscFormat m_format;
  int m_nRecord = 0, m_nField = -1, m_nTable = 0;
  int m_nCharWidth = 8, m_nLineHeight = 13, m_nFormCell = 13;
  std::unique_ptr<COutputTranUtl> m_pTran;
  std::unique_ptr<CTblData> m_pTotals;
  bool m_bSwitching = false;
};
