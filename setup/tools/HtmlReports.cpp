/*
 * Builds the three reports as strings and keeps disk access apart: a builder only returns HTML,
 * and nothing is stored until WriteReportFile() gets that text. Two builders walk the catalog
 * through CatalogOrder() and get the field definitions from a CTblData initialised with the
 * table's id; the compare needs neither and goes by the names in the two databases. A DaoError
 * while tables or columns are being listed is swallowed inside the builder, so the rows gathered
 * so far stay and the closing tags still follow.
 */
#include "setup/tools/HtmlReports.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <vector>

#include "common/records/DbMaintenance.h"
#include "common/records/FldItem.h"
#include "common/records/TableCatalog.h"
#include "common/records/TblData.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/sys/AtomicFile.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Folders.h"
#include "platform/sys/Format.h"

namespace dao = platform::dao;
using platform::sys::formatText;

namespace {

// Gives names a key for comparing without regard to case. The cast is needed because toupper() is
// undefined for negative values, which bytes above 127 are where char is signed.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// System tables and the field-definition tables (F and at most two more
// characters) are left out of the compare and the field list.
bool Skipped(const dao::TableDef& t) {
  // The test for F is case-sensitive: F01 is skipped, while FXYZ (four characters) and a
  // lower-case f01 are kept.
  return (t.attributes & dao::attr::SystemObject) != 0 || (!t.name.empty() && t.name[0] == 'F' && t.name.size() <= 3);
}

// The catalog ids in the order the reports walk them: `first` blocks, then
// every other catalog row in catalog order.
std::vector<int> CatalogOrder(bool transactionsFirst) {
  // The two blocks go in without a look at the catalog, so their ids are listed even when no
  // catalog row has them.
  std::vector<int> ids;
  auto range = [&](int from, int to) {
    for (int i = from; i <= to; ++i) ids.push_back(i);
  };
  // The comma joins both calls into one statement under the if and runs them left to right.
  if (transactionsFirst) range(30, 33), range(0, 15);
  else range(0, 15), range(30, 33);
  for (int i = 0; i < catalog::RowCount(); ++i) {
    const int id = catalog::Rows()[i].id;
    // These ids are already in the list; without this test their tables would be reported twice.
    if ((id >= 0 && id <= 15) || (id >= 30 && id <= 33)) continue;
    ids.push_back(id);
  }
  return ids;
}

// The DAO type a defined field is stored as.
int ExpectedDaoType(int fldType) {
  // The numbers are DAO type codes: 10 text, 7 double, 4 long, 2 byte, 1 boolean, 8 date. A type
  // not named here counts as text.
  switch (fldType) {
    case FLD_STRING: return 10;
    case FLD_DOUBLE:
    case FLD_WEIGHT:
    case FLD_RATE: return 7;
    case FLD_LONGINT: return 4;
    case FLD_BYTE: return 2;
    case FLD_BOOL: return 1;
    case FLD_TIME: return 8;
    default: return 10;
  }
}

std::string TypeName(dao::FieldType t) { return dao::fieldTypeName(static_cast<int>(t)); }

// One field (or unit column) of Test Field Types against its column.
void TestColumn(dao::Database& db, const std::string& table, const std::string& field, int expected,
                std::set<std::string>& expectedNames, std::string& out) {
  dao::FieldInfo info;
  if (!FieldExists(db, table, field, &info)) {
    out += formatText("<TR><TD>%s</TD><TD>%s</TD><TD>Field Not Found</TD></TR>\r\n", HtmlEscape(table),
                      HtmlEscape(field));
    return;
  }
  // Noted before the type check, so a column of the wrong type gives one row here and is not
  // listed again as Field Not Expected.
  expectedNames.insert(Upper(field));
  const int actual = static_cast<int>(info.type);
  // A memo column (12) passes for a text field (10), so a long text stored as Memo gives no row.
  if (actual != expected && !(expected == 10 && actual == 12))
    out += formatText("<TR><TD>%s</TD><TD>%s</TD><TD>Expected: %s Is: %s</TD></TR>\r\n", HtmlEscape(table),
                      HtmlEscape(field), dao::fieldTypeName(expected), dao::fieldTypeName(actual));
}

// Checks one table in both directions: first the definitions against the columns, then the columns
// against the names that the first pass noted. The second pass depends on the set being complete
// by then.
void TestFieldTypes(dao::Database& db, int tableId, std::string& out) {
  const std::string name = GetTableName(tableId);
  bool found = false;
  // An error here leaves `found` false, so the table is reported as not found and the report goes
  // on with the next id.
  try {
    for (const dao::TableDef& t : db.tableDefs()) {
      if ((t.attributes & dao::attr::SystemObject) == 0 && Upper(t.name) == Upper(name)) {
        found = true;
        break;
      }
    }
  } catch (const dao::DaoError&) {
  }
  if (!found) {
    // The title may be null, and a string_view must not be built from a null pointer, hence the
    // empty text below.
    const char* title = GetTableTitle(tableId);
    out += formatText("<TR><TD>%s</TD><TD></TD><TD>%s Table Not Found</TD></TR>\r\n", HtmlEscape(name),
                      HtmlEscape(title ? title : ""));
    return;
  }
  std::set<std::string> expectedNames;
  {
    CTblData rec(&db, name);
    rec.Init(tableId);
    for (const auto& item : rec) {
      // A local field has no column to look for; testing it would give a false Field Not Found
      // row.
      if (item->IsLocal()) continue;
      const std::string& field = item->GetName();
      const int type = item->GetType();
      TestColumn(db, name, field, ExpectedDaoType(type), expectedNames, out);
      // A weight or rate keeps its unit in a second column, its own name plus T: RATEWT needs
      // RATEWTT of type 2 (byte). Testing it here also puts it among the expected names.
      if (type == FLD_WEIGHT || type == FLD_RATE) TestColumn(db, name, field + "T", 2, expectedNames, out);
    }
  }
  try {
    for (const dao::FieldInfo& f : db.fields(name))
      if (!expectedNames.count(Upper(f.name)))
        out += formatText("<TR><TD>%s</TD><TD>%s</TD><TD>Field Not Expected</TD></TR>\r\n", HtmlEscape(name),
                          HtmlEscape(f.name));
  } catch (const dao::DaoError&) {
  }
}

}  // namespace

