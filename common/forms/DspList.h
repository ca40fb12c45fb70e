#pragma once
// A display form: the rows of table DSP for one form number and language
// made into display fields on pages, with the form's rules, its title and
// the link between the controls and the view's record. The view (CQetWnd)
// owns the form through its IViewForm face; the form owns its fields, rules,
// page windows and frame, and the record stays the view's.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/expr/Expression.h"
#include "common/forms/DspField.h"
#include "common/ui/QetWnd.h"
#include "common/values/WtValue.h"
#include "platform/win/CommonControls.h"
#include "platform/win/DeviceContext.h"

class CTblData;
class CDspFrm;
class CDspWnd;

inline constexpr int kMsgDisplayFieldMissing = 144;  // "Error - Display field [%s] not in database"
inline constexpr int kMsgDisplayFieldType = 148;     // "Error - Display field [%s] unknown type [%d]"
inline constexpr int kDspFrmId = 45689;
inline constexpr int kDspWndId = 4898;
// Fields a form can hold: their main controls take ids 600-1100.
inline constexpr int kMaxFormFields = 501;
// Pages a form can hold: the page number is a byte.
inline constexpr int kMaxFormPages = 256;

// One DSP row as the form reads it.
struct DspRow {
  std::int32_t cnt = 0;
  std::string fld;
  std::int32_t str = -1;
  std::int32_t x1 = 0, x2 = 0;
  std::uint8_t l1 = 0, l2 = 0;
  double y = 0;
  std::uint8_t flg = 0;
  std::string cond;
};

class CDspList : public IViewForm, public FormRuleOperandResolver {
 public:
  CDspList(CTblData* pRecord, bool bExpandCaptions = false);
  ~CDspList() override;
  CDspList(const CDspList&) = delete;
  CDspList& operator=(const CDspList&) = delete;

  // ---- building
  // Reads the rows of `form` in the current language and builds the fields,
  // pages, rules and title. `pCondRecord` (usually the settings record) is the
  // table CFG of the rows' conditions, with the operator's profile and MEM.
  void SetupFields(int form, const platform::win::TextMetrics& metrics, CTblData* pCondRecord, int flag = 0);
  // The same from rows already read (in CNT order), for the programs' editors.
  void SetupRows(const std::vector<DspRow>& rows, const platform::win::TextMetrics& metrics, CTblData* pCondRecord);
  CDspField* CreateEditPrompt(const std::string& name, int textId, platform::win::Point ptPrompt,
                              platform::win::Point ptCtl, std::uint16_t promptLen, std::uint16_t ctlLen,
                              std::uint8_t flags);
  // Creates the frame in `owner`, the page windows and every field's controls.
  void CreateEditPrompts(platform::win::Window* owner);
  // One tab per page; the total width of the tab texts in pixels.
  int InsertTabs(platform::win::TabControl& tab, platform::win::Window& wnd);

  // ---- rules
  void ParseCalc(std::string_view rule);
  void EvalCalc(const std::string& compiled);
  void RecalcAll();
  void RecalcOnChange(int controlId);
  const std::vector<std::string>& Rules() const { return m_rules; }

  // ---- pages and layout
  void SelectPage(int page);
  void Size(int width, int height, int x = 0, int y = 0);
  void ScrollPage();
  void ShowForm(int showCommand);
  void SetBkBrush(const platform::win::Brush* brush);
  const platform::win::Brush* GetCtlBrush(platform::win::Window* control) const;
  int GetHelpTopic() const override;

  int GetLastPage() const { return m_nLastPage; }
  int GetPageCount() const { return m_nLastPage + 1; }
  int GetCurPage() const { return m_nCurPage; }
  int GetPageFields(int page) const { return Page(page).fields; }
  int GetPageTextId(int page) const { return Page(page).textId; }
  int GetPageWidth(int page) const { return Page(page).width; }
  int GetPageHeight(int page) const { return Page(page).height; }
  CDspWnd* GetPageWnd(int page) const;
  CDspFrm* GetFrame() const { return m_pFrame.get(); }
  int GetCharWidth() const { return m_nCharWidth; }
  int GetLineHeight() const { return m_nLineHeight; }
  int GetTitleId() const override { return m_nTitleId; }
  int GetTitleSize() const override { return m_nTitleSize; }
  std::uint32_t GetTitleFlags() const override { return m_nTitleFlags; }
  int GetTopOffset() const { return m_nTopOffset; }
  platform::win::Window* GetOwner() const;
  CTblData* GetRecord() const { return m_pRecord; }
  // A second record whose fields the form may show (the form's own record
  // comes first); set before SetupFields.
  void SetExtraRecord(CTblData* pRecord) { m_pRecord2 = pRecord; }

