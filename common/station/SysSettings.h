#pragma once
// The station's system settings: the one row of table CFG with KEY = '1',
// held as one global CTblData that every component reads by key name, and
// the settings that need checking or conversion, copied from it into
// process-wide values by ReadSysSettings. The captions of the data, trailer
// and transaction tables and the names of the transaction types come from
// the same row in the current language (ReadTableCaptions).
//
// Multi-language texts hold one part per language, separated by CR LF;
// ExtractLangStr picks the part of a language.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTblData;
namespace platform::dao {
class Database;
}

// The settings row: table 45 (CFG), the row with KEY = '1'.
inline constexpr int kSettingsTableId = 45;
inline constexpr std::string_view kSettingsFilter = "[KEY] = '1'";

// What the system locale says about dates and the clock; DATEFMT 0 and
// TIMEFMT 0 take their formats from it.
struct CLocaleFormats {
  enum DateOrder { MonthDayYear, DayMonthYear, YearMonthDay, OtherOrder };
  DateOrder dateOrder = MonthDayYear;
  bool b24HourClock = false;
};
// The user's locale (the environment's LC_TIME), read through the standard
// library; month-day-year and a 12-hour clock when it cannot be read.
CLocaleFormats SystemLocaleFormats();

inline constexpr int kDataTables = 16;
inline constexpr int kTranTables = 4;
inline constexpr int kTranTypes = 8;

struct CSysSettings {
  CSysSettings();
  ~CSysSettings();
  CSysSettings(CSysSettings&&) noexcept;
  CSysSettings& operator=(CSysSettings&&) noexcept;

  // The settings record; null until LoadSysSettingsRecord.
  std::unique_ptr<CTblData> pRecord;
  // Where DATEFMT 0 and TIMEFMT 0 look (tests give a fixed locale).
  std::function<CLocaleFormats()> localeFormats = SystemLocaleFormats;

  // Values of ReadSysSettings (the defaults are the values before it).
  std::int32_t lRemind = 30;       // days between backup reminders
  bool bSimple = false;
  bool bTypeAcc = false;
  std::uint8_t byDateFmt = 0;      // 1 m/d/Y, 2 d/m/Y, 3 Y/m/d; 0 before the settings are read
  std::uint8_t byTimeFmt = 0;      // 1 12-hour, 2 24-hour
  bool bNet = false;
  bool bZroTrn = false;
  bool bAcctMtl = false;
  bool bAmReq = false;
  std::uint8_t byAcctVehTable = 0;  // data table of the vehicle's owner: 3 accounts, 5 owners, 0 none
  std::uint8_t byMrec = 0;
  std::string strAuto2;
  std::array<std::uint8_t, 5> wtUnits{1, 2, 3, 4, 0};  // offered weight units, unit code + 1 (0 none)
  std::uint8_t byPrtTxt = 0;
  std::int32_t lNetDelay = 0;
  std::int32_t lWtLogCnt = 10;
  std::int32_t lWtLogDays = 30;
  std::uint16_t wLangMask = 0;  // bit n: language n offered
  std::int32_t lTranSnd = 0;    // station mask of queued transactions
  std::int32_t lSlSnd = 0;      // station mask of the system log outbox
  std::uint8_t byEditCalc = 0;
  bool bAutoCmpl = true;
  std::uint8_t byTrFirst = 0;

  // Values of ReadTableCaptions; the captions start as the catalog titles.
  std::array<std::string, kDataTables> dataCaptions;
  std::array<bool, kDataTables> dataInUse{};
  std::array<std::uint8_t, kDataTables> dataFlags{};
  std::array<std::string, 4> trailerCaptions;  // trailer tables 2 and 3 (TRL2, TRL3); 0 and 1 unused
  std::array<bool, 4> trailerInUse{};
  std::array<std::uint8_t, 4> trailerFlags{};
  std::array<std::string, kTranTables> tranCaptions;  // TRAN1-TRAN4
  std::vector<std::string> tranTypeNames;             // types 0.. up to the first empty name
};

// The process-wide settings.
CSysSettings& SysSettings();

// Builds the settings record (Init(45)) on the database and loads the row
// KEY = '1' into it; false when no such row was read (the record is kept,
// its fields reading as 0 or empty).
bool LoadSysSettingsRecord(platform::dao::Database* pDatabase);

// Copies the settings into the process-wide values, in this order: REMIND
// (a value below -1, 0 or above 500 becomes 30 and is written back to the
// row KEY = '1'), the table captions, SIMPLE, TYPEACC, DATEFMT, TIMEFMT,
// NET, PRICEUNT, ZROTRN, ACCTMTL, AMREQ, ACCTVEH, MREC, AUTO2, WU1-WU5,
// PRTTXT, NETDELAY, WTLOGCNT, WTLOGDAYS, LANG1/LANG2, TRANSND, SLSND (the
// system log writer then builds its outbox record), EDITCALC, AUTOCMPL,
// TRFIRST. The date and time formats and the rate units are set as well.
// Nothing is read without a settings record.
void ReadSysSettings();

// The captions of the data tables (T%dPR, T%d, T%dFLG), trailer tables 2 and
// 3 (TRL%dPR, TRL%d, TRL%dFLG), transaction tables (TRN%d) and the names of
// the transaction types (TYP%d), in the current language
// (StationConfig().nLanguage). An empty caption keeps the caption before.
void ReadTableCaptions();

// The part of `text` of `language`: true when that part exists and is not
// empty; otherwise `out` is part 0 (the English text) and the result false.
// A text without CR LF is its own part 0.
bool ExtractLangStr(std::string_view text, std::string& out, int language);