// Goes over the source once, so the ampersand of an entity just written is not escaped again.
// Bytes of multi-byte UTF-8 characters match no case and are copied as they are.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string BuildTestFieldTypesReport(dao::Database& db) {
  std::string out =
      "<HTML>\r\n<HEAD>\r\n<TITLE>Halvik Field Test</TITLE>\r\n</HEAD>"
      "<BR><B>Potential Database Problems:</B><BR><BR><BR>\r\n"
      "<TABLE BORDER CELLPADDING=2 WIDTH=\"700\">\r\n"
      "<TR><TD><B>Table</B></TD><TD><B>Field</B></TD><TD><B>Information</B></TD></TR>\r\n";
  for (int id : CatalogOrder(true))
    if (id != 39) TestFieldTypes(db, id, out);
  out += "</TABLE>\r\n</HTML>\r\n";
  return out;
}

// Field types are not compared: a field of the same name but another type gives no line. Names
// must agree in case too, so fxyz does not match FXYZ.
std::string BuildCompareReport(dao::Database& db, dao::Database& other) {
  std::string out =
      "<HTML>\r\n<HEAD>\r\n<TITLE>Halvik Database Compare</TITLE>\r\n</HEAD>"
      "<BR><B>Differences:</B><BR><BR><BR>\r\n";
  try {
    std::vector<dao::TableDef> own;
    for (dao::TableDef& t : db.tableDefs())
      if ((t.attributes & dao::attr::SystemObject) == 0) own.push_back(std::move(t));
    for (const dao::TableDef& t : other.tableDefs()) {
      if (Skipped(t)) continue;
      auto mine = std::find_if(own.begin(), own.end(), [&](const dao::TableDef& o) { return o.name == t.name; });
      if (mine == own.end()) {
        out += formatText("Table %s does not exist in current database<BR><BR>\r\n", HtmlEscape(t.name));
        // A missing table gets this one line; its fields are not listed as well.
        continue;
      }
      for (const dao::FieldDef& f : t.fields) {
        const bool has = std::any_of(mine->fields.begin(), mine->fields.end(),
                                     [&](const dao::FieldDef& o) { return o.name == f.name; });
        if (!has)
          out += formatText("   Table %s Field %s does not exist in current database<BR><BR>\r\n",
                            HtmlEscape(t.name), HtmlEscape(f.name));
      }
    }
  } catch (const dao::DaoError&) {
  }
  out += "</HTML>\r\n";
  return out;
}

