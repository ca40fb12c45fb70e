/*
 * Completes a typed ID from a small in-memory list or from a search in the table. WindowProc sees
 * the control's change notification at its parent and calls OnTextChanged, which gets matches from
 * FindMatches and hands them to ApplyMatches. Load decides between the list and the search; a
 * search, when there is one, takes precedence. m_nBusy keeps the changes made by the completion
 * from starting another one, and m_strLastText holds the text as typed, so that deleting can be
 * told from typing.
 */
#include "common/forms/IdAutoComplete.h"

#include <algorithm>
#include <cctype>

#include "common/core/Station.h"
#include "common/records/SqlQuote.h"
#include "common/records/TableCatalog.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/win/Controls.h"

using namespace platform::win;
namespace dao = platform::dao;

namespace {

// The casts matter: std::tolower is undefined for negative values, which a plain char above 0x7F
// can have.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Counts characters by skipping UTF-8 continuation bytes (binary 10xxxxxx): "é1" is three bytes
// but two characters.
int CharCount(std::string_view utf8) {
  int n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------- search

CIdSearch::CIdSearch(dao::Database& db, std::string table) : m_strTable(std::move(table)) {
  // An index led by ID orders the table by ID and seeks in it; without one
  // a dynaset sorted by ID is searched with a criteria.
  for (const dao::IndexDef& index : db.indexes(m_strTable)) {
    // Only an ascending index whose first field is ID will do, since the search relies on the rows
    // being in ID order.
    if (index.fields.empty() || !EqualsNoCase(index.fields[0].name, "ID") || index.fields[0].descending) continue;
    dao::RecordsetOptions o;
    o.index = index.name;
    o.lock = dao::LockMode::ReadOnly;
    // In DAO, Seek works only on a table-type recordset with a current index; m_bSeek records that
    // this is one.
    m_rs = db.openRecordset(m_strTable, dao::RecordsetType::Table, o);
    m_bSeek = true;
    break;
  }
  if (!m_rs) {
    dao::RecordsetOptions o;
    o.sort = "[ID]";
    o.lock = dao::LockMode::ReadOnly;
    m_rs = db.openRecordset(m_strTable, dao::RecordsetType::Dynaset, o);
  }
  m_nIdColumn = m_rs->fieldIndex("ID");
  // Fails at construction, so a search that exists has a valid ID column.
  if (m_nIdColumn < 0) throw dao::DaoError(dao::err::ItemNotFound, "Item not found in this collection: ID", "DAO.Fields");
}

CIdSearch::~CIdSearch() = default;

std::string CIdSearch::FirstAtOrAfter(std::string_view prefix) {
  // Both forms stop at the first ID not below the prefix; for A1 the criteria reads [ID] >= 'A1'.
  bool found = m_bSeek ? m_rs->seek(dao::SeekOp::GreaterEqual, {dao::Value(prefix)})
                       : m_rs->findFirst("[ID] >= '" + SqlQuote(prefix) + "'");
  if (!found) return {};
  std::string id = m_rs->value(m_nIdColumn).asText();
  // Only that one row is looked at. With IDs A10 and B2, the prefix A1 gives A10, while A2 lands
  // on B2 and gives an empty string.
  return id.compare(0, prefix.size(), prefix) == 0 ? id : std::string{};
}

// ---------------------------------------------------------------- completion

CIdAutoComplete::CIdAutoComplete() = default;
CIdAutoComplete::~CIdAutoComplete() = default;

bool CIdAutoComplete::Attach(Window* pControl) {
  if (!pControl || !pControl->parent()) return false;
  HookWindow(pControl->parent());
  // For another class the mode is None: the parent is hooked, but WindowProc completes nothing.
  m_nMode = pControl->className() == "ComboBox" ? ComboMode : pControl->className() == "Edit" ? EditMode : None;
  m_nControlId = pControl->id();
  return true;
}

bool CIdAutoComplete::Load(dao::Database* pDatabase, int tableId) {
  // The old list and search are dropped first, so a Load that fails leaves no IDs of an earlier
  // table behind.
  m_candidates.clear();
  m_pSearch.reset();
  m_nRowsRead = 0;
  std::string table = GetTableName(tableId);
  if (!pDatabase || table.empty()) return false;
  try {
    // The first kMaxCandidates + 1 rows tell which way the table is completed.
    dao::RecordsetOptions o;
    o.lock = dao::LockMode::ReadOnly;
    std::unique_ptr<dao::Recordset> rs = pDatabase->openRecordset(table, dao::RecordsetType::Dynaset, o);
    int id = rs->fieldIndex("ID");
    // Row 101 is counted but not stored; it only shows that the table is too large. A table of
    // exactly 100 rows keeps its list.
    for (; !rs->isEOF() && m_nRowsRead <= kMaxCandidates; rs->moveNext()) {
      ++m_nRowsRead;
      // Without an ID column the candidates are empty strings, which match no typed text.
      if (m_nRowsRead <= kMaxCandidates) m_candidates.push_back(id >= 0 ? rs->value(id).asText() : std::string{});
    }
    // Offered in ID order, as the search of a larger table finds them.
    std::stable_sort(m_candidates.begin(), m_candidates.end(), [](const std::string& a, const std::string& b) {
      // Case is ignored, so b1, A2, a1 become a1, A2, b1; IDs that differ only in case keep the
      // order they were read in.
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
      });
    });
    if (m_nRowsRead > kMaxCandidates) {
      m_candidates.clear();
      // Closes this recordset before the search opens its own on the same table.
      rs.reset();
      m_pSearch = std::make_unique<CIdSearch>(*pDatabase, table);
    }
    return true;
  } catch (const dao::DaoError& e) {
    m_candidates.clear();
    m_pSearch.reset();
    StationReportDaoError(e, table, false);
    return false;
  }
}

