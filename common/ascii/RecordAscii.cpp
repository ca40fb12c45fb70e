#include "common/ascii/RecordAscii.h"

#include "common/ascii/AsciiFile.h"
#include "common/ascii/CsvFields.h"
#include "common/records/FldUnitItem.h"
#include "common/records/TblData.h"
#include "platform/sys/Path.h"
#include "platform/sys/SystemInfo.h"

namespace {

FreeSpaceQuery g_freeSpace = nullptr;

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query) {
  FreeSpaceQuery previous = g_freeSpace;
  g_freeSpace = query;
  return previous;
}

bool ExportSpaceAvailable(const std::string& folder) {
  std::string path = folder.empty() ? std::string(".") : platform::sys::normalizePath(folder);
  std::optional<std::uint64_t> free = g_freeSpace ? g_freeSpace(path) : platform::sys::freeDiskSpace(path);
  return free && *free >= EXPORT_MIN_FREE_BYTES;
}

void CTblData::AppendFieldNames(std::string& text) const {
  bool first = true;
  for (const auto& f : m_fields) {
    if (!first) text += ',';
    first = false;
    f->AsciiName(text);
  }
  text += kLineEnd;
}

void CTblData::AppendFieldValues(std::string& text) const {
  bool first = true;
  for (const auto& f : m_fields) {
    if (!first) text += ',';
    first = false;
    f->AsciiValue(text);
  }
  text += kLineEnd;
}

bool CTblData::WriteAscii(CAsciiFile& file) const {
  std::string line;
  AppendFieldNames(line);
  return WriteStrToFile(file, line);
}

bool CTblData::WriteExport(CAsciiFile& file, bool checkSpace) const {
  if (checkSpace && !ExportSpaceAvailable(m_strExportFolder)) return false;
  // One buffer per thread, kept between lines so that its room is reused.
  thread_local std::string line;
  line.clear();
  AppendFieldValues(line);
  return WriteStrToFile(file, line);
}

int CTblData::SetFromCsv(const CCsvFields& columns, std::string_view line) {
  CCsvReader reader{line};
  // The values are views into the line where they stand there whole; the
  // buffers are kept between lines so that their room is reused (no item
  // parser reads a line).
  std::string_view value, unit;
  thread_local std::string quoted, quotedUnit, joined;
  int refused = 0;
  // Files are usually written by a record of the same fields: the field after
  // the last one found is tried first. With unique names it is the one
  // FindField gives.
  bool unique = m_index.size() == m_fields.size();
  std::size_t guess = 0;
  for (int i = 0; i < columns.GetCount(); ++i) {
    const std::string& name = columns.At(i);
    CsvNextValue(reader, value, quoted);
    CFldItem* f = nullptr;
    if (unique && guess < m_fields.size() && m_fields[guess]->GetName() == name) {
      f = m_fields[guess++].get();
    } else {
      int index = FieldIndex(name);
      if (index < 0) continue;
      f = m_fields[static_cast<std::size_t>(index)].get();
      guess = static_cast<std::size_t>(index) + 1;
    }
    int type = f->GetType();
    if (type != FLD_WEIGHT && type != FLD_RATE) {
      f->ParseStored(value);
      continue;
    }
    // A weight or rate has its unit in the next column, NAME + "T". A file
    // without that column gives the value alone (the storage unit).
    auto* item = static_cast<CFldUnitField*>(f);
    if (i + 1 < columns.GetCount() && columns.At(i + 1) == item->GetUnitColumn()) {
      ++i;
      CsvNextValue(reader, unit, quotedUnit);
      joined.assign(value);
      joined += ',';
      joined += unit;
      value = joined;
    }
    if (!item->ParseStoredChecked(value)) ++refused;
  }
  return refused;
}
