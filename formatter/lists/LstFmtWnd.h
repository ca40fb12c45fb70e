#pragma once
// CLstFmtWnd: the maintenance list editor. The rows of table LST of one list
// kind, the current language and one list number (0-4, the lists the
// maintenance window reads): the list's condition in a box, its columns in
// a text list, each edited in dialog 520. The page header row (CNT 0, "X")
// keeps its sort column, width share and default-page flag; the mark row
// (CNT 100) is written back whole.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formatter/lists/RowListEditor.h"
#include "platform/win/Controls.h"

class CTblData;

// One row of LST, as the editor keeps it.
struct CLstItem {
  std::uint8_t cnt = 0;
  std::string cond, fld;
  std::int32_t str = -1, len = 0;
  std::uint8_t flg = 0;
};

class CLstFmtWnd : public CRowListEditor {
 public:
  static constexpr int kListNumberId = 681, kConditionId = 10303;
  static constexpr int kLists = 5;
  // The list kind, its description and its record table come from the
  // frame's last choice, or are given.
  static CLstFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  static CLstFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int kind, int table,
                          const std::string& description);
  CLstFmtWnd(CFormFrame* pFrame, int identity);
  ~CLstFmtWnd() override;

  bool Load();
  void Reload() override;
  bool HasSave() const override { return false; }
  bool Save() override { return !IsModified() || Write(); }
  int CanClose() override;
  // What the list number box does on a user's choice.
  void OnListNumber();

  int Kind() const { return m_nKind; }
  int ListNumber() const { return m_nList; }
  std::vector<CLstItem>& Items() { return m_items; }
  platform::win::ComboBox& ListNumberBox() { return m_listNo; }
  platform::win::Edit& ConditionBox() { return m_cond; }
  static std::string ItemLine(const CLstItem& item);

 protected:
  bool Write() override;
  int Count() const override { return static_cast<int>(m_items.size()); }
  std::string Line(int i) override;
  bool EditAt(int i) override;
  bool InsertAt(int at) override;
  void EraseAt(int i) override { m_items.erase(m_items.begin() + i); }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnPaint(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  void OnConditionChange();
  bool RunFieldDialog(CLstItem& item);
  std::string RowsFilter() const;

  int m_nKind = 0, m_nTable = -1, m_nList = 0, m_nLang = 0;
  std::string m_strDesc;
  std::unique_ptr<CTblData> m_pRecord;
  std::vector<CLstItem> m_items;
  std::string m_strCond;                 // the condition as loaded
  std::optional<CLstItem> m_header;      // the CNT 0 "X" row as loaded
  std::optional<CLstItem> m_mark;        // the CNT 100 row as loaded
  platform::win::ComboBox m_listNo;
  platform::win::Static m_condLabel;
  platform::win::Edit m_cond;
  bool m_bFilling = false;
};
