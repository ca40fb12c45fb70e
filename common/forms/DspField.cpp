/*
 * Shows record items on form pages: a base class with the prompt and geometry, and fields for
 * text, numbers, check boxes, command buttons and labels. CreatePrompt makes the prompt and then
 * calls the derived CreateCtl, which for fields with an item ends by showing its value. Input
 * stays in the control until ReadEditCtl hands it to the item with SetNew; IsChanged reports a
 * difference before that. The item pointer is not owned, except that a label brings its own item.
 * Destroying the controls drops input that was not read.
 */
#include "common/forms/DspField.h"

#include <algorithm>

#include "common/forms/FldGrid.h"
#include "common/forms/IdAutoComplete.h"
#include "common/core/Station.h"
#include "common/records/FldNumbers.h"
#include "common/records/FldString.h"
#include "common/records/FldUnitItem.h"
#include "common/station/SysSettings.h"
#include "common/ui/NumEdit.h"
#include "common/ui/SchemeButton.h"
#include "common/ui/TextEdit.h"
#include "common/values/NumText.h"

using namespace platform::win;

namespace {
// Shared by all forms as the height of one row. It is read while controls are being created, so a
// new height does not resize existing ones.
int g_charHeight = 18;
bool g_picker = true;
}  // namespace

int FormCharHeight() { return g_charHeight; }
void SetFormCharHeight(int height) { g_charHeight = height > 0 ? height : 18; }
bool DatePickerAvailable() { return g_picker; }
void SetDatePickerAvailable(bool on) { g_picker = on; }

// ---------------------------------------------------------------- base

CDspField::CDspField(CFldItem* pItem, int index, std::string prompt, Point ptPrompt, Point ptCtl,
                     std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags)
    : m_pItem(pItem),
      m_ptPrompt(ptPrompt),
      m_strPrompt(std::move(prompt)),
      m_ptCtl(ptCtl),
      m_nIndex(index),
      m_nPromptLen(promptLen),
      m_nCtlLen(ctlLen),
      m_byFlags(flags) {}

CDspField::~CDspField() = default;

// A prompt "Weight" becomes "Weight:", unless the field has an item with an empty name.
std::string CDspField::PromptCaption() const {
  if (m_pItem && m_pItem->GetName().empty()) return m_strPrompt;
  return m_strPrompt + ":";
}

void CDspField::CreatePrompt(Window* pPage) {
  // The point (0, 0) means not placed, for the prompt here and for the control below; each can
  // exist without the other.
  if (!(m_ptPrompt == Point{}) && HasPrompt()) {
    m_pPrompt = std::make_unique<Static>();
    std::uint32_t style = WS_CHILD | WS_VISIBLE | (m_byFlags & dspflag::RightPrompt ? SS_RIGHT : SS_LEFT);
    // Titles get an id of their own so they can be found among the statics, which share -1.
    int id = m_byFlags & dspflag::Title ? kTitlePromptId : -1;
    m_pPrompt->create(pPage, id,
                      Rect{m_ptPrompt.x, m_ptPrompt.y, m_ptPrompt.x + m_nPromptLen, m_ptPrompt.y + FormCharHeight()},
                      style, PromptCaption());
  }
  if (!(m_ptCtl == Point{})) CreateCtl(pPage);
}

void CDspField::SetCtlText(const std::string& text) {
  if (m_pCtl) m_pCtl->setText(text);
}

// The height is counted in character rows, the width is taken as it is.
Rect CDspField::CtlRect(int heightCells) const {
  return Rect{m_ptCtl.x, m_ptCtl.y, m_ptCtl.x + m_nCtlLen, m_ptCtl.y + heightCells * FormCharHeight()};
}

// Prefers the new value when the item is marked as changed, so a page that is destroyed and built
// again still shows edits that were read back. Without an item it calls ShowStored, which must
// cope with that.
void CDspField::ShowByMark() {
  if (m_pItem && m_pItem->GetChanged()) ShowCurrent();
  else ShowStored();
}

void CDspField::DestroyPrompt() { m_pPrompt.reset(); }

// Accepts null, so callers can pass controls that this field does not have. The alive test covers
// a window already destroyed, as happens to children when their page goes, while the object still
// exists.
void CDspField::ShowWindow(Window* w, bool show) {
  if (w && w->alive()) w->show(show);
}

void CDspField::EnableWindow(Window* w, bool enable) {
  if (w && w->alive()) w->enable(enable);
}

// ---------------------------------------------------------------- String

