#pragma once
// CSeqFmtWnd: the prompt sequence editor. The steps of one sequence of table
// SEQ (0 the display sequence, command 350; 1 the terminal sequence, 351),
// in NUM order, as a text list; each step is edited in dialog 1025.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formatter/lists/RowListEditor.h"

class CTblData;

// One step of a sequence.
struct CSeqItem {
  std::int32_t num = 0;
  std::string cond, fld, lbl;
  std::int32_t tbl = -1;
  std::uint8_t flg = 0;
};

class CSeqFmtWnd : public CRowListEditor {
 public:
  static CSeqFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  CSeqFmtWnd(CFormFrame* pFrame, int identity);
  ~CSeqFmtWnd() override;

  bool Load();
  bool Save() override;
  int CanClose() override;

  int SequenceId() const { return m_nId; }
  std::vector<CSeqItem>& Items() { return m_items; }
  static std::string ItemLine(const CSeqItem& item);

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

  int m_nId = 0;
  std::string m_strCaption;
  std::unique_ptr<CTblData> m_pRecord;
  std::vector<CSeqItem> m_items;
};
