/*
 * Edits the size, paper mode and fonts of one ticket page. onInitDialog copies the page into the
 * controls, the handlers change only the controls, and onOK checks the entries and writes them
 * back. The page keeps paper sizes in tenths of a millimetre and font sizes in tenths of a point,
 * while the fields show other units. m_nUnit records which unit the two paper fields hold at the
 * moment, and OnUnit and onOK both depend on it being right.
 */
#include "formatter/TktConfigDlg.h"
#include "formatter/DialogStyles.h"

#include <cstdlib>

#include "common/core/Station.h"
#include "common/station/StationServices.h"
#include "formatter/TktLayout.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"
#include "weighing/output/Tkt.h"

namespace win = platform::win;
using platform::sys::formatText;

namespace {
using namespace dlgstyle;
constexpr int kMsgWidth = 8300, kMsgWidthHelp = 8301, kMsgLength = 8302, kMsgLengthHelp = 8303;
// Turns tenths of a millimetre into hundredths of an inch, the unit of the paper fields, not into
// whole inches. It is 1 / 2.54, so a paper width of 2100 gives 826.77, shown as 827.
constexpr double kInchPerTenthMm = 0.39370078740157477;

win::Button& Radio(const win::Dialog& d, int id) { return dynamic_cast<win::Button&>(*d.item(id)); }
// Rounds to the nearest whole number for values from zero up: 826.77 becomes 827.27 and is cut to
// 827.
int Truncated(double v) { return static_cast<int>(v + 0.5); }
}  // namespace

// The page must stay valid until the dialog has closed, as it is read at the start and written on
// OK. All three mode buttons share one handler and both unit buttons another, because each handler
// reads the new state from the buttons themselves.
CTktConfigDlg::CTktConfigDlg(CTktPage* pPage) : m_pPage(pPage) {
  win::MessageMap<CTktConfigDlg>(this)
      .control(win::BN_CLICKED, IdMode0, &CTktConfigDlg::OnMode)
      .control(win::BN_CLICKED, IdMode1, &CTktConfigDlg::OnMode)
      .control(win::BN_CLICKED, IdMode2, &CTktConfigDlg::OnMode)
      .control(win::BN_CLICKED, IdInch, &CTktConfigDlg::OnUnit)
      .control(win::BN_CLICKED, IdMillimetre, &CTktConfigDlg::OnUnit)
      .control(win::BN_CLICKED, IdFaceButton, &CTktConfigDlg::OnFaceButton)
      .control(win::BN_CLICKED, IdBarButton, &CTktConfigDlg::OnBarButton);
}

CTktConfigDlg::~CTktConfigDlg() { destroy(); }

int CTktConfigDlg::Run(win::Window* owner) { return doModal(owner, "Ticket Configuration", win::Rect{0, 0, 100, 100}); }

void CTktConfigDlg::buildControls() {
  win::DialogLayout l(*this);
  l.add<win::Button>(Static, {7, 5, 130, 48}, Child | win::BS_GROUPBOX, "Ticket size in characters");
  l.add<win::Static>(Static, {14, 18, 50, 26}, Child, "Width:");
  l.add<win::Edit>(IdWidth, {55, 16, 90, 28}, EditStyle);
  l.add<win::Static>(Static, {14, 32, 50, 40}, Child, "Length:");
  l.add<win::Edit>(IdLength, {55, 30, 90, 42}, EditStyle);
  // WS_GROUP starts a new group that runs up to the next control with that style. The modes end at
  // the paper width field and the units at the normal face field; without these breaks, choosing a
  // unit could clear the chosen mode.
  l.add<win::Button>(IdMode0, {7, 54, 230, 64}, RadioStyle | win::WS_GROUP, "Use Windows printer settings only");
  l.add<win::Button>(IdMode1, {7, 66, 230, 76}, RadioStyle, "Pad ticket to last line for no page break mode");
  l.add<win::Button>(IdMode2, {7, 78, 230, 88}, RadioStyle, "Override Windows paper size");
  l.add<win::Static>(Static, {20, 94, 50, 102}, Child, "Width:");
  l.add<win::Edit>(IdPaperWidth, {55, 92, 95, 104}, EditStyle | win::WS_GROUP);
  l.add<win::Static>(Static, {20, 108, 50, 116}, Child, "Length:");
  l.add<win::Edit>(IdPaperLength, {55, 106, 95, 118}, EditStyle);
  l.add<win::Button>(IdInch, {105, 92, 180, 102}, RadioStyle | win::WS_GROUP, "0.01 inches");
  l.add<win::Button>(IdMillimetre, {105, 106, 180, 116}, RadioStyle, "0.1 millimeters");
  l.add<win::Static>(Static, {7, 126, 45, 134}, Child, "Normal:");
  l.add<win::Edit>(IdFace, {48, 124, 150, 136}, EditStyle | win::WS_GROUP);
  l.add<win::Edit>(IdSize, {155, 124, 185, 136}, EditStyle);
  l.add<win::Button>(IdFaceButton, {190, 124, 205, 136}, Tab, "...");
  l.add<win::Static>(Static, {7, 142, 45, 150}, Child, "Barcode:");
  l.add<win::Edit>(IdBarFace, {48, 140, 150, 152}, EditStyle);
  l.add<win::Edit>(IdBarSize, {155, 140, 185, 152}, EditStyle);
  l.add<win::Button>(IdBarButton, {190, 140, 205, 152}, Tab, "...");
  l.add<win::Button>(win::IDOK, {140, 10, 190, 24}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {140, 28, 190, 42}, Tab, "CANCEL");
  l.sizeWindow({237, 160});
}

