#pragma once
// The rows an editor reads and writes: a recordset over its record on the
// station database, opened with a filter, with the failures said.
#include <memory>
#include <string>
#include <string_view>

class CIdRecordset;
class CTblData;

// Open, or null after the message: 130 without a database, else the
// database error and 131 with `name`.
std::unique_ptr<CIdRecordset> OpenEditorRows(CTblData& record, const std::string& filter, const std::string& sort,
                                             std::string_view name);
