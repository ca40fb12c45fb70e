/*
 * Expands numbered references in a caption by asking a text source for each one and splicing the
 * answer in. A source may call back into the expander, so a per-thread depth count bounds that
 * recursion.
 */
#include "common/text/CaptionRefs.h"

#include "common/records/FldUnitItem.h"
#include "common/text/LangStrings.h"

namespace {
thread_local int g_depth = 0;

class DepthGuard {
 public:
  DepthGuard() { ++g_depth; }
  ~DepthGuard() { --g_depth; }
};

std::string refText(int id, ICaptionTexts& texts) {
  if ((id >= 0 && id <= 15) || (id >= 30 && id <= 33)) return texts.TableCaption(id);
  return texts.LangText(id);
}
}  // namespace

// With "A\1\B" and the caption "Truck", open is 1 and close is 3; three characters are replaced
// and pos becomes 6, just before "B". An unreadable number counts as id 0.
std::string ExpandCaptionRefs(std::string_view text, bool all, ICaptionTexts& texts) {
  std::string out(text);
  if (g_depth >= CAPTION_REF_MAX_DEPTH) return out;
  DepthGuard guard;
  std::size_t pos = 0;
  for (;;) {
    std::size_t open = out.find('\\', pos);
    if (open == std::string::npos) break;
    std::size_t close = out.find('\\', open + 1);
    if (close == std::string::npos || close == open + 1) {
      out.resize(open);
      break;
    }
    long id = 0;
    if (!ParseIntegerText(std::string_view(out).substr(open + 1, close - open - 1), id)) id = 0;
    std::string inserted = refText(static_cast<int>(id), texts);
    out.replace(open, close - open + 1, inserted);
    pos = open + inserted.size();
    if (!all) break;
  }
  return out;
}

std::string CStationCaptionTexts::TableCaption(int id) { return LangString(id, langtype::General); }
std::string CStationCaptionTexts::LangText(int id) { return LangString(id, langtype::General); }
