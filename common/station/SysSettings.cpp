/*
 * Keeps the station's settings row in one process-wide object and turns its fields into ready
 * values. LoadSysSettingsRecord has to run first: without a record, ReadSysSettings and
 * ReadTableCaptions return and change nothing. ReadSysSettings then copies the fields, checks the
 * ranges of some, asks the locale for formats left at 0, and passes results on to DateFormats(),
 * UnitSettings() and the system log. Captions go through ExtractLangStr and fall back on the
 * catalog titles that the constructor put in place.
 */
#include "common/station/SysSettings.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

#include "common/station/ConfigBinding.h"
#include "common/records/FldItem.h"
#include "common/core/Station.h"
#include "common/station/SysLog.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "common/values/UnitSettings.h"
#include "platform/sys/Format.h"

using platform::sys::formatText;

namespace {

// Catalog ids of the trailer tables 2 and 3 and of the first transaction table.
constexpr int kTrailerTableId[4] = {-1, -1, 36, 37};
constexpr int kFirstTranTableId = 30;

void SetDateFormats(int fmt) {
  CDateFormats& f = DateFormats();
  switch (fmt) {
    case 2: f.strDate = "%d/%m/%Y", f.strShortDate = "%d/%m/%y"; break;
    case 3: f.strDate = "%Y/%m/%d", f.strShortDate = "%y/%m/%d"; break;
    default: f.strDate = "%m/%d/%Y", f.strShortDate = "%m/%d/%y"; break;
  }
}

// Only 2 gives the 24-hour clock; any other code gives the 12-hour one.
void SetTimeFormat(int fmt) { DateFormats().strTime = fmt == 2 ? "%H:%M" : "%I:%M %p"; }

// The caption of a String key in the current language, left as it is when that is empty.
void TakeCaption(const CTblData& rec, const std::string& key, std::string& caption, int language) {
  // Extracted into a local first, so that an empty text in the row cannot wipe the caption already
  // held.
  std::string text;
  ExtractLangStr(rec.GetStr(key), text, language);
  if (!text.empty()) caption = std::move(text);
}

}  // namespace

CLocaleFormats SystemLocaleFormats() {
  CLocaleFormats formats;
  try {
    // The empty name asks for the user's locale; the constructor throws when the environment names
    // one that is not installed.
    const std::locale loc("");
    switch (std::use_facet<std::time_get<char>>(loc).date_order()) {
      case std::time_base::mdy: formats.dateOrder = CLocaleFormats::MonthDayYear; break;
      case std::time_base::dmy: formats.dateOrder = CLocaleFormats::DayMonthYear; break;
      case std::time_base::ymd: formats.dateOrder = CLocaleFormats::YearMonthDay; break;
      default: formats.dateOrder = CLocaleFormats::OtherOrder; break;
    }
    // The locale's time of 13:00: a 24-hour clock writes 13.
    std::tm afternoon{};
    afternoon.tm_hour = 13;
    std::ostringstream out;
    out.imbue(loc);
    out << std::put_time(&afternoon, "%X");
    // Minutes and seconds are 0, so "13" can only come from the hour; a 12-hour clock writes 01
    // there.
    formats.b24HourClock = out.str().find("13") != std::string::npos;
  } catch (const std::exception&) {
    // No such locale: the defaults stand.
  }
  return formats;
}

// Fills the captions from the table catalog, so that TakeCaption has something to keep when the
// row holds no text. A table without a title starts with an empty caption.
CSysSettings::CSysSettings() {
  for (int n = 0; n < kDataTables; ++n)
    if (const char* title = GetTableTitle(n)) dataCaptions[n] = title;
  for (int n = 2; n < 4; ++n)
    if (const char* title = GetTableTitle(kTrailerTableId[n])) trailerCaptions[n] = title;
  for (int n = 0; n < kTranTables; ++n)
    if (const char* title = GetTableTitle(kFirstTranTableId + n)) tranCaptions[n] = title;
}

// The destructor and moves are defined here because the header only forward-declares CTblData, and
// unique_ptr needs the complete type to delete it.
CSysSettings::~CSysSettings() = default;
CSysSettings::CSysSettings(CSysSettings&&) noexcept = default;
CSysSettings& CSysSettings::operator=(CSysSettings&&) noexcept = default;

CSysSettings& SysSettings() {
  static CSysSettings settings;
  return settings;
}

bool LoadSysSettingsRecord(platform::dao::Database* pDatabase) {
  CSysSettings& s = SysSettings();
  // A second call destroys the earlier record, so pointers into it must not be kept across a
  // reload.
  s.pRecord = std::make_unique<CTblData>(pDatabase, "CFG");
  s.pRecord->Init(kSettingsTableId);
  return s.pRecord->Load(kSettingsFilter);
}

// With "A\r\nB\r\n", language 1 gives "B" and true; language 2 is an empty part and language 7 is
// absent, so both give "A" and false.
bool ExtractLangStr(std::string_view text, std::string& out, int language) {
  if (text.find("\r\n") == std::string_view::npos) {
    out = text;
    return false;
  }
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0;;) {
    const std::size_t end = text.find("\r\n", pos);
    parts.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    // Skips both characters of the CR LF; a text ending in CR LF therefore yields a last, empty
    // part.
    pos = end + 2;
  }
  if (language >= 0 && static_cast<std::size_t>(language) < parts.size() && !parts[language].empty()) {
    out = parts[language];
    return true;
  }
  out = parts[0];
  return false;
}

