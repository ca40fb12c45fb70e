/*
 * Turns the rows of a form's DSP definition into pages of display fields, runs the form's rules,
 * and carries values between the controls and the record's items. SetupRows walks the rows in
 * order and makes fields, page entries and compiled rules; CreateEditPrompts must come after it,
 * since it deals the fields out to page windows by the counts gathered there. A field's number is
 * its place in m_fields, and control ids are a base plus that number, so notifications subtract
 * the base and go through FieldAt. A changed field reruns the rules that name it, and the owner
 * window is then told by a posted message. Deleting the windows is put off while one of their own
 * handlers is running.
 */
#include "common/forms/DspList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/core/Station.h"
#include "common/expr/ExprScanner.h"
#include "common/expr/TblSet.h"
#include "common/expr/ValStack.h"
#include "common/forms/DspWeight.h"
#include "common/forms/DspWnd.h"
#include "common/ui/LockedEdit.h"
#include "common/ui/NumEdit.h"
#include "common/ui/SchemeButton.h"
#include "common/ui/TextEdit.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldTime.h"
#include "common/records/FldWeight.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/text/LangMsgBox.h"
#include "common/text/LangStrings.h"
#include "platform/dao/Database.h"
#include "platform/win/Dialog.h"

using namespace platform::win;

namespace {

constexpr int kDspTableId = 73;
constexpr int kProfileTableId = 60;
// Bits of m_nTypeShown, one per type message, so that each is shown once until SetupRows clears
// them.
constexpr unsigned kDblTypeShown = 1, kTimeTypeShown = 2, kUnknownTypeShown = 4;

// Whether a handler of the window or of one of its descendants is running.
bool AnyHandling(const Window* w) {
  // Null counts as not running, so a frame or page that has not been made yet can be passed in.
  if (!w) return false;
  if (w->handling()) return true;
  return std::any_of(w->children().begin(), w->children().end(), [](const Window* c) { return AnyHandling(c); });
}

// Holds the windows and fields of a form deleted inside a handler of its
// own and deletes them once those handlers have returned: at the posted
// message, or, when messages are pumped inside the handler, a little later.
class CFormLeftovers : public Window {
 public:
  static constexpr unsigned kDelete = WM_USER + 1;
  std::vector<std::unique_ptr<CDspField>> fields;
  std::vector<std::unique_ptr<CDspWnd>> pages;
  std::unique_ptr<CDspFrm> frame;
  CFormLeftovers() {
    MessageMap<CFormLeftovers>(this).on(kDelete, &CFormLeftovers::OnDelete).on(WM_TIMER, &CFormLeftovers::OnDelete);
  }

 private:
  // While a handler is still running, it tries again every 10 ms; the timer message comes back to
  // this same method.
  LResult OnDelete(Message&) {
    bool running = AnyHandling(frame.get());
    for (auto& p : pages) running = running || AnyHandling(p.get());
    if (running) {
      setOneShotTimer(1, 10);
      return 0;
    }
    // The fields go before the pages and frame, because they own controls that sit inside those
    // windows.
    fields.clear();
    // The unique_ptr has to let go first: from here the window deletes itself, and a second owner
    // would delete it twice.
    for (auto& p : pages) p.release()->deleteLater();
    if (frame) frame.release()->deleteLater();
    deleteLater();
    return 0;
  }
};

// The number a literal token of a rule stands for (0 when none).
double NumberOf(const std::string& text) {
  // strtod stops at the first character it can't use, so "12kg" gives 12; an end pointer still at
  // the start means that nothing was read.
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0.0 : value;
}

// Pops one value. A text is true when it is not empty, so the text "0" is true while the number 0
// is false.
bool Truth(CValStack& stack) {
  if (stack.TopKind() == CValStack::kText) return !stack.PopText().empty();
  return stack.PopNumber() != 0.0;
}

}  // namespace

// Null when the view's list is of another class.
CDspList* ViewDspList(const CQetWnd& view) { return dynamic_cast<CDspList*>(view.GetDspList()); }

// Both record pointers start out the same; the second is where CreateEditPrompt looks for a name
// that the first lacks. One page entry exists from the start, so page 0 can be used before any row
// is read.
CDspList::CDspList(CTblData* pRecord, bool bExpandCaptions)
    : m_pRecord(pRecord), m_pRecord2(pRecord), m_bExpandCaptions(bExpandCaptions) {
  m_pages.reserve(10);
  m_pages.resize(1);
}

CDspList::~CDspList() { DestroyWindows(); }