bool CTktConfigDlg::onInitDialog() {
  setItemText(IdWidth, std::to_string(m_pPage->m_byX));
  setItemText(IdLength, std::to_string(m_pPage->m_byY));
  // Has to agree with the conversion below and with the button checked after it; otherwise the
  // first unit change or OK would convert the paper size wrongly.
  m_nUnit = 1;
  setItemText(IdPaperWidth, std::to_string(Truncated(m_pPage->m_nPaperWidth * kInchPerTenthMm)));
  setItemText(IdPaperLength, std::to_string(Truncated(m_pPage->m_nPaperLength * kInchPerTenthMm)));
  Radio(*this, IdInch).setCheck(1);
  // An unknown flag above 2 is shown as mode 0, and OK then stores 0 in its place. Adding the mode
  // to IdMode0 requires the three button IDs to be consecutive.
  const int mode = m_pPage->m_byFlg > 2 ? 0 : m_pPage->m_byFlg;
  Radio(*this, IdMode0 + mode).setCheck(1);
  setItemText(IdFace, m_pPage->m_strFont);
  setItemText(IdBarFace, m_pPage->m_strBarFont);
  // The page's tenths become points with one decimal: 105 is shown as 10.5.
  setItemText(IdSize, formatText("%3.1f", m_pPage->m_nFontSize / 10.0));
  setItemText(IdBarSize, formatText("%3.1f", m_pPage->m_byBarSize / 10.0));
  // No button has been clicked yet, so the paper fields get their first enabled state from this
  // call.
  OnMode();
  return true;
}

// The paper size and its unit can be edited only in mode 2. Disabling the fields does not clear
// them, and onOK stores their values in every mode.
void CTktConfigDlg::OnMode() {
  const bool own = Radio(*this, IdMode2).check() == 1;
  for (int id : {IdPaperWidth, IdPaperLength, IdInch, IdMillimetre}) item(id)->enable(own);
}

void CTktConfigDlg::OnUnit() {
  const int unit = Radio(*this, IdInch).check() == 1 ? 1 : 0;
  // A click on the button already chosen also arrives here. Without this test the values would be
  // converted a second time.
  if (unit == m_nUnit) return;
  const double factor = unit == 1 ? kInchPerTenthMm : 2.54;
  // Going to millimetres, 1100 hundredths of an inch becomes 2794 tenths of a millimetre. Text
  // that is not a number counts as 0 and is replaced by it.
  for (int id : {IdPaperWidth, IdPaperLength})
    setItemText(id, std::to_string(Truncated(std::atoi(itemText(id).c_str()) * factor)));
  m_nUnit = unit;
}

