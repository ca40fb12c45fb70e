#pragma once
// A table of columns of every kind for the translator's tests.
#include "platform/dao/jet/JetSql.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::dao::jet::testing {

inline const std::vector<ColumnInfo>& testColumns() {
  static const std::vector<ColumnInfo> columns = {
      {"ID", ColumnKind::Text},         {"TIME", ColumnKind::Date},       {"LANG", ColumnKind::Number},
      {"TBL", ColumnKind::Number},      {"LST", ColumnKind::Number},      {"CNT", ColumnKind::Number},
      {"FLD", ColumnKind::Text},        {"DIRINB", ColumnKind::Boolean},  {"LD", ColumnKind::Boolean},
      {"ORDID", ColumnKind::Text},      {"MTLID", ColumnKind::Text},      {"INACTIVE", ColumnKind::Boolean},
      {"SENT", ColumnKind::Boolean},    {"TIMESNT", ColumnKind::Date},    {"TIMEOUT", ColumnKind::Date},
      {"TRANNUM", ColumnKind::Number},  {"ACTID", ColumnKind::Text},      {"VEHID", ColumnKind::Text},
      {"MULTIPLE", ColumnKind::Number}, {"WKSTN", ColumnKind::Number},    {"NTEP", ColumnKind::Boolean},
      {"KEY", ColumnKind::Text},        {"TYP", ColumnKind::Number},      {"STR", ColumnKind::Memo},
      {"VehName", ColumnKind::Text},    {"PIC", ColumnKind::Binary},      {"Tare Weight", ColumnKind::Number},
      {"OWNID", ColumnKind::Text},      {"DESC", ColumnKind::Text}};
  return columns;
}

inline bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

inline ColumnLookup testLookup() {
  return [](std::string_view name) -> std::optional<ColumnInfo> {
    for (const auto& c : testColumns())
      if (sameText(c.name, name)) return c;
    return std::nullopt;
  };
}

// "I:-1 T:O'Brien D:46375.5" for comparing parameters in one line.
inline std::string describe(const std::vector<Literal>& params) {
  std::string out;
  for (const auto& p : params) {
    if (!out.empty()) out += ' ';
    char buf[64];
    switch (p.kind) {
      case Literal::Kind::Null: out += "N"; break;
      case Literal::Kind::Integer: out += "I:" + std::to_string(p.integer); break;
      case Literal::Kind::Real: std::snprintf(buf, sizeof buf, "R:%g", p.real); out += buf; break;
      case Literal::Kind::Date: std::snprintf(buf, sizeof buf, "D:%.6f", p.real); out += buf; break;
      case Literal::Kind::Text: out += "T:" + p.text; break;
    }
  }
  return out;
}

}  // namespace platform::dao::jet::testing
