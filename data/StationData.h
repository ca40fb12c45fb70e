#pragma once
// The station database's default content: text files under a data folder
// (see data/README.md for the format) and the builder that makes a fresh
// database from them through the DAO layer.

#include <string>
#include <vector>

#include "platform/dao/Database.h"

namespace stationdata {

struct TableFile {
  platform::dao::TableDef def;
  std::vector<std::string> rowColumns;           // the columns the rows give, in order
  std::vector<std::vector<std::string>> rows;    // raw texts; "\N" is null
};

struct QueryFile {
  std::string name;
  std::string sql;
};

// Errors in a data file: file name, line number and what is wrong.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TableFile parseTableFile(const std::string& text, const std::string& fileName);
// Converts one text of a row to a value of the field's type ("" and "\N" are null).
platform::dao::Value parseValue(const std::string& text, const platform::dao::FieldDef& field);

// Reads <folder>/tables/*.table and <folder>/queries/*.query (in name order),
// creates `destFile` (which must not exist) with the password and engine
// version, and fills it: tables, indexes, rows (in one transaction), then queries.
void buildDatabase(const std::string& dataFolder, const std::string& destFile, const std::string& password,
                   platform::dao::EngineVersion version = platform::dao::EngineVersion::Access2000);

}  // namespace stationdata
