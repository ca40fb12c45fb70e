/*
 * Loads the SEQ rows of one ID into a doubly linked chain of steps and keeps the cursor that walks
 * it. Construction already leaves the cursor on the first step; Reset returns it there and marks
 * the sequence active, and FindLabel makes it jump. A database error is reported here, not passed
 * to the caller.
 */
#include "weighing/badge/SeqPrompt.h"

#include "common/core/Station.h"
#include "common/station/SysLog.h"
#include "platform/dao/Database.h"
#include "weighing/badge/BadgeTran.h"

namespace dao = platform::dao;

namespace {
constexpr int kMsgFailedToOpen = 131;  // "Failed to open [%s] table"
}

CSeqPrompt::CSeqPrompt(CBadgeTran* owner, CTranUtl* engine, std::int32_t number)
    : m_pOwner(owner), m_pEngine(engine), m_nNumber(number) {
  ReadSequence();
}

CSeqPrompt::~CSeqPrompt() = default;

void CSeqPrompt::ReadSequence() {
  dao::Database* db = StationGlobals().pDatabase;
  try {
    // A closed database takes the same path as a failed read; steps added before a failure stay.
    if (!db || !db->isOpen()) throw dao::DaoError(0, "database not open");
    dao::RecordsetOptions o;
    o.filter = "[ID] = " + std::to_string(m_nNumber);
    o.sort = "[NUM]";
    auto rs = db->openRecordset("SEQ", dao::RecordsetType::Dynaset, o);
    for (; !rs->isEOF(); rs->moveNext())
      AddStep(rs->value("COND").asText(), rs->value("FLD").asText(), rs->value("LBL").asText(),
              static_cast<std::int32_t>(rs->value("TBL").asInt()), static_cast<std::uint8_t>(rs->value("FLG").asInt()));
  } catch (const dao::DaoError& e) {
    if (IDaoErrorReporter* r = StationGlobals().pDaoErrors) r->ReportDaoError(e, "SEQ", true);
    StationLangMessage(kMsgFailedToOpen, msgbox::IconExclamation, {std::string("SEQ")});
  }
}

void CSeqPrompt::AddStep(const std::string& cond, const std::string& fld, const std::string& lbl, std::int32_t tbl,
                         std::uint8_t flg) {
  auto s = std::make_unique<CSeqStep>();
  s->cond = cond;
  s->fld = fld;
  s->lbl = lbl;
  s->tbl = tbl;
  s->flg = flg;
  if (!m_steps.empty()) {
    s->prev = m_steps.back().get();
    // The raw links survive growth of m_steps, since the vector moves its unique_ptrs, not the
    // steps.
    m_steps.back()->next = s.get();
  }
  m_steps.push_back(std::move(s));
  if (m_steps.size() == 1) m_pCursor = m_steps.front().get();
}

void CSeqPrompt::Reset() {
  m_pCursor = m_steps.empty() ? nullptr : m_steps.front().get();
  m_bActive = true;
  m_strLabelStack.clear();
}

bool CSeqPrompt::FindLabel(const std::string& wanted) {
  std::string name = wanted;
  // The newest name stands first: "C,B,A," loses C, yields B and keeps "A,". With fewer than two
  // commas the search is for a bare ":". Names taken off are not put back when no step matches.
  if (wanted == "*") {
    std::string& st = m_strLabelStack;
    std::size_t first = st.find(',');
    name.clear();
    if (first != std::string::npos) {
      st.erase(0, first + 1);
      std::size_t second = st.find(',');
      if (second != std::string::npos) {
        name = st.substr(0, second);
        st.erase(0, second + 1);
      }
    }
  }
  const std::string cond = ":" + name;
  for (const auto& s : m_steps)
    if (s->cond == cond) {
      m_pCursor = s.get();
      return true;
    }
  return false;
}