// The form has no windows or fields left when this returns, even if their deletion is still to
// come. The page entries stay, with their sizes and counts.
void CDspList::DestroyWindows() {
  bool running = AnyHandling(m_pFrame.get());
  for (auto& p : m_pages) running = running || AnyHandling(p.wnd.get());
  if (running) {
    // Inside a handler: a control, page or frame of this form may be the
    // one running; they go once it has returned.
    auto* rest = new CFormLeftovers;
    // Created without a parent, so it outlives the form and its owner's child windows; it deletes
    // itself in OnDelete.
    rest->create("FormLeftovers", "", WS_OVERLAPPED, Rect{}, nullptr);
    // Hidden now, so the form leaves the screen at once although its windows live a little longer.
    if (m_pFrame) m_pFrame->show(false);
    rest->fields = std::move(m_fields);
    for (auto& p : m_pages)
      if (p.wnd) rest->pages.push_back(std::move(p.wnd));
    rest->frame = std::move(m_pFrame);
    rest->post(CFormLeftovers::kDelete);
    return;
  }
  // From the inside out: controls, then the pages that hold them, then the frame that holds the
  // pages.
  m_fields.clear();
  for (auto& p : m_pages) p.wnd.reset();
  m_pFrame.reset();
}

// The page number must not be negative here. Asking for page 7 with one entry grows the list from
// 1 to 6 to 11. Growing can move the entries, so a reference returned earlier must not be kept
// across a call with a higher page.
CDspList::PageInfo& CDspList::Page(int page) {
  if (page >= static_cast<int>(m_pages.size())) {
    // Room grows by five pages at a time.
    std::size_t size = m_pages.size();
    while (static_cast<int>(size) <= page) size += 5;
    m_pages.resize(size);
  }
  return m_pages[static_cast<std::size_t>(page)];
}

// Reading never grows the list: a page out of range answers with a shared empty entry, and so
// GetPageWnd gives null for it.
const CDspList::PageInfo& CDspList::Page(int page) const {
  static const PageInfo none;
  if (page < 0 || page >= static_cast<int>(m_pages.size())) return none;
  return m_pages[static_cast<std::size_t>(page)];
}

CDspWnd* CDspList::GetPageWnd(int page) const { return Page(page).wnd.get(); }

Window* CDspList::GetOwner() const { return Window::fromHandle(m_hOwner); }

// ---------------------------------------------------------------- building

void CDspList::SetupFields(int form, const TextMetrics& metrics, CTblData* pCondRecord, int) {
  // The rows are collected first and used only when the whole read succeeds; a database error
  // halfway drops those already read, so no partial form is built.
  std::vector<DspRow> rows;
  platform::dao::Database* db = StationGlobals().pDatabase;
  bool read = false;
  if (db) {
    try {
      CTblData dsp(db, "DSP", m_bExpandCaptions);
      dsp.Init(kDspTableId);
      // A definition without fields counts as a failed read and ends in the same message as a
      // missing database.
      if (dsp.GetFieldCount() > 0) {
        CIdRecordset rs(*db, dsp);
        rs.SetFilter("[LANG] = " + std::to_string(CurrentLanguage()) + " And [TBL] = " + std::to_string(form));
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
          DspRow r;
          r.cnt = dsp.GetLong("CNT");
          r.fld = dsp.GetStr("FLD");
          r.str = dsp.GetLong("STR");
          r.x1 = dsp.GetLong("X1");
          r.x2 = dsp.GetLong("X2");
          r.l1 = dsp.GetByte("L1");
          r.l2 = dsp.GetByte("L2");
          r.y = dsp.GetDbl("Y");
          r.flg = dsp.GetByte("FLG");
          r.cond = dsp.GetStr("COND");
          rows.push_back(std::move(r));
        }
        read = true;
      }
    } catch (const platform::dao::DaoError&) {
      read = false;
    }
  }
  if (!read) {
    CLangMsgBox(langmsg::FailedToOpenTable, std::string("DSP")).Show(nullptr, MB_ICONEXCLAMATION);
    // The cell sizes are set even without rows, so that later layout code has real steps to work
    // with.
    m_nCharWidth = metrics.aveCharWidth;
    m_nLineHeight = metrics.height + metrics.externalLeading + 3;
    return;
  }
  // SetupRows needs the rows of a page side by side, and CNT holds the page in its thousands. A
  // stable sort keeps rows with equal CNT in the order they were read.
  std::stable_sort(rows.begin(), rows.end(), [](const DspRow& a, const DspRow& b) { return a.cnt < b.cnt; });
  SetupRows(rows, metrics, pCondRecord);
}