CDspString::CDspString(CFldItem* pItem, int index, std::string prompt, Point ptPrompt, Point ptCtl,
                       std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags)
    : CDspField(pItem, index, std::move(prompt), ptPrompt, ptCtl, promptLen, ctlLen, flags) {
  // "Code~3" leaves the prompt "Code" and lookup 3. Clamping before the cast turns 300 into 255,
  // where a bare cast would give 44.
  if (std::size_t tilde = m_strPrompt.find('~'); tilde != std::string::npos) {
    long lookup = 0;
    ParseIntegerText(std::string_view(m_strPrompt).substr(tilde + 1), lookup);
    m_byLookup = static_cast<std::uint8_t>(std::clamp<long>(lookup, 0, 255));
    m_strPrompt.erase(tilde);
  }
  // What a password edit hides stays out of change texts and dumps too.
  if (m_pItem && (m_byFlags & dspflag::Password) && !(m_byFlags & dspflag::Grid)) m_pItem->SetSecret(true);
}

// Goes through DestroyCtl for its order of release, which member destruction alone would not
// guarantee.
CDspString::~CDspString() { DestroyCtl(); }

// Null for a missing item as well as for one of another type, so callers need a single test.
CFldString* CDspString::Str() const {
  return m_pItem && m_pItem->GetType() == FLD_STRING ? static_cast<CFldString*>(m_pItem) : nullptr;
}

// The cast holds because CreateCtl puts nothing but a CTextEdit into m_pCtl. In grid fields the
// result is null.
CTextEdit* CDspString::GetEdit() const { return static_cast<CTextEdit*>(m_pCtl.get()); }

void CDspString::CreateCtl(Window* pPage) {
  const int ch = FormCharHeight();
  if (m_byFlags & dspflag::Grid) {
    m_pGrid = std::make_unique<CFldGrid>();
    m_pGrid->Create(pPage, CtlId(), CtlRect(m_byFlags & dspflag::Password ? 1 : 4),
                    WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | (ReadOnly() ? WS_DISABLED : 0));
  } else {
    auto edit = std::make_unique<CTextEdit>();
    std::uint32_t style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
    if (m_byFlags & dspflag::Password) style |= ES_PASSWORD;
    if (ReadOnly()) style |= ES_READONLY;
    edit->create(pPage, CtlId(), CtlRect(), style);
    // A length of 0 means the item sets no limit.
    if (m_pItem && m_pItem->GetLength() != 0) edit->setLimitText(m_pItem->GetLength());
    edit->m_bUpper = (m_byFlags & dspflag::Upper) ? 1 : 0;
    // The local pointer is empty after this move, so the code below reaches the edit through
    // m_pCtl or GetEdit.
    m_pCtl = std::move(edit);
    if (m_byLookup != kNoLookup) {
      m_pButton = std::make_unique<Button>();
      // The button is a square just right of the edit, outside CtlRect, so a layout has to leave
      // one character height free there.
      int x = m_ptCtl.x + m_nCtlLen;
      m_pButton->create(pPage, kLookupIdBase + m_nIndex, Rect{x, m_ptCtl.y, x + ch, m_ptCtl.y + ch},
                        WS_CHILD | WS_VISIBLE | WS_BORDER | BS_PUSHBUTTON | (ReadOnly() ? WS_DISABLED : 0), "...");
      // Gives the edit the same id as the button, tying both to this field's lookup.
      GetEdit()->m_nCommandId = kLookupIdBase + m_nIndex;
    }
    // Completion is offered for lookup numbers 0 to 15, and not where the user cannot type.
    if (SysSettings().bAutoCmpl && m_byLookup < 16 && !ReadOnly()) {
      m_pAuto = std::make_unique<CIdAutoComplete>();
      m_pAuto->Attach(m_pCtl.get());
      m_pAuto->Load(StationGlobals().pDatabase, m_byLookup);
    }
  }
  ShowByMark();
}

// The completion helper is attached to the edit, so it is released first.
void CDspString::DestroyCtl() {
  m_pAuto.reset();
  m_pButton.reset();
  m_pCtl.reset();
  m_pGrid.reset();
  DestroyPrompt();
}

void CDspString::ShowText(const std::string& text) {
  if (m_pCtl) m_pCtl->setText(text);
  if (m_pGrid) m_pGrid->SetLines(text);
}

void CDspString::ShowStored() {
  if (CFldString* s = Str()) ShowText(s->GetStored());
}