  // ---- values by name (the first field of that name)
  CDspField* SetStr(const std::string& name, const std::string& text);
  std::string GetStr(const std::string& name) override;
  CDspField* SetDbl(const std::string& name, double value);
  double GetDbl(const std::string& name);
  CDspField* SetByte(const std::string& name, std::uint8_t value);
  std::uint8_t GetByte(const std::string& name);
  CDspField* SetBoolValue(const std::string& name, bool value);
  bool GetBool(const std::string& name);
  CDspField* SetWt(const std::string& name, const CWtValue& value);
  CWtValue GetWt(const std::string& name);
  CDspField* SetTimeValue(const std::string& name, const CDateTime& value);
  CDateTime GetTime(const std::string& name);

  // ---- fields as a whole
  void ShowValues();
  void RefreshChanged();
  bool AnyChanged();
  void ReadChanged();
  void ClearAll(int mode);
  void RefreshWeights() override;
  int FieldCount() const { return static_cast<int>(m_fields.size()); }
  CDspField* FieldAt(int n) const;
  CDspField* FindField(const std::string& name, int* position = nullptr) const;
  int FieldNumber(std::string_view name, int occurrence) const override;
  void SetFocus(const std::string& name);
  CDspField* GetCurField() const { return m_pCurField; }

  // ---- notifications of the page windows
  void SpinValue(int controlId, int step);
  void OnFieldCommand(int code, int controlId);
  void OnDateButton(int controlId);
  void OnFieldKillFocus(int controlId, platform::win::Window* page);
  void NotifyOwner(int controlId);
  int GetLookupTable(int controlId) const;

  void SetLocked(bool locked) { m_bLocked = locked; }
  bool IsLocked() const override { return m_bLocked; }

  // ---- the view's face (IViewForm)
  void ShowForm(bool show) override { ShowForm(show ? 1 : 0); }
  void FocusFirstField() override;
  void FocusField(int field) override;
  std::optional<int> LookupKind(int field) override;
  std::string ReadEditCtl(int field) override;
  void SetChosenText(int field, const std::string& text) override;
  void SetTime(const std::string& name, const CDateTime& value) override { SetTimeValue(name, value); }
  void SetBool(const std::string& name, bool value) override { SetBoolValue(name, value); }

 private:
  struct PageInfo {
    int fields = 0;
    int textId = 0;
    int help = 0;
    int width = 0;
    int height = 0;
    std::unique_ptr<CDspWnd> wnd;
  };
  PageInfo& Page(int page);
  const PageInfo& Page(int page) const;
  template <class Field>
  Field* Typed(const std::string& name, int type) const;
  // Shows a type message of a rule once per build.
  void TypeMessage(const char* text);
  // Deletes what the form built; while one of its own handlers runs, the
  // windows go only after it returns.
  void DestroyWindows();

  CTblData* m_pRecord;
  CTblData* m_pRecord2;
  bool m_bExpandCaptions;
  std::vector<std::unique_ptr<CDspField>> m_fields;
  std::vector<std::string> m_rules;
  int m_nCharWidth = 8;
  int m_nLineHeight = 19;
  int m_nLastPage = 0;
  int m_nCurPage = 0;
  std::vector<PageInfo> m_pages;
  int m_nTitleId = -1;
  int m_nTitleSize = 140;
  std::uint32_t m_nTitleFlags = 0x21;
  int m_nTopOffset = 0;
  int m_nDefaultHelp = 0;
  std::unique_ptr<CDspFrm> m_pFrame;
  platform::win::Handle m_hOwner;
  CDspField* m_pCurField = nullptr;
  const platform::win::Brush* m_pBrush = nullptr;
  bool m_bLocked = false;
  unsigned m_nTypeShown = 0;  // type messages shown since the build (bits)
};

// The form of a view, when it has one.
CDspList* ViewDspList(const CQetWnd& view);
