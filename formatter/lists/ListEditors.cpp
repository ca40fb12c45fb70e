/*
 * Ties each of three editor kinds to a function that creates its window. The pointer from Make
 * goes straight into a unique_ptr, so whoever calls the maker owns the editor.
 */
#include "formatter/lists/ListEditors.h"

#include "formatter/FormFrame.h"
#include "formatter/lists/CalcWnd.h"
#include "formatter/lists/LstFmtWnd.h"
#include "formatter/lists/SeqFmtWnd.h"

namespace win = platform::win;

void RegisterListEditors() {
  SetEditorMaker(EditorKind::Calc, [](CFormFrame& f, const win::Rect& r, int id) {
    return std::unique_ptr<CFmtEditor>(CCalcWnd::Make(f, r, id));
  });
  SetEditorMaker(EditorKind::List, [](CFormFrame& f, const win::Rect& r, int id) {
    return std::unique_ptr<CFmtEditor>(CLstFmtWnd::Make(f, r, id));
  });
  SetEditorMaker(EditorKind::Sequence, [](CFormFrame& f, const win::Rect& r, int id) {
    return std::unique_ptr<CFmtEditor>(CSeqFmtWnd::Make(f, r, id));
  });
}