void CDspString::ShowCurrent() {
  if (CFldString* s = Str()) ShowText(s->GetNew());
}

std::string CDspString::ControlText() const {
  if (m_pGrid) return m_pGrid->GetLines();
  return m_pCtl ? m_pCtl->text() : std::string{};
}

bool CDspString::IsChanged() {
  CFldString* s = Str();
  if (!s) return false;
  if (s->GetChanged()) return true;
  // With no control ControlText returns an empty string, which would look like a text the user had
  // erased. ReadEditCtl has the same guard, or it would blank the item.
  if (!m_pCtl && !m_pGrid) return false;
  return ControlText() != s->GetStored();
}

void CDspString::ReadEditCtl() {
  CFldString* s = Str();
  if (!s || (!m_pCtl && !m_pGrid)) return;
  s->SetNew(ControlText());
}

// Trims white space at both ends of an edited text. It changes the control alone; the item gets
// the text at the next ReadEditCtl. A stored text with outer blanks stays as it is until the user
// edits it.
void CDspString::OnCommand(Window*) {
  if (!m_pCtl || !IsChanged()) return;
  const std::string& t = m_pCtl->text();
  std::size_t a = t.find_first_not_of(" \t\r\n\v\f");
  // For two blanks, "AB" and a blank, the first kept position is 2 and the last 3, so the length
  // is 3 - 2 + 1 = 2. A text of nothing but blanks becomes empty.
  std::string trimmed = a == std::string::npos ? std::string{} : t.substr(a, t.find_last_not_of(" \t\r\n\v\f") - a + 1);
  if (trimmed != t) m_pCtl->setText(trimmed);
}

void CDspString::Show(int flag) {
  for (Window* w : {static_cast<Window*>(m_pCtl.get()), static_cast<Window*>(m_pPrompt.get()),
                    static_cast<Window*>(m_pButton.get()), static_cast<Window*>(m_pGrid.get())})
    ShowWindow(w, flag == 1);
}

void CDspString::Enable(bool enable) {
  // A read-only edit refuses typing through its style and can stay enabled; the button and the
  // grid have to stay disabled instead.
  EnableWindow(m_pCtl.get(), enable);
  EnableWindow(m_pPrompt.get(), enable);
  EnableWindow(m_pButton.get(), enable && !ReadOnly());
  EnableWindow(m_pGrid.get(), enable && !ReadOnly());
}

void CDspString::SetFocus() {
  if (m_pCtl) m_pCtl->setFocus();
  else if (m_pGrid) m_pGrid->setFocus();
}

// ---------------------------------------------------------------- numbers

CNumEdit* CDspNumber::GetEdit() const { return static_cast<CNumEdit*>(m_pCtl.get()); }

void CDspNumber::CreateCtl(Window* pPage) {
  auto edit = std::make_unique<CNumEdit>();
  // A one-line edit: it aligns to the right by itself, and Enter stays the view's.
  std::uint32_t style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_RIGHT;
  if (ReadOnly()) style |= ES_READONLY;
  edit->create(pPage, CtlId(), CtlRect(), style);
  // The Password bit hides nothing in a number field; here it sets m_bNegative.
  edit->m_bNegative = (m_byFlags & dspflag::Password) ? 1 : 0;
  m_pCtl = std::move(edit);
  // Runs the ShowStored or ShowCurrent of the derived number class, and has to follow the move
  // because SetCtlText drops text while m_pCtl is null.
  ShowByMark();
}

void CDspNumber::DestroyCtl() {
  m_pCtl.reset();
  DestroyPrompt();
}

void CDspNumber::Show(int flag) {
  ShowWindow(m_pCtl.get(), flag == 1);
  ShowWindow(m_pPrompt.get(), flag == 1);
}

void CDspNumber::Enable(bool enable) {
  EnableWindow(m_pCtl.get(), enable);
  EnableWindow(m_pPrompt.get(), enable);
}

void CDspNumber::SetFocus() {
  if (m_pCtl) m_pCtl->setFocus();
}

namespace {
// Text the parser refuses counts as 0, so it is no change against a stored 0 but is one against a
// stored 5.
std::int32_t TextInteger(const std::string& text) {
  long v = 0;
  if (!ParseIntegerText(text, v)) return 0;
  return static_cast<std::int32_t>(v);
}
}  // namespace

void CDspLongInt::ShowValue(std::int32_t value) { SetCtlText(std::to_string(value)); }

void CDspLongInt::ShowStored() {
  if (GetType() == FLD_LONGINT) ShowValue(static_cast<CFldLongInt*>(m_pItem)->GetStored());
}

