#pragma once
// The record export: the rows of a table or saved query that a filter
// selects, written to a record export file as value lines of a record.

#include <string>
#include <string_view>

class CTblData;

// Writes the header line (unless `noHeader`) and a value line of `record`
// for each row of `source` (empty: the record's query or table name) that
// `filter` (a Jet condition; empty: all rows) selects; returns the rows
// written. Every 50 rows it shows "Exported %d records", pumps messages and
// stops when the station's stop flag is set. When the export disk is full the
// volume is closed with its control file "<base>.%03d" and the user is asked
// for the next one; a export of several volumes ends with the final control
// file. A file that does not open shows message 3002 with its path.
long ExportRecords(CTblData& record, std::string_view path, std::string_view filter, bool noHeader = false,
                   std::string_view source = {});

// The base name of the volume control files: the path cut before the first
// '.' of its file name part (after the last ':', '\' or '/'); empty when the
// file name has no '.'.
std::string ExportBaseName(std::string_view path);