void ReadTableCaptions() {
  CSysSettings& s = SysSettings();
  if (!s.pRecord) return;
  const CTblData& rec = *s.pRecord;
  const int language = StationConfig().nLanguage;
  for (int n = 0; n < kDataTables; ++n) {
    TakeCaption(rec, formatText("T%dPR", n), s.dataCaptions[n], language);
    s.dataInUse[n] = rec.GetBool(formatText("T%d", n));
    s.dataFlags[n] = rec.GetByte(formatText("T%dFLG", n));
  }
  for (int n = 2; n < 4; ++n) {
    TakeCaption(rec, formatText("TRL%dPR", n), s.trailerCaptions[n], language);
    s.trailerInUse[n] = rec.GetBool(formatText("TRL%d", n));
    s.trailerFlags[n] = rec.GetByte(formatText("TRL%dFLG", n));
  }
  for (int n = 0; n < kTranTables; ++n) TakeCaption(rec, formatText("TRN%d", n), s.tranCaptions[n], language);
  // Unlike the captions, the names are rebuilt on each read, so none of an earlier language
  // remains.
  s.tranTypeNames.clear();
  for (int n = 0; n < kTranTypes; ++n) {
    std::string name;
    ExtractLangStr(rec.GetStr(formatText("TYP%d", n)), name, language);
    // The index in the vector is the type number, so reading stops at a gap: with TYP0 and TYP2
    // filled but TYP1 empty, only TYP0 is kept.
    if (name.empty()) break;
    s.tranTypeNames.push_back(std::move(name));
  }
}

void ReadSysSettings() {
  CSysSettings& s = SysSettings();
  if (!s.pRecord) return;
  CTblData& rec = *s.pRecord;

  const std::int32_t remind = rec.GetLong("REMIND");
  if (remind < -1 || remind == 0 || remind > 500) {
    s.lRemind = 30;
    // Only the settings row itself is corrected, whatever row comes first.
    rec.SetLongNew("REMIND", s.lRemind);
    std::string change;
    rec.Update(kSettingsFilter, nullptr, change, false);
  } else {
    s.lRemind = remind;
  }

  ReadTableCaptions();

  s.bSimple = rec.GetBool("SIMPLE");
  s.bTypeAcc = rec.GetBool("TYPEACC");

  // A code above 3 is ignored; on fresh settings the format then stays 0 and is taken from the
  // locale below.
  if (const std::uint8_t v = rec.GetByte("DATEFMT"); v <= 3) s.byDateFmt = v;
  if (const std::uint8_t v = rec.GetByte("TIMEFMT"); v <= 2) s.byTimeFmt = v;
  if (s.byDateFmt == 0 || s.byTimeFmt == 0) {
    // Asked once for both formats; an empty function gives the defaults, month-day-year and
    // 12-hour.
    const CLocaleFormats locale = s.localeFormats ? s.localeFormats() : CLocaleFormats{};
    if (s.byDateFmt == 0) {
      switch (locale.dateOrder) {
        case CLocaleFormats::DayMonthYear: s.byDateFmt = 2; break;
        case CLocaleFormats::YearMonthDay: s.byDateFmt = 3; break;
        default: s.byDateFmt = 1; break;
      }
    }
    if (s.byTimeFmt == 0) s.byTimeFmt = locale.b24HourClock ? 2 : 1;
  }
  SetDateFormats(s.byDateFmt);
  SetTimeFormat(s.byTimeFmt);

  s.bNet = rec.GetBool("NET");
  UnitSettings().SetRateUnitsFromPriceUnit(rec.GetByte("PRICEUNT"));
  s.bZroTrn = rec.GetBool("ZROTRN");
  s.bAcctMtl = rec.GetBool("ACCTMTL");
  s.bAmReq = rec.GetBool("AMREQ");
  // Codes other than 1 and 2 leave the table number as it was.
  switch (rec.GetByte("ACCTVEH")) {
    case 1: s.byAcctVehTable = 3; break;
    case 2: s.byAcctVehTable = 5; break;
    default: break;
  }
  s.byMrec = rec.GetByte("MREC");
  s.strAuto2 = rec.GetStr("AUTO2");

  // A WU1 of 0 leaves the whole list unchanged.
  if (rec.GetByte("WU1") != 0) {
    for (std::size_t i = 0; i < s.wtUnits.size(); ++i) {
      const std::uint8_t v = rec.GetByte(formatText("WU%d", static_cast<int>(i) + 1));
      if (v < 6) s.wtUnits[i] = v;
      // A unit already offered in an earlier place becomes 0: 2, 2, 3, 0, 0 ends as 2, 0, 3, 0, 0.
      for (std::size_t j = 0; j < i; ++j)
        if (s.wtUnits[i] != 0 && s.wtUnits[i] == s.wtUnits[j]) s.wtUnits[i] = 0;
    }
  }

  s.byPrtTxt = rec.GetByte("PRTTXT");
  s.lNetDelay = rec.GetLong("NETDELAY");
  s.lWtLogCnt = rec.GetLong("WTLOGCNT");
  s.lWtLogDays = rec.GetLong("WTLOGDAYS");
  // LANG1 holds languages 0 to 7 and LANG2 8 to 15: 5 and 1 give 0x0105, languages 0, 2 and 8.
  s.wLangMask = static_cast<std::uint16_t>(rec.GetByte("LANG1") | (rec.GetByte("LANG2") << 8));
  s.lTranSnd = rec.GetLong("TRANSND");
  s.lSlSnd = rec.GetLong("SLSND");
  // Comes after SLSND is copied, so the new mask is in place. The cast gives null when there is no
  // log or it is of another type, and the step is skipped.
  if (auto* log = dynamic_cast<CSysLog*>(StationGlobals().pSysLog)) log->SendLog();
  s.byEditCalc = rec.GetByte("EDITCALC");
  // A record without this field keeps the value held, which starts as true.
  if (rec.FindField("AUTOCMPL")) s.bAutoCmpl = rec.GetBool("AUTOCMPL");
  s.byTrFirst = rec.GetByte("TRFIRST");
}
