#pragma once
// The three HTML reports of the database tools, built as text (UTF-8 in
// memory) and written as Windows-1252 files into the user's report folder.
//
// - Test Field Types ("TestFlds.htm"): where the tables differ from their
//   field definitions (missing fields, other types, columns not defined).
// - Compare Database ("CompareDB.htm"): the tables and fields that another
//   database has and the station database lacks.
// - Generate Field List ("TblInfo.htm"): every table with its columns, their
//   types and sizes and what the field definitions say of them.
//
// Names and prompts from the databases are HTML-escaped.
#include <string>
#include <string_view>

namespace platform::dao {
class Database;
}

inline constexpr const char* kTestFieldsFile = "TestFlds.htm";
inline constexpr const char* kCompareFile = "CompareDB.htm";
inline constexpr const char* kFieldListFile = "TblInfo.htm";

// &, <, > and " as entities.
std::string HtmlEscape(std::string_view text);

std::string BuildTestFieldTypesReport(platform::dao::Database& db);
// `other` is the chosen database, `db` the station's.
std::string BuildCompareReport(platform::dao::Database& db, platform::dao::Database& other);
std::string BuildFieldListReport(platform::dao::Database& db);

// The folder the reports go to: "<user data folder>/halvik/reports", made
// owner-only when missing; empty when it cannot be made or is not a plain
// folder of this user (a link, say).
std::string ReportFolder();
// Writes `text` as Windows-1252 into `file` of the report folder, replacing
// any earlier file whole (never writing through a link). The full path, or
// empty when the file could not be written.
std::string WriteReportFile(const std::string& file, std::string_view text);
