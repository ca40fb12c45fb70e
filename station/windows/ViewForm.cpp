/*
 * Forms are built in a set order: measure the view's font, set up the fields, hand the form to the
 * view, then create its controls, size them and pick the page. Date presets go through the form
 * when the view has one and otherwise straight into the record.
 */
#include "station/windows/ViewForm.h"

#include "common/forms/DspList.h"
#include "common/records/FldItem.h"
#include "common/records/TblData.h"
#include "common/station/SysSettings.h"
#include "platform/win/DeviceContext.h"

namespace win = platform::win;

// With cw 8 and ch 19, At(1, 1.5, 10.2, 3) gives 8, 28, 81, 57.
win::Rect CViewCells::At(double l, double t, double r, double b) const {
  return win::Rect{static_cast<int>(l * cw), static_cast<int>(t * ch), static_cast<int>(r * cw),
                   static_cast<int>(b * ch)};
}

CDspList* BuildViewForm(CQetWnd& view, CTblData* record, int form, CViewCells* cells) {
  auto dc = view.getDC();
  const win::TextMetrics tm = dc->textMetrics();
  if (cells) {
    // A zero width would make At return rectangles of no width, hence the 8.
    cells->cw = tm.aveCharWidth > 0 ? tm.aveCharWidth : 8;
    cells->ch = tm.height + tm.externalLeading + 3;
  }
  auto made = std::make_unique<CDspList>(record);
  made->SetupFields(form, tm, SysSettings().pRecord.get());
  // Taken before the move below, which leaves made empty.
  CDspList* dsp = made.get();
  view.SetDspList(std::move(made));
  view.RefreshTitle();
  view.RefreshHelpTopic();
  dsp->SetBkBrush(view.m_pBrush);
  dsp->CreateEditPrompts(&view);
  dsp->Size(view.clientRect().width(), view.clientRect().height());
  dsp->SelectPage(0);
  return dsp;
}

void SetFormDates(CQetWnd& view, CTblData& record, const std::string& from, const std::string& to, bool include,
                  const char* fromField, const char* toField, const char* inclField) {
  CDateTime f, t;
  if (!f.ParseDateTime(from)) f = EmptyDateTime();
  if (!t.ParseDateTime(to)) t = EmptyDateTime();
  if (CDspList* dsp = ViewDspList(view)) {
    dsp->SetTimeValue(fromField, f);
    dsp->SetTimeValue(toField, t);
    dsp->SetBoolValue(inclField, include);
    return;
  }
  record.SetTime(fromField, f);
  record.SetTime(toField, t);
  record.SetBool(inclField, include);
}
