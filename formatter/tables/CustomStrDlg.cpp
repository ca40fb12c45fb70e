#include "formatter/tables/CustomStrDlg.h"

#include "common/core/Station.h"
#include "common/records/TableCatalog.h"
#include "common/text/LangStrings.h"
#include "formatter/DialogStyles.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Recordset.h"
#include "platform/sys/Format.h"
#include "platform/win/Controls.h"
#include "platform/win/DialogUnits.h"

namespace win = platform::win;
namespace dao = platform::dao;
using platform::sys::formatText;

namespace {
using namespace dlgstyle;

constexpr int kMsgDuplicate = 11364, kMsgNoKind = 11365;
// Parallel to kSources: the name at a position is shown for the code at the same position.
constexpr const char* kSourceNames[3] = {"ID Prompts", "Tran. Labels", "Strings"};
// The position is the stored kind, so a change of order would change the meaning of existing
// entries.
constexpr const char* kKindNames[4] = {"General", "Message Box", "Status Bar Message", "System Log"};

win::ListBox& ListOf(const win::Dialog& d, int id) { return dynamic_cast<win::ListBox&>(*d.item(id)); }
win::Edit& EditOf(const win::Dialog& d, int id) { return dynamic_cast<win::Edit&>(*d.item(id)); }
win::ComboBox& Kinds(const win::Dialog& d) { return dynamic_cast<win::ComboBox&>(*d.item(CCustomStrDlg::IdKind)); }

}  // namespace

// The entry is held by reference and must outlive the dialog. An empty `taken` is allowed and
// turns the duplicate check off.
CCustomStrDlg::CCustomStrDlg(CustomStrEntry& entry, int textWidth, std::function<bool(int, int)> taken)
    : m_entry(entry), m_nWidth(textWidth), m_taken(std::move(taken)) {
  win::MessageMap<CCustomStrDlg>(this)
      .control(win::LBN_SELCHANGE, IdSource, &CCustomStrDlg::FillTextList)
      .control(win::LBN_SELCHANGE, IdTexts, &CCustomStrDlg::ShowReference)
      .control(win::LBN_DBLCLK, IdTexts, &CCustomStrDlg::InsertReference)
      .control(win::BN_CLICKED, IdInsert, &CCustomStrDlg::InsertReference);
}

// Takes the window down while the members its handlers use still exist.
CCustomStrDlg::~CCustomStrDlg() { destroy(); }

int CCustomStrDlg::Run(win::Window* owner) { return doModal(owner, "Edit Custom String", win::Rect{0, 0, 100, 100}); }

// Rectangles are left, top, right, bottom: the string box {7, 144, 361, 156} is 354 wide and 12
// high. The item box is disabled because only ShowReference and onInitDialog fill it.
void CCustomStrDlg::buildControls() {
  win::DialogLayout l(*this);
  l.add<win::Static>(Static, {7, 7, 100, 15}, Child, "Type:");
  l.add<win::ListBox>(IdSource, {7, 17, 100, 60}, ListStyle);
  l.add<win::Static>(Static, {110, 7, 300, 15}, Child, "Text:");
  l.add<win::ListBox>(IdTexts, {110, 17, 300, 90}, ListStyle);
  l.add<win::Static>(Static, {7, 66, 100, 74}, Child, "Item:");
  l.add<win::Edit>(IdItem, {7, 76, 100, 88}, Child | win::WS_BORDER | win::WS_DISABLED);
  l.add<win::Button>(IdInsert, {7, 94, 100, 108}, Tab, "Insert in Expression");
  l.add<win::Static>(Static, {7, 116, 40, 124}, Child, "ID");
  l.add<win::Edit>(IdId, {42, 114, 100, 126}, Child | win::WS_BORDER | win::ES_READONLY);
  l.add<win::ComboBox>(IdKind, {110, 114, 220, 180}, DropStyle);
  l.add<win::Button>(IdPreload, {230, 114, 300, 126}, CheckStyle, "Pre-load");
  l.add<win::Static>(Static, {7, 134, 100, 142}, Child, "Custom String");
  l.add<win::Edit>(IdText, {7, 144, 361, 156}, EditStyle);
  l.add<win::Static>(Static, {7, 162, 80, 170}, Child, "Expanded Output:");
  l.add<win::Static>(IdExpanded, {82, 162, 361, 186}, Child);
  l.add<win::Static>(Static, {7, 192, 80, 200}, Child, "Default:");
  l.add<win::Static>(IdDefault, {82, 192, 361, 210}, Child);
  l.add<win::Button>(win::IDOK, {310, 17, 361, 31}, DefaultStyle, "OK");
  l.add<win::Button>(win::IDCANCEL, {310, 35, 361, 49}, Tab, "CANCEL");
  l.sizeWindow({368, 236});
}