// The catalog listing and the blocks per table have different sources: a catalog table absent from
// the database has no block, and a table the catalog does not know has a block without a reference
// number.
std::string BuildFieldListReport(dao::Database& db) {
  std::string out =
      "<HTML>\r\n<HEAD>\r\n<TITLE>Halvik Database Information</TITLE>\r\n</HEAD>"
      "<BR><B>Tables</B><BR><BR><BR>\r\n"
      "<TABLE BORDER CELLPADDING=2 WIDTH=\"400\">\r\n"
      "<TR><TD><B>Table</B></TD><TD><B>Description</B></TD><TD><P ALIGN=\"right\"><B>Number</B></TD></TR>\r\n";
  for (int id : CatalogOrder(false)) {
    const char* title = GetTableTitle(id);
    out += formatText("<TR><TD>%s</TD><TD>%s</TD><TD><P ALIGN=\"right\">%d</TD></TR>\r\n", HtmlEscape(GetTableName(id)),
                      HtmlEscape(title ? title : ""), id);
  }
  out += "</TABLE>\r\n";
  try {
    for (const dao::TableDef& t : db.tableDefs()) {
      if (Skipped(t)) continue;
      // A negative id means the catalog does not know the name; `rec` then stays null and the
      // columns are shown without definitions.
      const int id = FindTableByName(t.name.c_str());
      std::unique_ptr<CTblData> rec;
      if (id >= 0) {
        rec = std::make_unique<CTblData>(&db, t.name);
        rec->Init(id);
      }
      out += "<BR>\r\n";
      out += formatText("<I>Table Name: <B>%s</B>", HtmlEscape(t.name));
      if (id >= 0) {
        const char* title = GetTableTitle(id);
        out += formatText("  Reference Number: <B>%d</B>  Description: <B>%s</B>", id, HtmlEscape(title ? title : ""));
      }
      out += "</I><BR><BR>\r\n";
      out += "<TABLE BORDER CELLPADDING=2 WIDTH=\"650\">\r\n";
      out += "<TR><TD><B>Name</B></TD><TD><B>Type</B></TD><TD><B><P ALIGN=\"right\">Size</B></TD>"
             "<TD><B>QET Type</B></TD><TD><B><P ALIGN=\"right\">Len</B></TD><TD><B><P ALIGN=\"right\">Flg</B></TD>"
             "<TD><B>Description</B></TD></TR>\r\n";
      int total = 0;
      int previous = -1;  // the type of the field before, for its unit column
      for (const dao::FieldInfo& c : db.fields(t.name)) {
        out += "<TR>";
        out += formatText("<TD>%s</TD><TD>%s</TD><TD><P ALIGN=\"right\">%d</TD>\r\n", HtmlEscape(c.name),
                          TypeName(c.type), c.size);
        total += c.size;
        out += "<TD>";
        if (rec) {
          // RATEWTT gives RATEWT. The cut comes before the escaping, as a later cut could take the
          // end off an entity.
          const std::string stem = HtmlEscape(c.name.substr(0, c.name.empty() ? 0 : c.name.size() - 1));
          // The column after a weight or rate is taken for its unit column by position, not by
          // name. The reset to -1 limits this to one column.
          if (previous == FLD_WEIGHT) {
            out += formatText("</TD><TD></TD><TD></TD><TD>%s Weight 0=tn 1=lb 2=kg 3=t", stem);
            previous = -1;
          } else if (previous == FLD_RATE) {
            out += formatText("</TD><TD></TD><TD></TD><TD>%s Rate 0=/tn 1=/lb 2=/kg 3=/t", stem);
            previous = -1;
          } else if (const CFldItem* item = rec->FindField(c.name)) {
            out += formatText("%s</TD><TD><P ALIGN=\"right\">", std::string(FldTypeName(item->GetType())));
            out += formatText("%d</TD><TD><P ALIGN=\"right\">", int(item->GetLength()));
            out += formatText("%d</TD><TD>", int(item->GetFlags()));
            out += HtmlEscape(item->GetCaption());
            // Not reached for a column without a definition. The old value may then stay, as it
            // cannot be a weight or rate: both branches above reset it.
            previous = item->GetType();
          }
        }
        out += "</TD>";
        out += "</TR>";
      }
      out += formatText("<TR><TD><B>Total</B></TD><TD></TD><TD><P ALIGN=\"right\"><B>%d</B></TD></TR>\r\n", total);
      out += "</TABLE>\r\n";
    }
  } catch (const dao::DaoError&) {
  }
  out += "<BR><B>Flags</B><BR>\r\n";
  out += "<TABLE BORDER CELLPADDING=2 WIDTH=\"200\">\r\n";
  out += formatText("<TR><TD>Accumulator</TD><TD><P ALIGN=\"right\">%d</TD></TR>\r\n", 1);
  out += formatText("<TR><TD>Weight/Price (NTEP)</TD><TD><P ALIGN=\"right\">%d</TD></TR>\r\n", 4);
  out += formatText("<TR><TD>Money</TD><TD><P ALIGN=\"right\">%d</TD></TR>\r\n", 32);
  out += formatText("<TR><TD>Percentage</TD><TD><P ALIGN=\"right\">%d</TD></TR>\r\n", 64);
  out += "</TABLE>\r\n</HTML>\r\n";
  return out;
}