// Serves both font rows; only the control IDs differ. The result goes into the fields, not the
// page, so cancelling the whole dialog still drops it.
void CTktConfigDlg::OnFont(bool barcode) {
  const int faceId = barcode ? IdBarFace : IdFace, sizeId = barcode ? IdBarSize : IdSize;
  win::Font font;
  font.face = itemText(faceId);
  // Font.pointSize is in tenths of a point, but only whole points are passed on: 10.5 in the field
  // opens the chooser at 100.
  font.pointSize = static_cast<int>(std::atof(itemText(sizeId).c_str())) * 10;
  if (!win::chooseFont(this, font)) return;
  setItemText(faceId, font.face);
  // Rounds the chooser's tenths to whole points, so 105 comes back as 11. If the chooser is
  // cancelled, the field keeps its old text.
  setItemText(sizeId, formatText("%d", (font.pointSize + 5) / 10));
}

// Reads a size field into tenths of a point. On false the user has been told and the field has the
// focus, and the value in tenths must not be used.
bool CTktConfigDlg::TakeSize(int id, int& tenths) {
  const std::string text = itemText(id);
  char* end = nullptr;
  const double points = std::strtod(text.c_str(), &end);
  // Text that does not start with a number gives 0. The tiny addition keeps a product that lands
  // just below a whole number from losing a tenth when it is cut; further decimals are dropped, so
  // 10.59 gives 105.
  tenths = end == text.c_str() ? 0 : static_cast<int>(points * 10 + 1e-9);
  // A size is kept as a byte of tenths of a point; a face needs a size.
  const bool hasFace = !itemText(id == IdSize ? IdFace : IdBarFace).empty();
  // With a face named, 1.0 (10) to 25.5 (255) is accepted and 25.6 (256) refused. Without a face
  // the size may also be 0, so an empty row passes.
  if (tenths < (hasFace ? 10 : 0) || tenths > 255) {
    StationMessage("Font size must be in range 1.0 - 25.5", kProductName, msgbox::Ok | msgbox::IconExclamation);
    item(id)->setFocus();
    return false;
  }
  return true;
}

// Every check comes before the first write to the page, so a refused entry leaves the page
// untouched and the dialog open with the focus on the field at fault.
void CTktConfigDlg::onOK() {
  const int width = std::atoi(itemText(IdWidth).c_str());
  if (width < CTktLayout::kMinWidth || width > CTktLayout::kMaxWidth) {
    StationLangMessageOver(this, kMsgWidth, kMsgWidthHelp, msgbox::IconExclamation,
                           {CTktLayout::kMinWidth, CTktLayout::kMaxWidth});
    item(IdWidth)->setFocus();
    return;
  }
  const int length = std::atoi(itemText(IdLength).c_str());
  if (length < CTktLayout::kMinLength || length > CTktLayout::kMaxLength) {
    StationLangMessageOver(this, kMsgLength, kMsgLengthHelp, msgbox::IconExclamation,
                           {CTktLayout::kMinLength, CTktLayout::kMaxLength});
    item(IdLength)->setFocus();
    return;
  }
  int size = 0, barSize = 0;
  // The second size is checked only if the first passed, so the user sees one message at a time.
  if (!TakeSize(IdSize, size) || !TakeSize(IdBarSize, barSize)) return;
  // The casts to a byte rely on the range checks above; the layout's largest width and length must
  // stay within 255 or the stored value would wrap.
  m_pPage->m_byX = static_cast<std::uint8_t>(width);
  m_pPage->m_byY = static_cast<std::uint8_t>(length);
  m_pPage->m_byFlg = Radio(*this, IdMode1).check() == 1 ? 1 : Radio(*this, IdMode2).check() == 1 ? 2 : 0;
  int paperWidth = std::atoi(itemText(IdPaperWidth).c_str());
  int paperLength = std::atoi(itemText(IdPaperLength).c_str());
  // The page always takes tenths of a millimetre: 850 hundredths of an inch is stored as 2159. In
  // the other unit the fields already hold what the page needs.
  if (m_nUnit == 1) {
    paperWidth = Truncated(paperWidth * 2.54);
    paperLength = Truncated(paperLength * 2.54);
  }
  m_pPage->m_nPaperWidth = paperWidth;
  m_pPage->m_nPaperLength = paperLength;
  m_pPage->m_strBarFont = itemText(IdBarFace);
  m_pPage->m_strFont = itemText(IdFace);
  m_pPage->m_nFontSize = size;
  m_pPage->m_byBarSize = static_cast<std::uint8_t>(barSize);
  endDialog(win::IDOK);
}
