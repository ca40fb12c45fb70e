/*
 * Turns a folder of text files into a database file. parseTableFile reads a table's definition and
 * its rows as text, and parseValue later converts each cell by its field's type. buildDatabase
 * parses all the files first, then creates the tables, fills them in one transaction, adds the
 * queries and finally renames a temporary file to the destination. Bad input ends in a DataError
 * that names the file and line, or the table, row and column.
 */
#include "data/StationData.h"

#include "common/records/OperatorPassword.h"
#include "platform/sys/DefaultPassword.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#ifndef HALVIK_DEFAULT_DB_PASSWORD
#define HALVIK_DEFAULT_DB_PASSWORD "QJTR526"
#endif

namespace stationdata {

using namespace platform::dao;

namespace {

// Never returns, so callers can go on as if the condition they tested were ruled out.
[[noreturn]] void fail(const std::string& file, int line, const std::string& what) {
  throw DataError(file + ":" + std::to_string(line) + ": " + what);
}

// Splits at any run of white space, so a name in a definition line cannot contain a blank.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string upper(std::string s) {
  // The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Works on one cell after the row has been split; file and line serve only the error messages. A
// backslash takes the next character with it, so one at the very end has nothing to escape and is
// an error.
std::string unescape(const std::string& s, const std::string& file, int line) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) fail(file, line, "a backslash ends the value");
    switch (s[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      case 'N': out += "\\N"; break;  // kept for parseValue: null
      // The salted hash of the supervisor's first password (a setting).
      case 'S': out += operpw::Hash(platform::sys::defaultSupervisorPassword()); break;
      default: fail(file, line, std::string("unknown escape \\") + s[i]);
    }
  }
  return out;
}

// Keys are upper case, so look up with upper(). AUTONUMBER maps to a plain Long; parseTableFile
// adds the attribute that makes it count.
const std::map<std::string, FieldType>& typeNames() {
  static const std::map<std::string, FieldType> names = {
      {"TEXT", FieldType::Text},         {"MEMO", FieldType::Memo},       {"BYTE", FieldType::Byte},
      {"INTEGER", FieldType::Integer},   {"LONG", FieldType::Long},       {"SINGLE", FieldType::Single},
      {"DOUBLE", FieldType::Double},     {"CURRENCY", FieldType::Currency}, {"DATE", FieldType::Date},
      {"YESNO", FieldType::Boolean},     {"BINARY", FieldType::Binary},   {"LONGBINARY", FieldType::LongBinary},
      {"AUTONUMBER", FieldType::Long}};
  return names;
}

}  // namespace