void CDspLongInt::ShowCurrent() {
  if (GetType() == FLD_LONGINT) ShowValue(static_cast<CFldLongInt*>(m_pItem)->GetNew());
}

// Compares numbers rather than texts, so another spelling of the same number is not a change.
bool CDspLongInt::IsChanged() {
  if (GetType() != FLD_LONGINT) return false;
  auto* item = static_cast<CFldLongInt*>(m_pItem);
  return item->GetChanged() || (m_pCtl && TextInteger(m_pCtl->text()) != item->GetStored());
}

void CDspLongInt::ReadEditCtl() {
  if (GetType() == FLD_LONGINT && m_pCtl) static_cast<CFldLongInt*>(m_pItem)->SetNew(TextInteger(m_pCtl->text()));
}

// Flag 0x20 gives two decimals and wins over 0x40 with four: 2.5 shows as 2.50 or 2.5000. Reads
// the item without a null test, so callers check the type first.
void CDspDouble::ShowValue(double value) {
  std::uint8_t f = m_pItem->GetFlags();
  SetCtlText(f & 0x20 ? FormatFixed(value, 2) : f & 0x40 ? FormatFixed(value, 4) : FormatG(value, 12));
}

void CDspDouble::ShowStored() {
  if (GetType() == FLD_DOUBLE) ShowValue(static_cast<CFldDouble*>(m_pItem)->GetStored());
}

void CDspDouble::ShowCurrent() {
  if (GetType() == FLD_DOUBLE) ShowValue(static_cast<CFldDouble*>(m_pItem)->GetNew());
}

bool CDspDouble::IsChanged() {
  if (GetType() != FLD_DOUBLE) return false;
  auto* item = static_cast<CFldDouble*>(m_pItem);
  return item->GetChanged() || (m_pCtl && ParseDecimalText(m_pCtl->text()) != item->GetStored());
}

void CDspDouble::ReadEditCtl() {
  if (GetType() == FLD_DOUBLE && m_pCtl) static_cast<CFldDouble*>(m_pItem)->SetNew(ParseDecimalText(m_pCtl->text()));
}

// Unlike the text field's version, this writes the item, then shows it again so that the typed
// number takes on the item's format. The early return keeps an untouched field from calling
// SetNew.
void CDspDouble::OnCommand(Window*) {
  if (!IsChanged()) return;
  ReadEditCtl();
  ShowCurrent();
}

// ---------------------------------------------------------------- Bool

CSchemeButton* CDspBool::GetCheck() const { return static_cast<CSchemeButton*>(m_pCtl.get()); }

// The check box carries the prompt as its own caption, without the colon that PromptCaption adds.
void CDspBool::CreateCtl(Window* pPage) {
  auto box = std::make_unique<CSchemeButton>();
  box->create(pPage, CtlId(), CtlRect(),
              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | (ReadOnly() ? WS_DISABLED : 0), m_strPrompt);
  m_pCtl = std::move(box);
  ShowByMark();
}

void CDspBool::DestroyCtl() {
  m_pCtl.reset();
  DestroyPrompt();
}

void CDspBool::ShowValue(bool value) {
  if (m_pCtl) GetCheck()->setCheck(value ? BST_CHECKED : BST_UNCHECKED);
}

void CDspBool::ShowStored() {
  if (GetType() == FLD_BOOL) ShowValue(static_cast<CFldBool*>(m_pItem)->GetStored());
}

void CDspBool::ShowCurrent() {
  if (GetType() == FLD_BOOL) ShowValue(static_cast<CFldBool*>(m_pItem)->GetNew());
}

bool CDspBool::IsChanged() {
  if (GetType() != FLD_BOOL) return false;
  auto* item = static_cast<CFldBool*>(m_pItem);
  return item->GetChanged() || (m_pCtl && (GetCheck()->check() == BST_CHECKED) != item->GetStored());
}

void CDspBool::ReadEditCtl() {
  if (GetType() == FLD_BOOL && m_pCtl) static_cast<CFldBool*>(m_pItem)->SetNew(GetCheck()->check() == BST_CHECKED);
}

void CDspBool::Show(int flag) {
  ShowWindow(m_pCtl.get(), flag == 1);
  ShowWindow(m_pPrompt.get(), flag == 1);
}

// A check box has no read-only style, so Enable(true) would unlock the field if ReadOnly were not
// asked again.
void CDspBool::Enable(bool enable) {
  EnableWindow(m_pCtl.get(), enable && !ReadOnly());
  EnableWindow(m_pPrompt.get(), enable);
}

