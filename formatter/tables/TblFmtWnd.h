#pragma once
// CTblFmtWnd: the table definition editor. It lists the field definitions
// of one definition table "F%02d" (Insert, Shift+Insert, Enter and Delete
// add, edit and remove them through dialog 564), and a save brings every
// table built from the definition into line: columns added and dropped, or
// the tables re-created with their rows when a type or length changed. A
// save is whole: the definitions and every table change commit together or
// not at all.
#include <string>
#include <vector>

#include "formatter/AscFmtWnd.h"
#include "formatter/FmtEditor.h"
#include "formatter/tables/TblDefs.h"

class CTblFmtWnd : public CFmtEditor {
 public:
  static constexpr int kListId = 114;
  static constexpr int kIdentityBase = 100000;
  // The editor of catalog table `identity` - 100000.
  static CTblFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  CTblFmtWnd(CFormFrame* pFrame, int identity);
  ~CTblFmtWnd() override;

  bool Save() override;
  void DeleteCurrent();
  void InsertField();
  void EditCurrent();

  int Table() const { return m_nTable; }
  int Definition() const { return m_nDefinition; }
  const std::vector<CTblField>& Fields() const { return m_fields; }
  int Current() const { return m_nCurrent; }
  bool NeedsRecreate() const { return m_bRecreate; }
  CAscFmtList& List() { return m_list; }
  static std::string ListLine(const CTblField& f);
  static constexpr const char* kHeader = "  ID Name            Type     Len  Flag  Prompt";

 protected:
  bool Write() override;
  bool preTranslate(platform::win::Message& m) override;

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  void OnListSelect();
  void OnListDblClick() { EditCurrent(); }
  bool Load();
  void Redraw();
  // Brings every table of the definition into line, inside the save's
  // transaction; false when a re-creation fell short (said already).
  bool ChangeTables(platform::dao::Database& db, std::string& table);

  int m_nTable = 0, m_nDefinition = 0;
  std::vector<CTblField> m_fields;
  int m_nCurrent = -1;
  bool m_bRecreate = false;
  int m_nCharWidth = 8, m_nLineHeight = 13;
  CAscFmtList m_list;
};