LResult CIdAutoComplete::WindowProc(unsigned message, WParam wParam, LParam lParam) {
  // Edits and combo boxes send their notifications to the parent, which is why the parent is
  // hooked; the ID picks out the one control.
  if (message == WM_COMMAND && static_cast<int>(loWord(wParam)) == m_nControlId) {
    unsigned code = hiWord(wParam);
    if ((m_nMode == EditMode && code == EN_CHANGE) || (m_nMode == ComboMode && code == CBN_EDITCHANGE)) {
      Window* control = Window::fromHandle(Handle::fromParam(lParam));
      if (control && m_nBusy == 0) {
        ++m_nBusy;
        // Lowers the count on every way out, an exception included; otherwise completion would
        // stay switched off.
        struct Lower {
          int& n;
          ~Lower() { --n; }
        } lower{m_nBusy};
        const std::string text = control->text();  // a copy: completing changes the control's own
        OnTextChanged(*control, text);
      }
    }
  }
  // Runs after the completion, so the parent's own handler finds the completed text in the
  // control.
  return CSubclassWnd::WindowProc(message, wParam, lParam);
}

bool CIdAutoComplete::NextCandidate(std::string& out) {
  if (m_nNextCandidate < 0 || m_nNextCandidate >= static_cast<int>(m_candidates.size())) return false;
  out = m_candidates[static_cast<std::size_t>(m_nNextCandidate++)];
  return true;
}

bool CIdAutoComplete::IsMatch(std::string_view prefix, std::string_view candidate) const {
  return candidate.substr(0, prefix.size()) == prefix;
}

int CIdAutoComplete::FindMatches(std::string_view prefix, std::vector<std::string>& out, bool firstOnly) {
  // A search replaces the list altogether and gives one match at most, even when firstOnly is
  // false. A database error is reported and counts as no match.
  if (m_pSearch) {
    try {
      std::string id = m_pSearch->FirstAtOrAfter(prefix);
      if (id.empty()) return 0;
      out.push_back(std::move(id));
      return 1;
    } catch (const dao::DaoError& e) {
      StationReportDaoError(e, m_pSearch->GetTable(), false);
      return 0;
    }
  }
  int count = 0;
  // Starts the walk again from the first candidate, as the previous search may have stopped
  // halfway.
  ResetCandidates();
  for (std::string candidate; NextCandidate(candidate);) {
    if (!IsMatch(prefix, candidate)) continue;
    out.push_back(candidate);
    ++count;
    if (firstOnly) break;
  }
  return count;
}

bool CIdAutoComplete::IsDeletion(std::string_view text) const {
  // An unchanged text counts as a deletion too. After A1 is completed to A10 with the 0 selected,
  // Backspace leaves A1, equal to the last text, and the 0 is not put back.
  return std::string_view(m_strLastText).substr(0, text.size()) == text;
}

void CIdAutoComplete::OnTextChanged(Window& control, const std::string& text) {
  if (!text.empty()) {
    std::vector<std::string> matches;
    // An edit can show only one match, so the search stops at the first; a combo box lists them
    // all.
    if (FindMatches(text, matches, m_nMode == EditMode) > 0) ApplyMatches(control, text, matches);
  }
  // Stored even when nothing matched, and only after ApplyMatches, whose IsDeletion needs the
  // previous text. It is the typed text, not the completed one.
  m_strLastText = text;
}

void CIdAutoComplete::ApplyMatches(Window& control, const std::string& text, const std::vector<std::string>& matches) {
  const int typed = CharCount(text);
  if (m_nMode == EditMode) {
    auto* edit = dynamic_cast<Edit*>(&control);
    if (!edit || IsDeletion(text)) return;
    edit->setText(matches.front());
    // Typed A1 with match A100 selects from character 2 to the end, the "00", so the next key
    // replaces it.
    edit->setSel(typed, -1);
    return;
  }
  auto* combo = dynamic_cast<ComboBox*>(&control);
  if (!combo) return;
  // The list is rebuilt for each change, so it holds only matches of the present text.
  combo->resetContent();
  for (const std::string& m : matches) combo->addString(m);
  combo->showDropDown(true);
  // The edit part of the framework's combo box keeps no selection of its own:
  // it shows the text, and typing goes on at its end.
  combo->setText(IsDeletion(text) ? text : matches.front());
}