bool CCustomStrDlg::onInitDialog() {
  setItemText(IdId, formatText("%d", m_entry.nId));
  win::Edit& text = EditOf(*this, IdText);
  text.setLimitText(m_nWidth);
  text.setText(m_entry.strText);
  setItemText(IdDefault, m_entry.strDefault);
  // What the programs show now: the stored text, not this edit.
  setItemText(IdExpanded, LangString(m_entry.nId, m_entry.byType));
  dynamic_cast<win::Button&>(*item(IdPreload)).setCheck(m_entry.bPreload ? 1 : 0);
  win::ComboBox& kinds = Kinds(*this);
  for (const char* k : kKindNames) kinds.addString(k);
  // A kind of 4 or more has no name here. The combo then stays without a selection, and onOK
  // refuses until the user picks one.
  if (m_entry.byType < 4) kinds.setCurSel(m_entry.byType);
  win::ListBox& sources = ListOf(*this, IdSource);
  // Each row carries its source code, not its position: "Strings" is row 2 but carries 5.
  for (int i = 0; i < 3; ++i) sources.setItemData(sources.addString(kSourceNames[i]), static_cast<std::uintptr_t>(kSources[i]));
  // No text is chosen yet, which ShowReference also writes as -1.
  setItemText(IdItem, "\\-1\\");
  // The whole text starts selected, so typing or inserting straight away replaces it; move the
  // caret first to add to it.
  text.setSel(0, -1);
  text.setFocus();
  // False tells the dialog manager to keep the focus set here.
  return false;
}

// Rebuilds the text list for the selected source. The old rows go first, so with no source
// selected the list is left empty.
void CCustomStrDlg::FillTextList() {
  win::ListBox& texts = ListOf(*this, IdTexts);
  texts.resetContent();
  const int sel = ListOf(*this, IdSource).curSel();
  if (sel < 0) return;
  const int source = static_cast<int>(ListOf(*this, IdSource).itemData(sel));
  // Ties the text's number to its row, so ShowReference needs no knowledge of the source.
  auto add = [&](const std::string& t, int id) { texts.setItemData(texts.addString(t), static_cast<std::uintptr_t>(id)); };
  if (source == 0) {
    for (int n = 0; n <= 15; ++n) add(LangString(n), n);
  } else if (source == 1) {
    for (int n = 30; n <= 33; ++n) add(LangString(n), n);
  } else {
    const std::string table = GetTableName(kLangTableId);
    dao::Database* db = StationGlobals().pDatabase;
    try {
      // Thrown so that a closed or absent database ends in the same message as a table that fails
      // to open.
      if (!db || !db->isOpen()) throw dao::DaoError(dao::err::TableNotFound, "Database is not open");
      dao::RecordsetOptions o;
      // Limits the rows to the current language and kind 0, the one named "General" above.
      o.filter = formatText("[LANG] = %d And [TYP] = 0", CurrentLanguage());
      auto rs = db->openRecordset(table, dao::RecordsetType::Dynaset, o);
      for (; !rs->isEOF(); rs->moveNext()) add(rs->value("STR").asText(), static_cast<int>(rs->value("ID").asInt()));
    } catch (const dao::DaoError&) {
      // Rows added before a failure stay in the list.
      StationLangMessage(langmsg::FailedToOpenTable, msgbox::IconExclamation, {table});
    }
  }
}

// Writes the selected row's number between backslashes: a row carrying 31 gives \31\.
void CCustomStrDlg::ShowReference() {
  const int sel = ListOf(*this, IdTexts).curSel();
  const int id = sel >= 0 ? static_cast<int>(ListOf(*this, IdTexts).itemData(sel)) : -1;
  setItemText(IdItem, formatText("\\%d\\", id));
}

void CCustomStrDlg::InsertReference() {
  win::Edit& text = EditOf(*this, IdText);
  // Replaces the selection, or inserts at the caret if nothing is selected.
  text.replaceSel(itemText(IdItem));
  text.setFocus();
}

// Both checks come before the first write to the entry, so a refused OK changes nothing and leaves
// the dialog open at the kind box. The missing kind is tested first because the duplicate message
// uses kind as an index into kKindNames.
void CCustomStrDlg::onOK() {
  const int kind = Kinds(*this).curSel();
  if (kind < 0) {
    StationLangMessageOver(this, kMsgNoKind, -1, msgbox::IconExclamation);
    item(IdKind)->setFocus();
    return;
  }
  // The entry's own number goes along with the newly chosen kind, since the two together identify
  // an entry.
  if (m_taken && m_taken(m_entry.nId, kind)) {
    StationLangMessageOver(this, kMsgDuplicate, -1, msgbox::IconExclamation, {m_entry.nId, std::string(kKindNames[kind])});
    item(IdKind)->setFocus();
    return;
  }
  m_entry.strText = itemText(IdText);
  m_entry.bPreload = dynamic_cast<win::Button&>(*item(IdPreload)).check() == 1;
  m_entry.byType = static_cast<std::uint8_t>(kind);
  endDialog(win::IDOK);
}
