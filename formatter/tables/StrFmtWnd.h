#pragma once
// CStrFmtWnd: the custom text editor. It lists the language texts (table
// STR) of the current language in their stored order; Insert, Shift+Insert,
// Enter and Delete add, edit and remove entries through dialog 513, and the
// close question writes every entry back in one transaction.
#include <cstdint>
#include <string>
#include <vector>

#include "formatter/tables/ListEditor.h"

// One text of the editor: a row of STR in the current language.
struct CustomStrEntry {
  int nId = 0;
  std::string strText;
  std::string strDefault;  // the program's built-in text of the number
  std::uint8_t byType = 0;
  bool bPreload = false;
};

class CStrFmtWnd : public CFmtListEditor {
 public:
  static constexpr int kIdentity = 99000;
  static constexpr int kFirstOwnId = 10000;  // below it the programs' own texts
  static CStrFmtWnd* Make(CFormFrame& frame, const platform::win::Rect& rect, int identity);
  CStrFmtWnd(CFormFrame* pFrame, int identity);
  ~CStrFmtWnd() override;

  bool HasSave() const override { return false; }
  bool Save() override { return !IsModified() || Write(); }
  void Reload() override;

  void EditCurrent() override;
  void InsertEntry() override;
  void DeleteCurrent() override;
  // Fills the list; the last entry numbered `id` becomes current.
  void FillList(int id);

  const std::vector<CustomStrEntry>& Entries() const { return m_entries; }
  // The width of the STR column, the longest text an entry may hold.
  int TextWidth() const { return m_nTextWidth; }
  static std::string ListLine(const CustomStrEntry& e);
  static const char* TypeCode(int type);
  // The number a new text takes: past the highest stored and listed, and
  // not below the first number left to the station.
  int NewId() const;

 protected:
  bool Write() override;
  int ItemCount() const override { return static_cast<int>(m_entries.size()); }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  bool Load();
  // Runs dialog 513 on `entry`; `self` is its place in the list (-1 new).
  bool RunDialog(CustomStrEntry& entry, int self);

  std::vector<CustomStrEntry> m_entries;
  int m_nTextWidth = 255;
};