void CDspBool::SetFocus() {
  if (m_pCtl) m_pCtl->setFocus();
}

// ---------------------------------------------------------------- command button

CDspCmdBtn::CDspCmdBtn(std::string name, int index, std::string prompt, Point ptPrompt, Point ptCtl,
                       std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags)
    : CDspField(nullptr, index, std::move(prompt), ptPrompt, ptCtl, promptLen, ctlLen, flags), m_strName(std::move(name)) {
  long id = 0;
  // The name "*120" gives command id 120; a name without the star leaves the id at 0.
  if (!m_strName.empty() && m_strName[0] == '*') ParseIntegerText(std::string_view(m_strName).substr(1), id);
  m_nCommandId = static_cast<int>(id);
}

Button* CDspCmdBtn::GetButton() const { return static_cast<Button*>(m_pCtl.get()); }

void CDspCmdBtn::CreateCtl(Window* pPage) {
  auto button = std::make_unique<Button>();
  // A button with a prompt length of 0 is two rows high. There is no item, hence no value to show
  // afterwards.
  button->create(pPage, m_nCommandId, CtlRect(m_nPromptLen == 0 ? 2 : 1),
                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | BS_PUSHBUTTON, m_strPrompt);
  m_pCtl = std::move(button);
}

void CDspCmdBtn::DestroyCtl() {
  m_pCtl.reset();
  DestroyPrompt();
}

// Any nonzero flag shows the button, whereas the other fields here appear for 1 alone.
void CDspCmdBtn::Show(int flag) { ShowWindow(m_pCtl.get(), flag != 0); }

void CDspCmdBtn::Enable(bool enable) { EnableWindow(m_pCtl.get(), enable); }

void CDspCmdBtn::SetFocus() {
  if (m_pCtl && m_pCtl->alive()) m_pCtl->setFocus();
}

// Places the button relative to the page: x and y are thousandths, the length is a percentage of
// the width, and x is kept negated. For a page of 800 by 600, the point (-250, 500) and length 20
// give x 200, y 300, width 160 and height 60. Multiplying before dividing keeps the integer
// results from collapsing to 0.
void CDspCmdBtn::MoveField(int width, int height) {
  if (!m_pCtl) return;
  int x = -m_ptCtl.x * width / 1000;
  int y = m_ptCtl.y * height / 1000;
  int w = m_nCtlLen * width / 100;
  int h = height / 10;
  m_pCtl->move(Rect{x, y, x + w, y + h});
  m_pCtl->invalidate();
}

// ---------------------------------------------------------------- label

CDspLabel::CDspLabel(std::string name, int index, std::string prompt, Point ptPrompt, Point ptCtl,
                     std::uint16_t promptLen, std::uint16_t ctlLen, std::uint8_t flags)
    : CDspField(nullptr, index, std::move(prompt), ptPrompt, ptCtl, promptLen, ctlLen, flags),
      m_pOwnItem(std::make_unique<CFldString>(name)) {
  // The prompt becomes the item's stored value, so the label's text can be changed through its
  // item like any other value. The member is used because the parameter has been moved from.
  m_pOwnItem->SetStored(m_strPrompt);
  // Set here because the base is constructed before m_pOwnItem exists. The pointer is an alias;
  // m_pOwnItem does the deleting.
  m_pItem = m_pOwnItem.get();
}

CDspLabel::~CDspLabel() { DestroyCtl(); }

void CDspLabel::DestroyCtl() { DestroyPrompt(); }

// Takes the text from the item, not from m_strPrompt, and repeats the colon rule of PromptCaption
// so that the caption keeps its form.
void CDspLabel::ShowStored() {
  if (m_pPrompt) m_pPrompt->setText(m_pOwnItem->GetName().empty() ? m_pOwnItem->GetStored() : m_pOwnItem->GetStored() + ":");
}

void CDspLabel::ShowCurrent() {
  if (m_pPrompt) m_pPrompt->setText(m_pOwnItem->GetName().empty() ? m_pOwnItem->GetNew() : m_pOwnItem->GetNew() + ":");
}

void CDspLabel::Show(int flag) { ShowWindow(m_pPrompt.get(), flag == 1); }

void CDspLabel::Enable(bool enable) { EnableWindow(m_pPrompt.get(), enable); }

void CDspLabel::SetFocus() {
  if (m_pPrompt) m_pPrompt->setFocus();
}