void CDspList::SetupRows(const std::vector<DspRow>& rows, const TextMetrics& metrics, CTblData* pCondRecord) {
  m_nCharWidth = metrics.aveCharWidth;
  m_nLineHeight = metrics.height + metrics.externalLeading + 3;
  m_nTypeShown = 0;

  // The condition set, made at the first condition: the condition record as
  // CFG, the operator's profile (an empty one before the first login: every
  // right false) and MEM.
  std::unique_ptr<CTblSet> conds;
  // Declared outside the lambda so that the empty profile is still there for the conditions of
  // later rows.
  std::unique_ptr<CTblData> emptyProfile;
  const auto condition = [&](const std::string& text) {
    if (!conds) {
      conds = std::make_unique<CTblSet>(StationGlobals().pDatabase, "CFG");
      if (pCondRecord) conds->AddTable(pCondRecord, true);
      if (CTblData* profile = StationGlobals().pProfile) {
        conds->AddTable(profile);
      } else {
        emptyProfile = std::make_unique<CTblData>(StationGlobals().pDatabase, "OPPROF");
        if (StationGlobals().pDatabase) emptyProfile->Init(kProfileTableId);
        conds->AddTable(emptyProfile.get());
      }
      if (CTblData* mem = StationGlobals().pMem) conds->AddTable(mem);
    }
    return conds->EvalCondText(text);
  };

  // line is the pixel position down the page, widest and lowest the extent of the current page. A
  // new page clears the extents but not line, which a "^" row sets outright.
  int line = 0, widest = 0, lowest = 0;
  int prevPage = 0;
  int dropPage = -1;
  bool readOnly = false;
  // lowest is the top of the lowest row, so one line height more reaches its bottom; the width
  // gets one character as a margin.
  const auto storePage = [&] {
    PageInfo& page = Page(m_nLastPage);
    page.width = m_nCharWidth + widest;
    page.height = m_nLineHeight + lowest;
  };
  // Y counts lines and may be a fraction: with a line height of 20, a Y of 1.5 moves 30 pixels
  // down.
  const auto advance = [&](double y) {
    if (y != 0) line += static_cast<int>(y * m_nLineHeight);
  };
  for (const DspRow& row : rows) {
    // CNT 2010 belongs to page 2.
    const int p = row.cnt / 1000;
    if (dropPage >= 0) {
      if (p == dropPage) continue;
      dropPage = -1;
    }
    // Tested before the page change below, so a page whose first row is a failed "%" takes up no
    // page entry. A failed "%" drops the rest of its page; any other failed row drops just itself
    // and doesn't move line, so the rows after it close up.
    if (!row.cond.empty() && !condition(row.cond)) {
      if (row.fld == "%") dropPage = p;
      continue;
    }
    // Page numbers in the rows may have gaps, while the entries are consecutive: rows 1000 and up,
    // then 3000 and up, become pages 0 and 1. An entry that got no field is used again for the
    // next page.
    if (p != prevPage) {
      storePage();
      if (Page(m_nLastPage).fields > 0) {
        if (m_nLastPage + 1 >= kMaxFormPages) {
          StationMessage("Error - Display form page [" + std::to_string(p) + "] beyond the last page; left out",
                         "", msgbox::Ok | msgbox::IconExclamation);
          dropPage = p;
          continue;
        }
        ++m_nLastPage;
        // Called for its side effect: it makes the entry exist.
        Page(m_nLastPage);
      }
      widest = lowest = 0;
      prevPage = p;
    }
    const std::string& fld = row.fld;
    const char kind = fld.empty() ? '\0' : fld[0];
    if (fld == "^") {
      line = static_cast<int>(row.y * m_nLineHeight);
      continue;
    }
    if (fld == "+") {
      advance(row.y);
      continue;
    }
    if (fld == "%") {
      Page(m_nLastPage).textId = row.str;
      Page(m_nLastPage).help = row.x1;
      continue;
    }
    // What follows the "?" is compiled at once and kept as a rule; the row makes no field and
    // takes no space.
    if (kind == '?') {
      ParseCalc(std::string_view(fld).substr(1));
      continue;
    }
    if (fld == "$") {
      m_nTitleId = row.str;
      m_nTitleSize = row.x2;
      m_nTitleFlags = row.flg;
      m_nTopOffset = static_cast<int>(row.y * m_nLineHeight);
      m_nDefaultHelp = row.x1;
      continue;
    }
    // Holds for the rows that follow, across pages too, until another "|" row changes it.
    if (fld == "|") {
      readOnly = row.x1 != 0;
      continue;
    }
    // The field number is also an offset into the control ids, and their ranges lie close
    // together: the lookup button of field 501 would have id 10101, the check box id of field 0.
    if (FieldCount() >= kMaxFormFields) {
      StationMessage("Error - Display field [" + fld + "] beyond the form's " + std::to_string(kMaxFormFields) +
                         " fields; left out",
                     "", msgbox::Ok | msgbox::IconExclamation);
      continue;
    }
    Point ptPrompt, ptCtl;
    std::uint16_t promptLen, ctlLen;
    // From 0 up, X1 and X2 are columns: column 5 with 8-pixel characters is pixel 40. A negative
    // X2 packs two per-mille values: -500250 gives -500 across, with the sign kept, and 250 down,
    // because C++ division and remainder both round towards zero.
    if (row.x2 >= 0) {
      ptPrompt = Point{row.x1 * m_nCharWidth, line};
      ptCtl = Point{row.x2 * m_nCharWidth, line};
      promptLen = static_cast<std::uint16_t>(row.l1 * m_nCharWidth);
      ctlLen = static_cast<std::uint16_t>(row.l2 * m_nCharWidth);
      widest = std::max({widest, (row.x1 + row.l1) * m_nCharWidth, (row.x2 + row.l2) * m_nCharWidth});
      lowest = std::max(lowest, line);
    } else {
      // Anchored: per-mille position across and down, the prompt on the current line.
      ptCtl = Point{row.x2 / 1000, -(row.x2 % 1000)};
      // X1, L1 and L2 are taken as they are, not multiplied by the character width, and an
      // anchored field doesn't widen the page.
      ptPrompt = Point{row.x1, line};
      promptLen = row.l1;
      ctlLen = row.l2;
    }
    const std::uint8_t flags = readOnly ? static_cast<std::uint8_t>(row.flg | dspflag::ReadOnly) : row.flg;
    // Only fields really made are counted. CreateEditPrompts deals out m_fields by these counts,
    // so one too many would push later fields onto the wrong page.
    if (CreateEditPrompt(fld, row.str, ptPrompt, ptCtl, promptLen, ctlLen, flags)) ++Page(m_nLastPage).fields;
    // Done even when the field could not be made, so the rows below keep their places. A Y of 0
    // leaves the next row on the same line.
    advance(row.y);
  }
  // The last page has no page change after it, so its size is stored here.
  storePage();
}