std::string ReportFolder() {
  const std::string data = platform::sys::userAppDataFolder();
  if (data.empty()) return {};
  std::error_code ec;
  // A failure needs no check here: the mkdir() below then fails too and the result is empty.
  std::filesystem::create_directories(data, ec);
  const std::string halvik = data + "/halvik", folder = halvik + "/reports";
  for (const std::string& f : {halvik, folder}) {
    // lstat() describes a link itself, where stat() would follow it and take a link to a folder
    // for a folder.
    struct stat sb {};
    if (::lstat(f.c_str(), &sb) != 0) {
      // The second lstat() fills `sb` for the folder just made, because the type and owner test
      // below reads it.
      if (::mkdir(f.c_str(), 0700) != 0 || ::lstat(f.c_str(), &sb) != 0) return {};
    }
    if ((!S_ISDIR(sb.st_mode) || sb.st_uid != ::getuid())) return {};
  }
  return folder;
}

std::string WriteReportFile(const std::string& file, std::string_view text) {
  const std::string folder = ReportFolder();
  if (folder.empty()) return {};
  const std::string path = folder + "/" + file;
  // A character that Windows-1252 lacks becomes a question mark. Mode 0600 keeps the file to its
  // owner.
  if (!platform::sys::replaceFileAtomically(path, platform::sys::utf8ToCp1252(text), 0600)) return {};
  return path;
}
