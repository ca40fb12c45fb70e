/*
 * Streams database rows to a text file and carries on with further volumes when a write fails. The
 * recordset is built on the caller's record, so stepping it changes what that record writes next.
 * File, source name, database and recordset are settled in that order before the loop, and a
 * closed database or recordset ends the export with 0. Errors inside the loop still reach the
 * common closing steps, and the rows counted so far are returned.
 */
#include "common/ui/RecordExport.h"

#include "common/ascii/AsciiFile.h"
#include "common/core/Station.h"
#include "common/core/StatusLine.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "common/text/LangStrings.h"
#include "common/ui/ProgressDlg.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/Format.h"
#include "platform/win/Loop.h"

namespace {

// Index at which the file name starts: 7 for "C:\out\tran.txt", 0 when the path has no separator.
std::size_t NamePart(std::string_view path) {
  const std::size_t cut = path.find_last_of(":\\/");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

void ShowStatus(std::string_view text) {
  if (IStatusLine* line = StationStatusLine()) line->ShowStatusText(text);
}

void Pump() {
  if (platform::win::Loop* loop = platform::win::Loop::currentOrNull()) loop->pumpMessages();
}

// A volume control file beside the export file: one line without its end.
void WriteControl(const std::string& base, int volume, char kind, long onVolume, long inTable) {
  CAsciiFile control;
  if (!control.Open(platform::sys::formatText("%s.%03d", base, volume), CAsciiFile::modeCreate, true)) return;
  // Kind 'C' with 120 rows on the volume and 500 in the table gives "C 0000120 0000500".
  control.Write(std::string(1, kind) + platform::sys::formatText(" %07d %07d", onVolume, inTable));
  control.Close();
}

bool OpenExportFile(CAsciiFile& file, std::string_view path) {
  if (file.Open(path, CAsciiFile::modeCreate, true)) return true;
  StationLangMessage(3002, msgbox::IconExclamation, {std::string(path)});
  return false;
}

}  // namespace

std::string ExportBaseName(std::string_view path) {
  const std::size_t name = NamePart(path);
  std::size_t dot = path.find('.', name);
  // A dot at index 0 counts as part of the name, so ".tran.txt" gives ".tran" and not an empty
  // base.
  if (dot == 0) dot = path.find('.', 1);
  if (dot == std::string_view::npos) return {};
  return std::string(path.substr(0, dot));
}

long ExportRecords(CTblData& record, std::string_view path, std::string_view filter, bool noHeader,
                   std::string_view source) {
  namespace dao = platform::dao;
  CAsciiFile file;
  if (!OpenExportFile(file, path)) return 0;
  const std::size_t name = NamePart(path);
  record.SetExportFolder(name ? std::string(path.substr(0, name - 1)) : std::string());
  const std::string base = ExportBaseName(path);
  std::string from(source.empty() ? record.GetQueryName() : std::string(source));
  if (from.empty()) from = record.GetTableName();

  dao::Database* db = record.GetDatabase();
  if (!db || !db->isOpen()) {
    StationLangMessage(130, msgbox::IconExclamation);
    return 0;
  }
  long inTable = 0;
  try {
    // Counts the source without the filter, so the control files may show more rows than get
    // exported. If this throws, the count stays 0 and the export still goes on.
    inTable = static_cast<long>(db->openRecordset(from, dao::RecordsetType::Snapshot)->recordCount());
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, from, false);
  }
  if (!noHeader) record.WriteAscii(file);

  CIdRecordset rs(*db, record);
  rs.SetFilter(std::string(filter));
  try {
    rs.Open(from);
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, from, false);
  }
  if (!rs.IsOpen()) {
    StationLangMessage(131, msgbox::IconExclamation, {from});
    return 0;
  }
  ShowStatus(platform::sys::formatText(LangString(3101, langtype::HelpLine), from));
  long rows = 0, onVolume = 0;
  int volume = 1;
  bool endedEarly = false;
  try {
    while (!rs.IsEOF()) {
      if (record.WriteExport(file, true)) {
        ++rows;
        ++onVolume;
        if (rows % 50 == 0) {
          // Pumping comes before the test so that a waiting Cancel click can set the flag first.
          Pump();
          if (StationStopFlag()) break;
          ShowStatus(platform::sys::formatText("Exported %d records", rows));
        }
        // Reached only after a successful write; a failed one leaves the recordset on the same
        // row.
        rs.MoveNext();
        continue;
      }
      // The disk is full: this volume ends here and the row goes on the next.
      file.Close();
      // The increment takes effect after the call, so the first full volume gets ".001".
      WriteControl(base, volume++, 'C', onVolume, inTable);
      onVolume = 0;
      if (StationLangMessage(3120, msgbox::YesNo | msgbox::IconExclamation, {std::string(path)}) != msgbox::IdYes ||
          !OpenExportFile(file, path)) {
        endedEarly = true;
        break;
      }
      if (!noHeader) record.WriteAscii(file);
    }
  } catch (const dao::DaoError& e) {
    StationReportDaoError(e, from, false);
  }
  ShowStatus({});
  rs.Close();
  file.Close();
  // The number passes 1 only after a full volume, so an export that fits on one leaves no control
  // file.
  if (!endedEarly && volume > 1) WriteControl(base, volume, 'F', onVolume, inTable);
  return rows;
}