// The first character of the name picks the class: none or '@' a label, '*' a command button,
// anything else a record field whose item type decides. A missing item or unknown type is reported
// and gives null, with m_fields unchanged, so the next field takes the same number.
CDspField* CDspList::CreateEditPrompt(const std::string& name, int textId, Point ptPrompt, Point ptCtl,
                                      std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags) {
  std::string prompt = textId >= 0 ? LangString(textId, langtype::General) : std::string{};
  const int n = FieldCount();
  std::unique_ptr<CDspField> field;
  if (name.empty() || name[0] == '@') {
    field = std::make_unique<CDspLabel>(name, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags);
  } else if (name[0] == '*') {
    field = std::make_unique<CDspCmdBtn>(name, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags);
  } else {
    CFldItem* item = m_pRecord ? m_pRecord->FindField(name) : nullptr;
    if (!item && m_pRecord2) item = m_pRecord2->FindField(name);
    if (!item) {
      CLangMsgBox(kMsgDisplayFieldMissing, name).Show(nullptr, MB_ICONEXCLAMATION);
      return nullptr;
    }
    switch (item->GetType()) {
      case FLD_STRING: field = std::make_unique<CDspString>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags); break;
      case FLD_DOUBLE: field = std::make_unique<CDspDouble>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags); break;
      case FLD_LONGINT: field = std::make_unique<CDspLongInt>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags); break;
      case FLD_BYTE: field = std::make_unique<CDspByte>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags); break;
      case FLD_BOOL:
        if (prompt.empty()) prompt = " ";
        field = std::make_unique<CDspBool>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags);
        break;
      case FLD_TIME: field = std::make_unique<CDspTime>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags); break;
      case FLD_WEIGHT: field = std::make_unique<CDspWeight>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags); break;
      case FLD_RATE: field = std::make_unique<CDspRate>(item, n, prompt, ptPrompt, ptCtl, promptLen, ctlLen, flags); break;
      default:
        CLangMsgBox(kMsgDisplayFieldType, name, item->GetType()).Show(nullptr, MB_ICONEXCLAMATION);
        return nullptr;
    }
  }
  m_fields.push_back(std::move(field));
  // The chain points at the field objects, not at slots of the vector, so it survives the vector's
  // growth.
  if (n > 0) m_fields[static_cast<std::size_t>(n - 1)]->m_pNext = m_fields.back().get();
  return m_fields.back().get();
}

