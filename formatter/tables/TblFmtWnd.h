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

#include "formatter/tables/ListEditor.h"
#include "formatter/tables/TblDefs.h"

class CTblFmtWnd : public CFmtListEditor {
 public:
  static constexpr int kIdentityBase = 100000;
  // The editor of catalog table `identity` - 100000.
  static CTblFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  CTblFmtWnd(CFormFrame* pFrame, int identity);
  ~CTblFmtWnd() override;

  bool Save() override;
  void DeleteCurrent() override;
  void InsertEntry() override;
  void EditCurrent() override;

  int Table() const { return m_nTable; }
  int Definition() const { return m_nDefinition; }
  const std::vector<CTblField>& Fields() const { return m_fields; }
  bool NeedsRecreate() const { return m_bRecreate; }
  static std::string ListLine(const CTblField& f);
  static constexpr const char* kHeader = "  ID Name            Type     Len  Flag  Prompt";

 protected:
  bool Write() override;
  int ItemCount() const override { return static_cast<int>(m_fields.size()); }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  bool Load();
  void Redraw();
  // Brings every table of the definition into line, inside the save's
  // transaction; `table` names the one being changed. False when a
  // re-creation fell short (`why` says how).
  bool ChangeTables(platform::dao::Database& db, std::string& table, std::string& why);

  int m_nTable = 0, m_nDefinition = 0;
  std::vector<CTblField> m_fields;
  bool m_bRecreate = false;
};
