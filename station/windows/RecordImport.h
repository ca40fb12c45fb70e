#pragma once
// The record import: the rows of a record export file (a header line of
// field names, then one value line per row) added to the record's table,
// with the field name map beside the file, and the row count of a table.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CTblData;
class ISysLogWriter;
namespace platform::win {
class Window;
}

// The old and new field names of an import: the file "<path up to its last
// '.'>HXImport" beside the import file, one "old=new" a line.
class CFieldNameMap {
 public:
  // The map file of import file `path` (none when the path has no '.'
  // after its first character); false when there is none or it does not open.
  bool Load(std::string_view importPath);
  // The new name of a header name (exact match, the first line wins), else
  // the name itself.
  std::string Map(const std::string& name) const;
  static std::string MapPath(std::string_view importPath);

 private:
  std::vector<std::pair<std::string, std::string>> m_names;
};

// The field names of a header line: split at every comma, every double
// quote dropped, each mapped; an empty last piece is not a name.
std::vector<std::string> ParseHeaderNames(std::string_view line, const CFieldNameMap& map);

// The rows of the record's table (the whole table); -1 with message 130
// when the database is not open, or with 131 when the table does not open.
int CountRows(CTblData& record, platform::win::Window* parent = nullptr);

struct CImportOptions {
  platform::win::Window* pParent = nullptr;  // owner of the messages
  ISysLogWriter* pSysLog = nullptr;          // receives event 221 of the deletion
  bool bDeleteExisting = false;
  bool bShowOpenError = true;
  std::string progressText;                  // empty: no progress window
  std::int32_t lSendMask = 0;                // not 0: each saved row queued in TRANSND
};

// Adds the rows of the file at `path` to the record's table; returns the
// rows added (lines read less lines refused), 0 on a stop before the first
// row, -1 only when the file does not open and bShowOpenError is off.
//
// With bDeleteExisting the deletion and the import are one transaction,
// committed only when nothing ended it: a cancel or a failed deletion
// leaves the table as it was. Without it the rows are committed in batches.
// A PASSW of the operators' table is stored as its hash.
long ImportRecords(CTblData& record, std::string_view path, const CImportOptions& options);