void CDspList::CreateEditPrompts(Window* owner) {
  m_hOwner = owner ? owner->handle() : Handle{};
  m_pFrame = std::make_unique<CDspFrm>(owner, this);
  // Runs on across the pages: with counts 3 and 2, page 0 gets fields 0 to 2 and page 1 gets
  // fields 3 and 4.
  std::size_t next = 0;
  for (int p = 0; p <= m_nLastPage; ++p) {
    PageInfo& page = Page(p);
    auto wnd = std::make_unique<CDspWnd>();
    const std::uint32_t style = WS_CHILD | (p == m_nCurPage ? WS_VISIBLE : 0u);
    wnd->create("DspWnd", "", style, Rect{0, 0, 1400, 1400}, m_pFrame.get(), kDspWndId);
    wnd->m_pForm = this;
    for (int i = 0; i < page.fields && next < m_fields.size(); ++i, ++next) m_fields[next]->CreatePrompt(wnd.get());
    page.wnd = std::move(wnd);
  }
  // One scroll step is one character across or one line down.
  m_pFrame->SetSteps(m_nCharWidth, m_nLineHeight);
  m_pFrame->SetContentSize(Page(0).width, Page(0).height);
  m_pFrame->SetScrollBars();
}

// Returns the summed pixel width of the tab texts alone, without the tabs' own margins. Without a
// device context the tabs are still inserted and the result is 0.
int CDspList::InsertTabs(TabControl& tab, Window& wnd) {
  auto dc = wnd.getDC();
  int total = 0;
  for (int p = 0; p <= m_nLastPage; ++p) {
    const int id = Page(p).textId;
    // A page without a text id is labelled by its number counted from 1.
    const std::string text = id == -1 ? std::to_string(p + 1) : LangString(id, langtype::General);
    tab.insertItem(p, text);
    if (dc) total += dc->textExtent(text).cx;
  }
  return total;
}

// ---------------------------------------------------------------- rules

void CDspList::ParseCalc(std::string_view rule) {
  std::string compiled = CompileFormRule(rule, *this);
  // A rule acts only through its targets: one without them is said and never run.
  bool hasTarget = false;
  CExprScanner scanner{compiled};
  for (std::string t; !(t = scanner.NextPostfixToken()).empty();)
    if (t[0] == ':' || t[0] == '#') hasTarget = true;
  if (!hasTarget) {
    StationMessage("Form rule without a target: " + std::string(rule), "", msgbox::Ok);
    return;
  }
  m_rules.push_back(std::move(compiled));
}

// The first letter of the text picks its bit, so a new message needs a letter of its own to be
// reported separately. Rules run again and again as fields change, and without the bit the box
// would come up each time.
void CDspList::TypeMessage(const char* text) {
  const unsigned bit = text[0] == 'D' ? kDblTypeShown : text[0] == 'T' ? kTimeTypeShown : kUnknownTypeShown;
  if (m_nTypeShown & bit) return;
  m_nTypeShown |= bit;
  StationMessage(text, "", msgbox::Ok);
}

