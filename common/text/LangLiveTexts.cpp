/*
 * Answers live text requests from the current system settings, read afresh on each call so that
 * changed captions show at once. Unknown ids and types, or a missing settings record, give an
 * empty string.
 */
#include "common/text/LangStrings.h"
#include "common/station/SysSettings.h"
#include "common/records/TblData.h"

namespace {

class CSettingsLiveTexts final : public ILangLiveTexts {
 public:
  std::string TableCaption(int tableId) const override {
    const CSysSettings& s = SysSettings();
    if (tableId >= 0 && tableId < kDataTables) return s.dataCaptions[tableId];
    if (tableId >= 30 && tableId < 30 + kTranTables) return s.tranCaptions[tableId - 30];
    // The trailer captions start at index 2 here: id 36 reads entry 2 and id 37 reads entry 3.
    if (tableId == 36 || tableId == 37) return s.trailerCaptions[tableId - 34];
    return {};
  }
  std::string TranTypeName(int type) const override {
    const auto& names = SysSettings().tranTypeNames;
    return type >= 0 && static_cast<std::size_t>(type) < names.size() ? names[type] : std::string{};
  }
  std::string SettingText(std::string_view key) const override {
    const auto& record = SysSettings().pRecord;
    return record ? record->GetStr(key) : std::string{};
  }
};

}  // namespace

const ILangLiveTexts& SettingsLiveTexts() {
  static const CSettingsLiveTexts live;
  return live;
}