// Reads in two modes: definition lines, split into words, until a 'rows' line, and after it only
// tab-separated rows. There is no way back, so 'rows' has to come last.
TableFile parseTableFile(const std::string& text, const std::string& fileName) {
  TableFile t;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  bool inRows = false;
  while (std::getline(in, line)) {
    ++n;
    // getline leaves the carriage return of a CRLF file; it would otherwise end up in the last
    // cell of the row.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inRows) {
      // A row whose first character is # is skipped as a comment, and an empty line is not a row
      // of empty values.
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cells;
      std::size_t start = 0;
      // The line is split at real tabs before unescaping, so an escaped \t stays inside its value.
      // Two tabs in a row give an empty cell, and a line without tabs gives one cell.
      for (;;) {
        std::size_t tab = line.find('\t', start);
        cells.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start),
                                 fileName, n));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      if (cells.size() != t.rowColumns.size())
        fail(fileName, n, "the row has " + std::to_string(cells.size()) + " values for " +
                              std::to_string(t.rowColumns.size()) + " columns");
      t.rows.push_back(std::move(cells));
      continue;
    }
    auto w = words(line);
    if (w.empty() || w[0][0] == '#') continue;
    std::string kw = upper(w[0]);
    if (kw == "TABLE") {
      if (w.size() != 2 || !t.def.name.empty()) fail(fileName, n, "expected one 'table NAME' line");
      t.def.name = w[1];
    } else if (kw == "FIELD") {
      if (w.size() < 3 || w.size() > 4) fail(fileName, n, "expected 'field NAME TYPE [SIZE]'");
      std::string type = upper(w[2]);
      if (type == "YES/NO") type = "YESNO";
      auto it = typeNames().find(type);
      if (it == typeNames().end()) fail(fileName, n, "unknown type " + w[2]);
      FieldDef f;
      f.name = w[1];
      f.type = it->second;
      if (type == "AUTONUMBER") f.attributes = fieldAttr::AutoIncrement;
      if (w.size() == 4) {
        char* end = nullptr;
        long size = std::strtol(w[3].c_str(), &end, 10);
        // *end catches trailing text as in "12x"; a number too long for strtol comes back as the
        // largest long and fails the 255 limit.
        if (*end || size <= 0 || size > 255 || (f.type != FieldType::Text && f.type != FieldType::Binary))
          fail(fileName, n, "bad size " + w[3]);
        f.size = int(size);
      } else if (f.type == FieldType::Text) {
        f.size = 255;
      }
      f.size = fieldTypeSize(f.type, f.size);
      t.def.fields.push_back(f);
    } else if (kw == "INDEX") {
      // index NAME [primary|unique] FIELD [DESC] [, FIELD [DESC]]...
      if (w.size() < 3) fail(fileName, n, "expected 'index NAME [primary|unique] FIELD[, FIELD...]'");
      IndexDef ix;
      ix.name = w[1];
      std::size_t i = 2;
      // With only 'index NAME primary' there is no field left, and the empty list is refused
      // below.
      if (upper(w[i]) == "PRIMARY") {
        ix.primary = ix.unique = true;
        ++i;
      } else if (upper(w[i]) == "UNIQUE") {
        ix.unique = true;
        ++i;
      }
      std::string rest;
      // Rejoining the words lets the commas stand anywhere: "A ,B DESC" and "A, B DESC" split
      // alike. The added blank also makes a trailing comma leave a blank part, which is refused.
      for (; i < w.size(); ++i) rest += w[i] + " ";
      std::istringstream parts(rest);
      for (std::string part; std::getline(parts, part, ',');) {
        auto pw = words(part);
        if (pw.empty() || pw.size() > 2 || (pw.size() == 2 && upper(pw[1]) != "DESC" && upper(pw[1]) != "ASC"))
          fail(fileName, n, "bad index field '" + part + "'");
        ix.fields.push_back({pw[0], pw.size() == 2 && upper(pw[1]) == "DESC"});
      }
      if (ix.fields.empty()) fail(fileName, n, "an index needs fields");
      t.def.indexes.push_back(ix);
    } else if (kw == "ROWS") {
      t.rowColumns.assign(w.begin() + 1, w.end());
      if (t.rowColumns.empty()) fail(fileName, n, "expected 'rows COLUMN...'");
      // Looks only at fields read so far, so the 'field' lines must stand before 'rows'. Case does
      // not matter.
      for (const auto& c : t.rowColumns)
        if (std::none_of(t.def.fields.begin(), t.def.fields.end(),
                         [&](const FieldDef& f) { return upper(f.name) == upper(c); }))
          fail(fileName, n, "rows name an unknown column " + c);
      inRows = true;
    } else {
      fail(fileName, n, "unknown line '" + w[0] + "'");
    }
  }
  if (t.def.name.empty()) fail(fileName, n, "no 'table NAME' line");
  if (t.def.fields.empty()) fail(fileName, n, "no fields");
  return t;
}

// An empty text is an empty string for Text and Memo but null for the other types; \N is null for
// all of them.
Value parseValue(const std::string& text, const FieldDef& field) {
  if (text.empty() || text == "\\N") return field.type == FieldType::Text || field.type == FieldType::Memo
                                               ? (text.empty() ? Value(std::string()) : Value())
                                               : Value();
  switch (field.type) {
    case FieldType::Boolean: {
      std::string u = upper(text);
      if (u == "TRUE" || u == "YES" || u == "-1" || u == "1") return Value(true);
      if (u == "FALSE" || u == "NO" || u == "0") return Value(false);
      throw DataError("not a Yes/No value: " + text);
    }
    case FieldType::Date: {
      int y, m, d, hh = 0, mm = 0, ss = 0;
      // Three conversions are enough: "2024-01-15" is midnight, and "2024-01-15 8:30" has zero
      // seconds. With fewer, y, m and d may be unset and are not used; the text then falls through
      // and is read as a plain date number.
      if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss) >= 3)
        return Value(oleDate(y, m, d, hh, mm, ss));
      [[fallthrough]];
    }
    default: {
      if (field.type == FieldType::Text || field.type == FieldType::Memo || field.type == FieldType::Binary ||
          field.type == FieldType::LongBinary)
        return Value(text);
      char* end = nullptr;
      double v = std::strtod(text.c_str(), &end);
      if (*end) throw DataError("not a number: " + text);
      if (field.type == FieldType::Double || field.type == FieldType::Single || field.type == FieldType::Currency ||
          field.type == FieldType::Date)
        return Value(v);
      // Written as a negation so that NaN, which fails every comparison, is refused too. The limit
      // lies below the largest long long, about 9.22e18, which keeps the cast below defined.
      if (!(v == std::trunc(v) && std::fabs(v) < 9.0e18)) throw DataError("not a whole number: " + text);
      return Value(static_cast<long long>(v));
    }
  }
}