// Runs a postfix rule on a value stack. With the tokens _2, 5, O61, :4 and field 2 holding 5, it
// pushes 5 and 5, operator 61 ('=') leaves 1, and field 4 is enabled.
void CDspList::EvalCalc(const std::string& compiled) {
  CValStack stack;
  CExprScanner scanner{compiled};
  std::string t;
  while (!(t = scanner.NextPostfixToken()).empty()) {
    if (t[0] == '_') {
      CDspField* f = FieldAt(std::atoi(t.c_str() + 1));
      if (!f || !f->GetItem()) continue;
      // Reads what is typed now, so the rule judges the screen and not the last value read. It
      // writes the item's new value as a side effect.
      f->ReadEditCtl();
      CFldItem* item = f->GetItem();
      switch (f->GetType()) {
        case FLD_STRING: stack.PushText(static_cast<CFldString*>(item)->GetNew()); break;
        case FLD_BYTE: stack.PushNumber(static_cast<CFldByte*>(item)->GetNew()); break;
        case FLD_BOOL: stack.PushNumber(static_cast<CFldBool*>(item)->GetNew() ? 1 : 0); break;
        case FLD_DOUBLE: TypeMessage("Dbl Type"); break;
        case FLD_TIME: TypeMessage("Time Type"); break;
        default: TypeMessage("Unknown Type"); break;
      }
    } else if (t[0] == 'O' && t.size() > 1) {
      // The number after the O is the operator's character code: O43 is '+'.
      const int code = std::atoi(t.c_str() + 1);
      double r = 0;
      // '&' and '|' are kept out because they take texts and numbers alike, through Truth.
      if (stack.TopKind() == CValStack::kText && code != '&' && code != '|') {
        const std::string b = stack.PopText(), a = stack.PopText();
        switch (code) {
          case '=': r = a == b; break;
          case '!': r = a != b; break;
          case '<': r = b < a; break;
          case '[': r = b <= a; break;
          case '>': r = b > a; break;
          case ']': r = b >= a; break;
          default: r = 0; break;  // no arithmetic on texts
        }
      } else if (code == '&' || code == '|') {
        // Both values are popped before they are combined; calling Truth inside && or || could
        // skip the second call and leave its value on the stack.
        const bool b = Truth(stack), a = Truth(stack);
        r = code == '&' ? (a && b) : (a || b);
      } else {
        // The value pushed last comes off first, as b. With 7 and then 2 pushed, '-' gives 7 - 2,
        // while '<' tests 2 < 7.
        const double b = stack.PopNumber(), a = stack.PopNumber();
        switch (code) {
          case '=': r = a == b; break;
          case '!': r = a != b; break;
          case '<': r = b < a; break;
          case '[': r = b <= a; break;
          case '>': r = b > a; break;
          case ']': r = b >= a; break;
          case '+': r = a + b; break;
          case '-': r = a - b; break;
          case '*': r = a * b; break;
          case '/':
          case '\\':
            if (b == 0) {
              StationMessage("Division by zero in a form rule", "", msgbox::Ok);
              r = 0;
            } else {
              r = code == '/' ? a / b : std::trunc(std::trunc(a) / std::trunc(b));
            }
            break;
          default:
            StationMessage(std::string("Operator ") + static_cast<char>(code) + " has no value in a form rule", "",
                           msgbox::Ok);
            r = 0;
            break;
        }
      }
      stack.PushNumber(r);
    } else if (t[0] == ':' || t[0] == '#') {
      double value = 0;
      if (stack.TopKind() == CValStack::kText) value = NumberOf(stack.PopText());
      else value = stack.PopNumber();
      // Cut towards zero, so a result of 0.9 counts as 0 and disables its targets.
      const int result = static_cast<int>(std::trunc(value));
      // Targets standing in a row share one result, and the rule ends after them. '#' hands the
      // number itself to Show, leaving the field to decide what values other than 0 and 1 mean.
      for (; !t.empty() && (t[0] == ':' || t[0] == '#'); t = scanner.NextPostfixToken()) {
        CDspField* f = FieldAt(std::atoi(t.c_str() + 1));
        if (!f) continue;
        if (t[0] == ':') f->Enable(result != 0);
        else f->Show(result);
      }
      return;
    } else if (t == "\"T\"") {
      // These two literals stand for true and false, and must be tested before the general text
      // case, which would push them as texts.
      stack.PushNumber(1);
    } else if (t == "\"F\"") {
      stack.PushNumber(0);
    } else if (t[0] == '"') {
      stack.PushText(t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string{});
    } else {
      stack.PushNumber(NumberOf(t));
    }
  }
}

// Rules run in the order of their rows, so when two act on the same target the later one wins.
void CDspList::RecalcAll() {
  for (const std::string& rule : m_rules) EvalCalc(rule);
}

// Expects the id of a main control, 600 + n. The search is by plain text, so "_1" also finds rules
// naming _12; such a rule is merely worked out again from the current values. The owner is told by
// post, and so hears of it after this call.
void CDspList::RecalcOnChange(int controlId) {
  const int n = controlId - kCtlIdBase;
  const std::string key = "_" + std::to_string(n);
  for (const std::string& rule : m_rules)
    if (rule.find(key) != std::string::npos) EvalCalc(rule);
  if (Window* owner = GetOwner()) owner->post(WM_FIELDCHANGED, static_cast<WParam>(n), 0);
}

// ---------------------------------------------------------------- pages

void CDspList::SelectPage(int page) {
  if (page < 0 || page > m_nLastPage) return;
  m_nCurPage = page;
  for (int p = 0; p <= m_nLastPage; ++p)
    if (CDspWnd* w = GetPageWnd(p)) w->show(p == page);
  RecalcAll();
  if (m_pFrame) {
    // Pages differ in size, so the scroll range has to follow the page now shown.
    m_pFrame->SetContentSize(Page(page).width, Page(page).height);
    m_pFrame->SetScrollBars();
  }
}

// With a y of 0 the frame starts below the title space. Height 400 and offset 30 give top 30 and
// bottom 400; a y of 50 gives top 50 and bottom 420.
void CDspList::Size(int width, int height, int x, int y) {
  if (m_pFrame) {
    const int top = y == 0 ? m_nTopOffset : y;
    m_pFrame->move(Rect{x, top, x + width, top + height - m_nTopOffset});
  }
  // The fields get the size of the whole view, not of the frame; command buttons place themselves
  // by it.
  for (auto& f : m_fields) f->MoveField(width, height);
}

void CDspList::ScrollPage() {
  CDspWnd* w = GetPageWnd(m_nCurPage);
  if (!w || !m_pFrame) return;
  // Scrolling moves the page the other way: at position 120 its left edge is at -120.
  const int x = -m_pFrame->GetHorzPos(), y = -m_pFrame->GetVertPos();
  w->move(Rect{x, y, x + 1000, y + 1000});
}

