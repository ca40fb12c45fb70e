#pragma once
// Table, field, index and query definitions in Jet terms.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dao/Value.h"

namespace platform::dao {

// Table attributes as DAO reports them.
namespace attr {
inline constexpr std::uint32_t SystemObject = 0x80000002u;  // the layer's own tables
}  // namespace attr

// Field attributes (DAO's values).
namespace fieldAttr {
inline constexpr int AutoIncrement = 0x10;  // AutoNumber
}  // namespace fieldAttr

struct FieldDef {
  std::string name;
  FieldType type = FieldType::Text;
  int size = 0;        // Text: maximum characters (1-255); others: the type's size, filled in by the layer
  int attributes = 0;  // fieldAttr bits
};

struct IndexField {
  std::string name;
  bool descending = false;
};

struct IndexDef {
  std::string name;                 // per table, as Jet names them: "PrimaryKey", "TIMEOUT"
  std::vector<IndexField> fields;
  bool primary = false;             // the table's primary key (also unique)
  bool unique = false;
};

struct TableDef {
  std::string name;
  std::uint32_t attributes = 0;     // attr bits (SystemObject for the layer's tables)
  std::vector<FieldDef> fields;     // in column order
  std::vector<IndexDef> indexes;
};

struct QueryDef {
  std::string name;
  std::string sql;                  // the Jet text it was created with
};

// One column that Database::appendRows fills: the destination column and
// where its value comes from. By default the source column of the same name;
// `scaleBy` names a source column whose value n picks factors[n] to multiply
// the value with (a value outside the list, or null, copies it unscaled);
// `fixed` writes that value instead of any source column.
struct AppendColumn {
  std::string column;
  std::string source;                // empty: `column`
  std::string scaleBy;
  std::vector<double> factors;
  std::optional<Value> fixed;
};

}  // namespace platform::dao
