#pragma once
// CSysLogWindow: the rows of the system log (SYSLOG, table 75) for a date
// range, one workstation or all, and optionally only certified events, as
// text lines in a rich edit; the same list printed with page headings on
// the report printer (setting RPTPRT).
#include <memory>
#include <string>
#include <vector>

#include "common/ui/QetWnd.h"
#include "platform/win/RichEdit.h"

class CTblData;
namespace platform::win {
class DeviceContext;
}

inline constexpr int kSysLogForm = 310;
inline constexpr int kSysLogWindowId = 52;
inline constexpr int kLogRichEditId = 321;

// The list control: read only, both scroll bars; it takes arrows and
// characters (WM_GETDLGCODE 129).
class CLogRichEdit : public platform::win::RichEdit {
 protected:
  platform::win::LResult defaultProc(platform::win::Message& m) override;
};

// The filter of a date range on `field`, as the station's windows write it
// (dates "%m/%d/%Y"; an empty, invalid or null date leaves its side open).
std::string DateRangeFilter(const std::string& field, const CDateTime& from, const CDateTime& to, bool include);

class CSysLogWindow : public CQetWnd {
 public:
  // `queryAtOnce`: list when created; `quiet`: print without asking.
  CSysLogWindow(bool queryAtOnce, bool quiet);
  ~CSysLogWindow() override;

  bool Create(const platform::win::Rect& rect, platform::win::Window* owner);

  void SetDateRange(const std::string& from, const std::string& to, bool include) override;
  void AutoPrint() override;
  // Lists the rows of the form's filter, and prints them with `print`;
  // false when the listing could not run (or the print failed).
  bool PrintSysLog(bool print);

  std::string BuildFilter();
  // The readable text of a row: its event's wording filled from DESC.
  static std::string FormatEvent(int event, const std::string& desc);

  CLogRichEdit& Edit() { return m_edit; }
  CTblData& Screen() { return *m_pScreen; }
  const std::string& CurrentFilter() const { return m_strFilter; }

 private:
  platform::win::LResult OnCreate(platform::win::Message& m);
  platform::win::LResult OnSize(platform::win::Message& m);
  platform::win::LResult OnFieldChanged(platform::win::Message& m);
  void OnPrint();
  void OnClose();
  void OnCancel();
  void OnRelayout();
  void BuildForm();
  void LayOut();

  platform::win::Window* m_pOwner = nullptr;
  std::unique_ptr<CTblData> m_pScreen;
  CLogRichEdit m_edit;
  std::string m_strFilter;
  bool m_bQueryAtOnce, m_bQuiet;
  int m_nLineHeight = 19;
  int m_nCharWidth = 8;
};

// Opens the system log window over `rect` as a child of `owner`.
std::unique_ptr<CSysLogWindow> OpenSysLogWindow(const platform::win::Rect& rect, platform::win::Window* owner,
                                                bool queryAtOnce, bool quiet);