void CDspList::ShowForm(int showCommand) {
  if (m_pFrame) m_pFrame->show(showCommand != 0);
  if (CDspWnd* w = GetPageWnd(m_nCurPage)) w->show(showCommand != 0);
}

void CDspList::SetBkBrush(const Brush* brush) {
  m_pBrush = brush;
  if (CDspWnd* w = GetPageWnd(m_nCurPage)) w->invalidate();
}

const Brush* CDspList::GetCtlBrush(Window* control) const {
  // Static, so the brush is still valid when the caller paints with it after the return.
  static const Brush face{kButtonFaceColour};
  // Prompts, and below them ids that fit no field, are painted with the form's own brush. So are
  // fields without an item, Bytes and Bools; the main controls of the other types get the
  // button-face colour.
  if (!control || control->id() == -1 || control->id() == kTitlePromptId) return m_pBrush;
  CDspField* f = FieldAt(control->id() - kCtlIdBase);
  if (!f) return m_pBrush;
  const int type = f->GetType();
  if (type == 0 || type == FLD_BYTE || type == FLD_BOOL) return m_pBrush;
  return &face;
}

int CDspList::GetHelpTopic() const {
  const int help = Page(m_nCurPage).help;
  return help >= 1 ? help : m_nDefaultHelp;
}

// ---------------------------------------------------------------- values

CDspField* CDspList::FindField(const std::string& name, int* position) const {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (m_fields[i]->GetName() == name) {
      if (position) *position = static_cast<int>(i);
      return m_fields[i].get();
    }
  }
  return nullptr;
}

// The type test is what makes the static_cast valid, so callers must pass the FLD_ constant that
// belongs to Item.
template <class Item>
Item* CDspList::Typed(const std::string& name, int type) const {
  CDspField* f = FindField(name);
  if (!f || f->GetType() != type || !f->GetItem()) return nullptr;
  return static_cast<Item*>(f->GetItem());
}

// Gives null and changes nothing when the name is missing or has another type. Only the first
// field of that name is redrawn; RefreshChanged reaches others that share the item.
#define DSP_SET(Fn, ItemT, TYPE, ValueT)                      \
  CDspField* CDspList::Fn(const std::string& name, ValueT value) { \
    auto* item = Typed<ItemT>(name, TYPE);                    \
    if (!item) return nullptr;                                \
    item->SetNew(value);                                      \
    CDspField* f = FindField(name);                           \
    f->ShowCurrent();                                         \
    return f;                                                 \
  }
// The control is read first, so the caller gets what is typed now. A missing or differently typed
// field gives the Zero value, which can't be told from a real zero.
#define DSP_GET(Fn, ItemT, TYPE, ResultT, Zero) \
  ResultT CDspList::Fn(const std::string& name) { \
    auto* item = Typed<ItemT>(name, TYPE);      \
    if (!item) return Zero;                     \
    FindField(name)->ReadEditCtl();             \
    return item->GetNew();                      \
  }

DSP_SET(SetStr, CFldString, FLD_STRING, const std::string&)
DSP_GET(GetStr, CFldString, FLD_STRING, std::string, std::string{})
DSP_SET(SetDbl, CFldDouble, FLD_DOUBLE, double)
DSP_GET(GetDbl, CFldDouble, FLD_DOUBLE, double, 0.0)
DSP_SET(SetByte, CFldByte, FLD_BYTE, std::uint8_t)
DSP_GET(GetByte, CFldByte, FLD_BYTE, std::uint8_t, 0)
DSP_SET(SetBoolValue, CFldBool, FLD_BOOL, bool)
DSP_GET(GetBool, CFldBool, FLD_BOOL, bool, false)
DSP_SET(SetWt, CFldWeight, FLD_WEIGHT, const CWtValue&)
DSP_GET(GetWt, CFldWeight, FLD_WEIGHT, CWtValue, CWtValue(0.0, 0))
DSP_SET(SetTimeValue, CFldTime, FLD_TIME, const CDateTime&)
DSP_GET(GetTime, CFldTime, FLD_TIME, CDateTime, CDateTime())

#undef DSP_SET
#undef DSP_GET

void CDspList::ShowValues() {
  for (auto& f : m_fields) f->ShowStored();
}
// Brings values set directly on the items to the screen; fields whose item is not marked as
// changed keep what is typed in them.
void CDspList::RefreshChanged() {
  for (auto& f : m_fields)
    if (f->GetItem() && f->GetItem()->GetChanged()) f->ShowCurrent();
}
// Compares the controls with the items, so typed text that has not been read yet counts.
bool CDspList::AnyChanged() {
  return std::any_of(m_fields.begin(), m_fields.end(), [](auto& f) { return f->IsChanged(); });
}
void CDspList::ReadChanged() {
  for (auto& f : m_fields)
    if (f->IsChanged()) f->ReadEditCtl();
}
// Fields flagged Keep stay as they are, and command buttons have no item to reset.
void CDspList::ClearAll(int mode) {
  for (auto& f : m_fields) {
    if ((f->GetFlags() & dspflag::Keep) || !f->GetItem()) continue;
    f->GetItem()->Reset(mode);
    f->ShowCurrent();
  }
}
void CDspList::RefreshWeights() {
  for (auto& f : m_fields)
    if (auto* w = dynamic_cast<CDspWeight*>(f.get())) w->ChangeUnit(kDefaultUnitStep);
}

