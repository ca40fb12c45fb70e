#pragma once
// Completion of typed IDs: while the operator types into an edit (or the
// edit part of a combo box), the text is completed with the first ID of a
// lookup table that begins with it, the completed part selected so that the
// next typed character replaces it. Removing characters completes nothing.
//
// The object hooks the control's parent (CSubclassWnd) and watches the
// control's change notifications. Its IDs come from a list of candidates
// (small tables, read once) or from a search of the table in ID order, one
// per keystroke (tables of more than kMaxCandidates rows).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui/SubclassWnd.h"

namespace platform::dao {
class Database;
class Recordset;
}  // namespace platform::dao

// A search of one table's IDs in ID order: the first ID at or after a
// prefix. Keeps its recordset open while it lives; the ID index of the table
// is used when it has one.
class CIdSearch {
 public:
  // Opens the search over `table`; throws platform::dao::DaoError.
  CIdSearch(platform::dao::Database& db, std::string table);
  ~CIdSearch();
  const std::string& GetTable() const { return m_strTable; }
  // The first ID at or after `prefix` in ID order, when it begins with the
  // prefix (bytes compared exactly); empty when none does. Throws
  // platform::dao::DaoError.
  std::string FirstAtOrAfter(std::string_view prefix);

 private:
  std::string m_strTable;
  std::unique_ptr<platform::dao::Recordset> m_rs;
  bool m_bSeek = false;  // a table-type recordset on an index led by ID
  int m_nIdColumn = -1;
};

class CIdAutoComplete : public CSubclassWnd {
 public:
  static constexpr int kMaxCandidates = 100;
  enum Mode { None = 0, EditMode = 1, ComboMode = 2 };

  CIdAutoComplete();
  ~CIdAutoComplete() override;

  // Hooks the control's parent; the mode follows the control's class ("Edit"
  // or "ComboBox"). False when the control has no parent.
  bool Attach(platform::win::Window* pControl);

  // Reads the IDs of catalog table `tableId`: up to kMaxCandidates of them
  // become the candidates; a table with more rows is searched per keystroke
  // instead. A database error is reported naming the table, and the object
  // goes on without IDs (false). At most kMaxCandidates + 1 rows are read.
  bool Load(platform::dao::Database* pDatabase, int tableId);
  int GetRowsRead() const { return m_nRowsRead; }

  void SetCandidates(std::vector<std::string> candidates) { m_candidates = std::move(candidates); }
  const std::vector<std::string>& GetCandidates() const { return m_candidates; }
  // Searches `search` instead of the candidates (owned from now on).
  void SetSearch(std::unique_ptr<CIdSearch> search) { m_pSearch = std::move(search); }
  CIdSearch* GetSearch() const { return m_pSearch.get(); }
  int GetMode() const { return m_nMode; }

  platform::win::LResult WindowProc(unsigned message, platform::win::WParam wParam,
                                    platform::win::LParam lParam) override;

  // The matches of `prefix`, appended to `out`; their count. With a search,
  // at most one.
  virtual int FindMatches(std::string_view prefix, std::vector<std::string>& out, bool firstOnly);
  virtual void ResetCandidates() { m_nNextCandidate = 0; }
  virtual bool NextCandidate(std::string& out);
  virtual bool IsMatch(std::string_view prefix, std::string_view candidate) const;
  // The operator removed characters: the text before the last change began
  // with this one.
  virtual bool IsDeletion(std::string_view text) const;
  virtual void OnTextChanged(platform::win::Window& control, const std::string& text);
  virtual void ApplyMatches(platform::win::Window& control, const std::string& text,
                            const std::vector<std::string>& matches);

 private:
  std::vector<std::string> m_candidates;
  std::string m_strLastText;
  int m_nBusy = 0;
  int m_nControlId = 0;
  int m_nMode = None;
  int m_nNextCandidate = 0;
  std::unique_ptr<CIdSearch> m_pSearch;
  int m_nRowsRead = 0;
};
