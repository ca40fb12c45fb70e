#pragma once
// What the station views share in building their display forms: the form
// made in the view with its caption, help topic and background, the view's
// character cell for placing controls, and the date range a view's owner
// hands it.
#include <string>

#include "platform/win/Message.h"

class CQetWnd;
class CDspList;
class CTblData;

// The character cell of a view's font: the average character width and
// the text height plus external leading plus 3.
struct CViewCells {
  int cw = 8, ch = 19;
  // A rectangle given in cells (left, top, right, bottom), rounded toward zero.
  platform::win::Rect At(double l, double t, double r, double b) const;
};

// Builds display form `form` over `record` in `view` (rows of the current
// language, the view's caption and help topic, its background, every
// field's controls) and selects its first page; the view owns the form.
// `cells`, when given, receives the view's character cell.
CDspList* BuildViewForm(CQetWnd& view, CTblData* record, int form, CViewCells* cells = nullptr);

// Presets a date range ("%m/%d/%Y" texts; one that does not read leaves
// its side open) in the view's form, or in `record` when the view has none.
void SetFormDates(CQetWnd& view, CTblData& record, const std::string& from, const std::string& to, bool include,
                  const char* fromField = "FROM", const char* toField = "TO", const char* inclField = "INCL");