// The one range check for field numbers: callers can subtract a base from an unrelated control id
// and get null.
CDspField* CDspList::FieldAt(int n) const {
  if (n < 0 || n >= FieldCount()) return nullptr;
  return m_fields[static_cast<std::size_t>(n)].get();
}

// occurrence counts from 1, and lower values are taken as 1. With fields A, B, A, the second A is
// number 2; a third gives -1.
int CDspList::FieldNumber(std::string_view name, int occurrence) const {
  int seen = 0;
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (m_fields[i]->GetName() != name) continue;
    if (++seen >= std::max(occurrence, 1)) return static_cast<int>(i);
  }
  return -1;
}

void CDspList::SetFocus(const std::string& name) {
  if (CDspField* f = FindField(name)) f->SetFocus();
}

// ---------------------------------------------------------------- notifications

void CDspList::SpinValue(int controlId, int step) {
  // FieldAt may give null here; dynamic_cast passes null through, so neither branch is taken.
  CDspField* f = FieldAt(controlId - kUnitSpinIdBase);
  if (auto* w = dynamic_cast<CDspWeight*>(f)) w->ChangeUnit(step);
  else if (auto* r = dynamic_cast<CDspRate*>(f)) r->ChangeUnit(step);
}

void CDspList::OnFieldCommand(int, int controlId) {
  if (CDspField* f = FieldAt(controlId - kCtlIdBase)) f->OnCommand(GetPageWnd(m_nCurPage));
}

void CDspList::OnDateButton(int controlId) {
  const int n = controlId - kTimeCheckIdBase;
  CDspField* f = FieldAt(n);
  if (!f) return;
  f->OnDateButton();
  // RecalcOnChange wants the main control's id, so 10104 becomes field 3 and then 603.
  RecalcOnChange(kCtlIdBase + n);
}

// Nothing happens while the form is locked. The field deals with its own text before the owner's
// message is posted, so the owner finds the field already settled.
void CDspList::OnFieldKillFocus(int controlId, Window* page) {
  if (m_bLocked) return;
  CDspField* f = FieldAt(controlId - kCtlIdBase);
  if (!f) return;
  m_pCurField = f;
  f->OnCommand(page);
  if (Window* owner = GetOwner()) owner->post(WM_FIELDLEFT, static_cast<WParam>(controlId), 0);
}

// Sent, not posted: the form pointer in the message is used while this call is still running, when
// the form exists.
void CDspList::NotifyOwner(int controlId) {
  if (Window* owner = GetOwner())
    owner->send(WM_NEWSELWND, static_cast<WParam>(controlId), reinterpret_cast<LParam>(this));
}

// 0 means that the id belongs to no String field; a String without a lookup gives kNoLookup, 255.
int CDspList::GetLookupTable(int controlId) const {
  auto* s = dynamic_cast<CDspString*>(FieldAt(controlId - kLookupIdBase));
  if (!s || s->GetType() != FLD_STRING) return 0;
  return s->GetLookup();
}

// ---------------------------------------------------------------- the view's face

void CDspList::FocusFirstField() {
  if (!m_fields.empty()) m_fields.front()->SetFocus();
}

void CDspList::FocusField(int field) {
  if (CDspField* f = FieldAt(field)) f->SetFocus();
}

// An empty result means no String field, while kNoLookup means a String without a lookup.
std::optional<int> CDspList::LookupKind(int field) {
  auto* s = dynamic_cast<CDspString*>(FieldAt(field));
  if (!s || s->GetType() != FLD_STRING) return std::nullopt;
  return s->GetLookup();
}

std::string CDspList::ReadEditCtl(int field) {
  CDspField* f = FieldAt(field);
  if (!f || f->GetType() != FLD_STRING) return {};
  f->ReadEditCtl();
  // The item needs no null test: a field takes its type from its item, so type String implies that
  // there is one.
  return static_cast<CFldString*>(f->GetItem())->GetNew();
}

void CDspList::SetChosenText(int field, const std::string& text) {
  CDspField* f = FieldAt(field);
  if (!f || f->GetType() != FLD_STRING) return;
  static_cast<CFldString*>(f->GetItem())->SetNew(text);
  f->ShowCurrent();
}