namespace {

// A folder that does not exist counts as empty. The sort is needed because directory order is
// unspecified; with it, tables and queries are created in the same order each time.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, const std::string& ext) {
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw DataError("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Parses everything before it touches the disk, so a format error in any file leaves no half-built
// database.
void buildDatabase(const std::string& dataFolder, const std::string& destFile, const std::string& password,
                   EngineVersion version) {
  std::vector<TableFile> tables;
  for (const auto& p : filesIn(std::filesystem::path(dataFolder) / "tables", ".table"))
    tables.push_back(parseTableFile(readAll(p), p.filename().string()));
  std::vector<QueryFile> queries;
  for (const auto& p : filesIn(std::filesystem::path(dataFolder) / "queries", ".query")) {
    std::string sql = readAll(p);
    std::string flat;
    std::istringstream in(sql);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      // Lines are joined by one blank, so a line break still separates words in the SQL. Only a #
      // in the first column marks a comment.
      flat += (flat.empty() ? "" : " ") + line;
    }
    queries.push_back({p.stem().string(), flat});
  }

  std::filesystem::path dest(destFile);
  // The temporary file sits in the destination's own folder because a rename cannot cross file
  // systems.
  std::string tmp = (dest.parent_path() / (".building-" + dest.filename().string())).string();
  // Clears what an interrupted run may have left; removing a missing file is not an error.
  std::filesystem::remove(tmp);
  // Declared outside the try block, so it is destroyed after db on both the normal and the failing
  // path.
  struct LockFileGone {  // nobody else knows the temporary name: its lock file goes with it
    std::string path;
    ~LockFileGone() { std::filesystem::remove(path); }
  } lockGone{lockFilePath(tmp)};
  try {
    Database db;
    db.create(tmp, password, version);
    for (const auto& t : tables) db.createTable(t.def);
    // One transaction covers the rows of all the tables.
    db.workspace().beginTrans();
    for (const auto& t : tables) {
      if (t.rows.empty()) continue;
      auto rs = db.openRecordset(t.def.name, RecordsetType::Dynaset);
      // Maps a cell's place in the row to its field index, as 'rows' may list the columns in any
      // order or leave some out. The same index is used for t.def.fields below, so the recordset
      // must keep the order of the definition.
      std::vector<int> cols;
      for (const auto& c : t.rowColumns) cols.push_back(rs->fieldIndex(c));
      std::size_t line = 0;
      for (const auto& row : t.rows) {
        // Counts data rows from 1, not lines of the file: comments and definition lines are not
        // included.
        ++line;
        rs->addNew();
        for (std::size_t i = 0; i < row.size(); ++i) {
          try {
            const FieldDef& f = t.def.fields[std::size_t(cols[i])];
            rs->setValue(cols[i], parseValue(row[i], f));
          } catch (const std::exception& e) {
            throw DataError(t.def.name + " row " + std::to_string(line) + " column " + t.rowColumns[i] + ": " +
                            e.what());
          }
        }
        try {
          rs->update();
        } catch (const DaoError& e) {
          throw DataError(t.def.name + " row " + std::to_string(line) + ": " + e.what());
        }
      }
    }
    db.workspace().commitTrans();
    for (const auto& q : queries) db.createQueryDef(q.name, q.sql);
    db.close();
    std::filesystem::remove(destFile + "-wal");  // a journal of an earlier file must not meet this one
    std::filesystem::remove(destFile + "-shm");
    // Comes after the close and as the last step, so destFile's name never stands for a partly
    // filled database.
    std::filesystem::rename(tmp, destFile);
  } catch (...) {
    // db was declared inside the try block, so it is already destroyed when its file is removed
    // here.
    std::filesystem::remove(tmp);
    throw;
  }
}

}  // namespace stationdata
