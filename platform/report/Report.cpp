/*
 * Turns a textual report definition into laid-out pages and draws those pages on a printer or into
 * a PDF. The definition reader fills tables, groups, sorts and sections and checks formulas as it
 * goes; run parses the stored texts again, reads and orders the rows, totals them and places the
 * items in page units. During a run a RunContext holds the current row, and formula evaluation
 * reads through it, so the row must be set before anything is evaluated. The pages stay in model_,
 * which printTo draws, so a run has to succeed before there is anything to print.
 */
#include "platform/report/Report.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/print/Printers.h"
#include "platform/print/qt/PdfJob.h"
#include "platform/sys/DefaultPassword.h"
#include "platform/sys/Path.h"

namespace platform::report {

namespace {

// Field, parameter, formula and function names pass through this before they become map keys, so a
// lookup must apply it too. The cast to unsigned char is needed because toupper is undefined for
// negative characters.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool iequals(std::string_view a, std::string_view b) { return upper(std::string(a)) == upper(std::string(b)); }

// Turns points into page units, rounded to the nearest: 36 points give 36 * 600 / 72 = 300, and
// 11.25 points give 93.75, so 94.
int units(double points) { return static_cast<int>(std::lround(points * kUnitsPerInch / 72.0)); }

enum class SumKind { Sum, Count, Average, Minimum, Maximum };

// Matches the word in any letter case; an unknown word returns false and leaves k as it was.
bool parseSumKind(const std::string& s, SumKind& k) {
  const std::string u = upper(s);
  if (u == "SUM") k = SumKind::Sum;
  else if (u == "COUNT") k = SumKind::Count;
  else if (u == "AVERAGE") k = SumKind::Average;
  else if (u == "MINIMUM") k = SumKind::Minimum;
  else if (u == "MAXIMUM") k = SumKind::Maximum;
  else return false;
  return true;
}

enum class SectionType { ReportHeader, PageHeader, GroupHeader, Detail, GroupFooter, ReportFooter, PageFooter };

// One thing a section draws. Positions and sizes are in points, x from the left margin and y from
// the section's top, until emitItems turns them into page units.
struct Item {
  enum class Kind { Text, Field, Summary, Line, Box, Chart } kind = Item::Kind::Text;
  // An h of 0 stands for one line of text, 1.25 times the font size.
  double x = 0, y = 0, w = 72, h = 0;
  std::string text;       // Text: the text; Field/Summary/Chart: formula text
  // Parsed while the definition is read; stays null for Text, Line and Box.
  NodePtr formula;
  SumKind sum = SumKind::Sum;
  double size = 0;        // points; 0: the report's font
  bool bold = false, italic = false;
  unsigned align = win::DT_LEFT;
  std::string format;
  // Kept as text because a reference such as {?Places} has a value only during a run; decimalsOf
  // works it out then.
  std::string decimals;   // a number or a parameter reference
  bool pie = false;       // Chart: pie, else bar
  // Level of the group whose instances the chart shows, 1 being the outermost.
  int chartGroup = 1;
  int summaryIndex = -1;  // Summary and Chart: slot of aggregates
};

struct Section {
  SectionType type = SectionType::Detail;
  int level = 0;  // group level of a group header or footer
  // Points; -1 lets heightOf derive the height from the items, while 0 or more is taken as given.
  double height = -1;
  bool newPageBefore = false;
  bool newPageAfter = false;
  std::vector<Item> items;
};

// Running totals of one summary over one group instance or over the whole report. Nulls are
// skipped, so they weigh neither in the count nor in the average.
struct Agg {
  double sum = 0, min = 0, max = 0;
  long count = 0;
  Value first;  // minimum and maximum of non-numbers
  // Smallest and largest value so far by compareValues, in the kind they came in. They mean
  // something only once count is above 0, which is why add tests count first.
  Value low, high;
  void add(const Value& v) {
    if (v.isNull()) return;
    if (count == 0 || compareValues(v, low) < 0) low = v;
    if (count == 0 || compareValues(v, high) > 0) high = v;
    ++count;
    // Texts and dates take part in count, minimum and maximum but add nothing to the sum.
    if (v.kind == Value::Kind::Number || v.kind == Value::Kind::Bool) sum += v.number;
  }
  Value result(SumKind k) const {
    switch (k) {
      case SumKind::Sum: return Value::num(sum);
      case SumKind::Count: return Value::num(static_cast<double>(count));
      // Without a non-null value the average is Null instead of a division by zero; minimum and
      // maximum are then Null too, while sum and count are 0.
      case SumKind::Average: return count ? Value::num(sum / static_cast<double>(count)) : Value::null();
      case SumKind::Minimum: return low;
      case SumKind::Maximum: return high;
    }
    return {};
  }
};

// Cells of a row: numbers in place, texts in a shared pool (ids repeat a lot).
struct Cell {
  double number = 0;
  // Id in the StringPool, meaningful only when kind is String.
  std::uint32_t text = 0;
  Value::Kind kind = Value::Kind::Null;
};

// Gives each distinct text a number in order of first appearance: adding "A", "B", "A" returns 0,
// 1, 0.
class StringPool {
 public:
  std::uint32_t add(const std::string& s) {
    auto [it, fresh] = index_.try_emplace(s, static_cast<std::uint32_t>(texts_.size()));
    if (fresh) texts_.push_back(&it->first);
    return it->second;
  }
  const std::string& get(std::uint32_t i) const { return *texts_[i]; }

 private:
  std::unordered_map<std::string, std::uint32_t> index_;
  // Points at the map's own keys. An unordered_map does not move its elements when it grows, so
  // the pointers hold as long as nothing is erased and the pool is not copied.
  std::vector<const std::string*> texts_;
};

// Splits a definition line into words: blanks separate, a quoted word keeps
// its blanks; the text after a lone "=" is the rest of the line.
struct Words {
  std::vector<std::string> words;
  std::string rest;
  bool hasRest = false;
};

// For example, field x=10 format="MM/dd yyyy" = {T.Day} gives the words field, x=10 and
// format=MM/dd yyyy, and the rest {T.Day}.
Words splitLine(const std::string& line) {
  Words w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    // Only an = that starts a word and has a blank or the line's end after it opens the rest; the
    // one in x=10 lies inside a word and stays there.
    if (line[i] == '=' && (i + 1 >= line.size() || std::isspace(static_cast<unsigned char>(line[i + 1])))) {
      w.hasRest = true;
      // Skips the = and one blank. The min is for an = at the very end of the line, where i + 2
      // would lie beyond it and substr would throw.
      w.rest = line.substr(std::min(line.size(), i + 2));
      while (!w.rest.empty() && std::isspace(static_cast<unsigned char>(w.rest.back()))) w.rest.pop_back();
      break;
    }
    std::string word;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
      // A quote may open in the middle of a word, so key="A B" stays one word. The quotes are
      // dropped, and without a closing one the word runs to the end of the line.
      if (line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') word += line[i++];
        if (i < line.size()) ++i;
      } else {
        word += line[i++];
      }
    }
    w.words.push_back(word);
  }
  return w;
}

// Splits at the first =, so the value may hold further ones. A bare word such as bold becomes a
// key with an empty value and returns false.
bool splitOption(const std::string& word, std::string& key, std::string& value) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) {
    key = word;
    value.clear();
    return false;
  }
  key = word.substr(0, eq);
  value = word.substr(eq + 1);
  return true;
}

// Accepts the text only when from_chars uses all of it: "12" passes, while "12pt", " 12" and an
// empty text clear ok. The locale has no influence on the decimal point.
double toNumber(const std::string& s, bool& ok) {
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  ok = ec == std::errc() && p == s.data() + s.size();
  return d;
}

// Writes a number so that it reads back exactly (no digits lost).
std::string exactNumber(double d) {
  // Without a precision to_chars writes the shortest text that reads back to the same double, at
  // most 24 characters, so the buffer is large enough.
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, p);
}

// Writes a Jet date literal, which is read month first whatever the regional settings: noon on 5
// March 2024 becomes #3/5/2024 12:00:00#.
std::string jetDate(double ole) {
  const DateTimeParts p = partsOfOle(ole);
  char buf[48];
  std::snprintf(buf, sizeof buf, "#%d/%d/%04d %d:%02d:%02d#", p.month, p.day, p.year, p.hour, p.minute, p.second);
  return buf;
}

// The Jet text of a literal for a column of this type; empty when the
// comparison is better left to the per-row evaluation.
std::string jetLiteral(const Value& v, dao::FieldType type) {
  using FT = dao::FieldType;
  const bool text = type == FT::Text || type == FT::Memo;
  const bool number = type == FT::Byte || type == FT::Integer || type == FT::Long || type == FT::Currency ||
                      type == FT::Single || type == FT::Double;
  // The literal's kind must fit the column's type. A text compared with a number column, for
  // instance, comes back empty and so stays with the rows.
  switch (v.kind) {
    case Value::Kind::String:
      if (!text) return {};
      return quoteString(v.text);
    case Value::Kind::Number:
      if (!number || !std::isfinite(v.number)) return {};
      return exactNumber(v.number);
    case Value::Kind::Bool:
      if (type != FT::Boolean) return {};
      return v.number != 0 ? "True" : "False";
    case Value::Kind::Date:
      if (type != FT::Date) return {};
      return jetDate(v.number);
    default: return {};
  }
}

// Options for a recordset that only tells its fields.
dao::RecordsetOptions noRows() {
  dao::RecordsetOptions o;
  // No row meets this condition, yet the recordset still knows its columns.
  o.filter = "False";
  o.lock = dao::LockMode::ReadOnly;
  return o;
}

// Gives the operator for exchanged operands, since a < b says the same as b > a. Others, such as
// =, come back unchanged.
std::string flipOp(const std::string& op) {
  if (op == "<") return ">";
  if (op == ">") return "<";
  if (op == "<=") return ">=";
  if (op == ">=") return "<=";
  return op;
}

// Breaks nested Ands into their terms, left to right. The whole is true only when each term is, so
// the terms can be tested separately; an Or stays in one piece.
void andTerms(const NodePtr& n, std::vector<NodePtr>& out) {
  if (n->kind == Node::Kind::Binary && n->name == "And") {
    andTerms(n->args[0], out);
    andTerms(n->args[1], out);
  } else {
    out.push_back(n);
  }
}

// Gives the text printed for a value. The format matters for dates and numbers only, and a
// decimals of 0 or more overrides the places the format asks for.
std::string formatValue(const Value& v, const std::string& format, int decimals) {
  switch (v.kind) {
    case Value::Kind::Null: return {};
    case Value::Kind::String: return v.text;
    case Value::Kind::Bool: return v.number != 0 ? "True" : "False";
    case Value::Kind::Date:
      // Without a format, a whole OLE number is midnight and prints as a date alone, while a
      // fraction brings the time with it.
      return formatDate(v.number, format.empty() ? (std::floor(v.number) == v.number ? "MM/dd/yyyy" : "MM/dd/yyyy HH:mm")
                                                 : format);
    case Value::Kind::Number: {
      // A date letter in the format makes a plain number print as an OLE date.
      if (!format.empty() && format.find_first_of("yMdHhms") != std::string::npos) return formatDate(v.number, format);
      int dec = 2;
      bool thousands = true;
      if (!format.empty()) {
        const size_t dot = format.find('.');
        // The places are the characters after the point: "#,##0.000" is 9 long with its point at
        // 5, so 9 - 5 - 1 = 3, and its comma turns thousands on. "0" gives neither places nor
        // commas.
        dec = dot == std::string::npos ? 0 : static_cast<int>(format.size() - dot - 1);
        thousands = format.find(',') != std::string::npos;
      }
      if (decimals >= 0) dec = decimals;
      return formatNumber(v.number, dec, thousands);
    }
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------- pages

std::vector<std::string> Page::texts() const {
  std::vector<std::string> out;
  for (const auto& i : items)
    if (i.kind == PageItem::Kind::Text) out.push_back(i.text);
  return out;
}

std::vector<std::string> PageModel::texts() const {
  std::vector<std::string> out;
  for (const auto& p : pages) {
    auto t = p.texts();
    out.insert(out.end(), t.begin(), t.end());
  }
  return out;
}

void drawPage(const Page& page, win::DeviceContext& dc) {
  // Text then leaves its background alone and does not wipe out fills or lines beneath it.
  dc.setBkMode(win::TRANSPARENT);
  for (const auto& i : page.items) {
    switch (i.kind) {
      case PageItem::Kind::Text: {
        dc.selectFont(i.font);
        dc.setTextColor(i.color);
        win::Rect r = i.rect;
        // The flags keep the text on one line, print & as it stands instead of underlining the
        // next letter, and let text wider than its rectangle run on uncut.
        dc.drawText(i.text, r, i.align | win::DT_SINGLELINE | win::DT_NOPREFIX | win::DT_NOCLIP);
        break;
      }
      case PageItem::Kind::Line:
        // Four page units at 600 to the inch are about half a point.
        dc.selectPen(win::Pen{win::PS_SOLID, 4, i.color});
        dc.moveTo({i.rect.left, i.rect.top});
        dc.lineTo({i.rect.right, i.rect.bottom});
        break;
      case PageItem::Kind::Box:
        dc.selectPen(win::Pen{win::PS_SOLID, 4, i.color});
        dc.selectBrush(win::Brush{0, true});
        dc.rectangle(i.rect);
        break;
      case PageItem::Kind::Ellipse:
        dc.selectPen(win::Pen{win::PS_SOLID, 4, i.color});
        dc.selectBrush(win::Brush{0, true});
        dc.ellipse(i.rect);
        break;
      case PageItem::Kind::Fill: dc.fillRect(i.rect, win::Brush{i.color, false}); break;
    }
  }
}

// ---------------------------------------------------------------- report

struct Report::Impl {
  std::string fontFace = "Arial";
  double fontSize = 9;
  // In points; run applies it at the left, top and bottom edges.
  double margin = 36;
  bool landscape = false;
  // In definition order, which is also the print order among sections of one type and level. The
  // slots in run point at the items inside, so the list must not change during a run.
  std::vector<Section> sections;
  std::vector<std::pair<std::string, bool>> sorts;  // formula text, descending
  int summaryCount = 0;
};

Report::Report() : impl_(std::make_unique<Impl>()) {}
Report::~Report() = default;

// Hands the whole file to fromText, along with the folder part of the path, because relative
// database names are looked for there. On failure it returns null and puts the path before the
// message.
std::unique_ptr<Report> Report::open(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return nullptr;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const size_t slash = path.rfind('/');
  auto r = fromText(ss.str(), slash == std::string::npos ? std::string(".") : path.substr(0, slash), error);
  if (r) r->path_ = path;
  else error = path + ": " + error;
  return r;
}

// Reads the definition line by line, each led by a keyword in any letter case. The first bad line
// ends the reading: null comes back and error names the line. Order matters: an item joins the
// last section before it, and group sections and charts are checked against the groups declared so
// far, so groups must come first.
std::unique_ptr<Report> Report::fromText(const std::string& text, const std::string& folder, std::string& error) {
  std::unique_ptr<Report> r(new Report());
  r->folder_ = folder;
  Impl& im = *r->impl_;
  // A file saved by an editor may begin with the UTF-8 byte order mark.
  std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::string line;
  int lineNo = 0;
  Section* current = nullptr;
  // Returns nullptr so that a branch can report and leave in one statement.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return nullptr;
  };
  // Mostly a check: apart from item formulas and parameter defaults the tree is dropped and the
  // text kept. That lets setSelectionFormula and setFormulaText replace texts before run parses
  // them.
  auto parse = [&](const std::string& f, NodePtr& out) {
    try {
      out = parseFormula(f);
      return true;
    } catch (const FormulaError& e) {
      error = "line " + std::to_string(lineNo) + ": " + e.what();
      return false;
    }
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Removes the carriage return of a CRLF line end, since getline takes off only the newline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    Words w = splitLine(line);
    // Happens when the line starts with a lone =, which leaves a rest but no words.
    if (w.words.empty()) return fail("a line without a keyword");
    const std::string kw = upper(w.words[0]);
    // A missing word reads as empty, so the branches need not check the count first.
    auto arg = [&](size_t i) { return i < w.words.size() ? w.words[i] : std::string(); };
    if (kw == "TITLE") {
      // Both title = Sales and title Sales are accepted; without the = the text begins at the
      // first non-blank after the keyword's five letters.
      r->title = w.hasRest ? w.rest : line.substr(line.find_first_not_of(" \t", first + 5) == std::string::npos ? line.size() : line.find_first_not_of(" \t", first + 5));
    } else if (kw == "DATABASE") {
      r->database_ = arg(1);
    } else if (kw == "TABLE") {
      ReportTable t;
      t.name = arg(1);
      if (t.name.empty()) return fail("a table needs a name");
      // subLocation is what gets opened in the database, while name is what formulas use.
      t.subLocation = t.name;
      for (size_t i = 2; i < w.words.size(); ++i) {
        std::string k, v;
        splitOption(w.words[i], k, v);
        if (iequals(k, "key")) t.keyField = v;
        else return fail("unknown table option " + k);
      }
      // The first table is the main one, whose rows drive the report. A later one is a lookup: its
      // link formula, evaluated on the current row, gives the value sought in its key field.
      if (!r->tables_.empty()) {
        if (t.keyField.empty() || !w.hasRest) return fail("a lookup table needs key=FIELD = formula");
        NodePtr n;
        if (!parse(w.rest, n)) return nullptr;
        t.linkFormula = w.rest;
      }
      r->tables_.push_back(t);
    } else if (kw == "PARAMETER") {
      ParameterField p;
      // Stored with its braces, as formulas write it; run strips them again.
      p.name = "{?" + arg(1) + "}";
      const std::string type = upper(arg(2));
      if (type == "STRING") p.type = ParamType::String;
      else if (type == "NUMBER") p.type = ParamType::Number;
      else if (type == "BOOLEAN") p.type = ParamType::Bool;
      else if (type == "DATE") p.type = ParamType::Date;
      else return fail("parameter type must be string, number, boolean or date");
      if (w.hasRest) {
        NodePtr n;
        if (!parse(w.rest, n)) return nullptr;
        // The default is copied straight from the tree without evaluation, so only a bare literal
        // will do.
        if (n->kind != Node::Kind::Literal) return fail("a parameter's default is a literal");
        p.defaultValue = n->literal;
      }
      r->params_.push_back(p);
    } else if (kw == "FORMULA") {
      if (arg(1).empty() || !w.hasRest) return fail("formula NAME = text");
      NodePtr n;
      if (!parse(w.rest, n)) return nullptr;
      r->formulas_.push_back({"{@" + arg(1) + "}", w.rest});
    } else if (kw == "SELECTION") {
      NodePtr n;
      if (!w.hasRest || !parse(w.rest, n)) return error.empty() ? fail("selection = formula") : nullptr;
      r->selection_ = w.rest;
    } else if (kw == "SORT") {
      if (!w.hasRest) return fail("sort [descending] = formula");
      NodePtr n;
      if (!parse(w.rest, n)) return nullptr;
      im.sorts.push_back({w.rest, iequals(arg(1), "descending")});
    } else if (kw == "GROUP") {
      GroupArea g;
      // Groups nest in the order of their declaration, level 1 outermost.
      g.level = static_cast<int>(r->groups_.size()) + 1;
      if (!w.hasRest) return fail("group [by=hour|day|month] = {FIELD}");
      g.conditionField = w.rest;
      NodePtr n;
      if (!parse(w.rest, n)) return nullptr;
      for (size_t i = 1; i < w.words.size(); ++i) {
        std::string k, v;
        splitOption(w.words[i], k, v);
        const std::string uv = upper(v);
        if (!iequals(k, "by")) return fail("unknown group option " + k);
        if (uv == "HOUR") g.interval = GroupArea::Interval::Hour;
        else if (uv == "DAY") g.interval = GroupArea::Interval::Day;
        else if (uv == "MONTH") g.interval = GroupArea::Interval::Month;
        else return fail("group by hour, day or month");
      }
      r->groups_.push_back(g);
    } else if (kw == "PAGE") {
      im.landscape = iequals(arg(1), "landscape");
    } else if (kw == "FONT") {
      im.fontFace = arg(1);
      bool ok = false;
      im.fontSize = toNumber(arg(2), ok);
      if (!ok || im.fontSize <= 0) return fail("font FACE SIZE");
    } else if (kw == "MARGIN") {
      bool ok = false;
      im.margin = toNumber(arg(1), ok);
      if (!ok) return fail("margin POINTS");
    } else if (kw == "SECTION") {
      Section s;
      const std::string t = upper(arg(1));
      size_t opt = 2;
      if (t == "REPORTHEADER") s.type = SectionType::ReportHeader;
      else if (t == "PAGEHEADER") s.type = SectionType::PageHeader;
      else if (t == "DETAIL") s.type = SectionType::Detail;
      else if (t == "REPORTFOOTER") s.type = SectionType::ReportFooter;
      else if (t == "PAGEFOOTER") s.type = SectionType::PageFooter;
      else if (t == "GROUPHEADER" || t == "GROUPFOOTER") {
        s.type = t == "GROUPHEADER" ? SectionType::GroupHeader : SectionType::GroupFooter;
        bool ok = false;
        s.level = static_cast<int>(toNumber(arg(2), ok));
        if (!ok || s.level < 1 || s.level > static_cast<int>(r->groups_.size())) return fail("no such group: " + arg(2));
        opt = 3;
      } else {
        return fail("unknown section " + arg(1));
      }
      for (size_t i = opt; i < w.words.size(); ++i) {
        std::string k, v;
        splitOption(w.words[i], k, v);
        bool ok = true;
        if (iequals(k, "height")) s.height = toNumber(v, ok);
        else if (iequals(k, "newpagebefore")) s.newPageBefore = true;
        else if (iequals(k, "newpageafter")) s.newPageAfter = true;
        else return fail("unknown section option " + k);
        if (!ok) return fail("bad number " + v);
      }
      im.sections.push_back(s);
      // Adding a section may move the whole vector, so the pointer is taken anew after each push.
      current = &im.sections.back();
    } else if (kw == "TEXT" || kw == "FIELD" || kw == "SUMMARY" || kw == "LINE" || kw == "BOX" || kw == "CHART") {
      if (!current) return fail(kw + " outside a section");
      Item it;
      size_t opt = 1;
      if (kw == "TEXT") it.kind = Item::Kind::Text;
      else if (kw == "FIELD") it.kind = Item::Kind::Field;
      else if (kw == "LINE") it.kind = Item::Kind::Line;
      else if (kw == "BOX") it.kind = Item::Kind::Box;
      else if (kw == "SUMMARY") {
        it.kind = Item::Kind::Summary;
        if (!parseSumKind(arg(1), it.sum)) return fail("summary sum|count|average|minimum|maximum");
        opt = 2;
        // emitItems finds a summary's total through the group level of its section, or the whole
        // report; page and detail sections stand for neither.
        if (current->type == SectionType::PageHeader || current->type == SectionType::PageFooter ||
            current->type == SectionType::Detail)
          return fail("summaries belong to group and report sections");
      } else {
        it.kind = Item::Kind::Chart;
        const std::string c = upper(arg(1));
        if (c != "BAR" && c != "PIE") return fail("chart bar|pie");
        it.pie = c == "PIE";
        if (!parseSumKind(arg(2), it.sum)) return fail("chart KIND sum|count|average|minimum|maximum");
        opt = 3;
      }
      for (size_t i = opt; i < w.words.size(); ++i) {
        std::string k, v;
        splitOption(w.words[i], k, v);
        const std::string uk = upper(k);
        bool ok = true;
        if (uk == "X") it.x = toNumber(v, ok);
        else if (uk == "Y") it.y = toNumber(v, ok);
        else if (uk == "W") it.w = toNumber(v, ok);
        else if (uk == "H") it.h = toNumber(v, ok);
        else if (uk == "SIZE") it.size = toNumber(v, ok);
        else if (uk == "BOLD") it.bold = true;
        else if (uk == "ITALIC") it.italic = true;
        else if (uk == "FORMAT") it.format = v;
        else if (uk == "DECIMALS") it.decimals = v;
        else if (uk == "GROUP") it.chartGroup = static_cast<int>(toNumber(v, ok));
        else if (uk == "ALIGN") {
          const std::string a = upper(v);
          it.align = a == "RIGHT" ? win::DT_RIGHT : a == "CENTER" ? win::DT_CENTER : win::DT_LEFT;
        } else return fail("unknown option " + k);
        if (!ok) return fail("bad number " + v);
      }
      // A Text may be empty and Line and Box ignore the rest; the other kinds cannot do without a
      // formula.
      if (it.kind == Item::Kind::Text) {
        it.text = w.rest;
      } else if (it.kind != Item::Kind::Line && it.kind != Item::Kind::Box) {
        if (!w.hasRest) return fail(kw + " needs = formula");
        it.text = w.rest;
        if (!parse(w.rest, it.formula)) return nullptr;
      }
      if (it.kind == Item::Kind::Chart && (it.chartGroup < 1 || it.chartGroup > static_cast<int>(r->groups_.size())))
        return fail("a chart shows a group of the report");
      // Slots are numbered in definition order without gaps, and run relies on that to fill its
      // slot list completely.
      if (it.kind == Item::Kind::Summary || it.kind == Item::Kind::Chart) it.summaryIndex = im.summaryCount++;
      current->items.push_back(it);
    } else {
      return fail("unknown keyword " + w.words[0]);
    }
  }
  if (r->tables_.empty()) {
    lineNo = 0;
    return fail("a report needs a table");
  }
  return r;
}

// An empty text removes the selection, and run then keeps all rows. The tree is used only as a
// check here, since run parses the text itself.
bool Report::setSelectionFormula(const std::string& text, std::string* error) {
  selection_ = text;
  if (text.empty()) return true;
  try {
    parseFormula(text);
    return true;
  } catch (const FormulaError& e) {
    if (error) *error = e.what();
    return false;
  }
}

// The name is compared with the stored form, so it must come with its braces, {@NAME}, and in the
// same letter case. The return value tells whether the text parses.
bool Report::setFormulaText(const std::string& name, const std::string& text, std::string* error) {
  for (auto& f : formulas_)
    if (f.name == name) f.text = text;
  try {
    parseFormula(text);
    return true;
  } catch (const FormulaError& e) {
    if (error) *error = e.what();
    return false;
  }
}

// Stored in upper case because RunContext::call looks names up that way. PageNumber,
// TotalPageCount and RecordNumber are answered before this list is consulted, so a function added
// under one of those names is not reached.
void Report::addFunction(const std::string& name, UserFunction fn) { functions_[upper(name)] = std::move(fn); }

// Only the name is kept; print falls back on it when its caller names no printer.
void Report::selectPrinter(const std::string&, const std::string& name, const std::string&) { printer_ = name; }

print::PageSetup Report::pageSetup() const {
  print::PageSetup s;
  s.orientation = impl_->landscape ? print::Orientation::Landscape : print::Orientation::Portrait;
  return s;
}

namespace {

// The database file a table reads: its own location, else the report's
// database, a relative name looked for in the report's folder, then in the
// folder above it (the reports folder lies inside the data folder).
std::string resolveDatabase(const ReportTable& t, const std::string& database, const std::string& folder) {
  std::string name = t.location.empty() ? database : t.location;
  if (!name.empty() && name[0] == '/') return name;
  for (const std::string& dir : {folder, folder + "/.."}) {
    if (auto found = sys::findNoCase(dir, name)) return *found;
  }
  // Found in neither folder: the caller still gets a path to open, the one inside the report's
  // folder.
  return folder + "/" + name;
}

}  // namespace

// Opens the database read-only and looks for the table. A saved query of that name, in any letter
// case, passes as well.
bool Report::testConnectivity(const ReportTable& table, std::string& error) {
  try {
    dao::Database db;
    dao::OpenOptions o;
    o.readOnly = true;
    // An empty password_ stands for the default database password; tableFields and run choose in
    // the same way.
    o.password = password_.empty() ? sys::defaultDatabasePassword() : password_;
    db.open(resolveDatabase(table, database_, folder_), o);
    if (!db.tableExists(table.subLocation) && !db.tableDef(table.subLocation)) {
      bool query = false;
      for (const auto& q : db.queryDefs())
        if (iequals(q.name, table.subLocation)) query = true;
      if (!query) {
        error = "no table " + table.subLocation;
        return false;
      }
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// Lists the columns as formulas write them, {TABLE.FIELD}, without reading rows. Errors are not
// reported: a database or table that cannot be opened gives an empty list.
std::vector<std::string> Report::tableFields(const ReportTable& table) {
  std::vector<std::string> out;
  try {
    dao::Database db;
    dao::OpenOptions o;
    o.readOnly = true;
    o.password = password_.empty() ? sys::defaultDatabasePassword() : password_;
    db.open(resolveDatabase(table, database_, folder_), o);
    auto rs = db.openRecordset(table.subLocation, dao::RecordsetType::Snapshot, noRows());
    for (const auto& f : rs->fields()) out.push_back("{" + table.name + "." + f.name + "}");
  } catch (const std::exception&) {
  }
  return out;
}

// ---------------------------------------------------------------- the run

namespace {

// A lookup table held in memory. The link's value on the current main row, as upper-case text, is
// the key into rows, and fieldIndex gives a field's position among that row's values.
struct Lookup {
  std::string name;
  NodePtr link;
  std::unordered_map<std::string, std::vector<Value>> rows;  // key in upper case
  std::unordered_map<std::string, int> fieldIndex;           // upper case
};

struct Group {
  NodePtr node;
  GroupArea::Interval interval;
};

// Answers what formulas ask for during one run. The shared state is row: whoever evaluates sets it
// first to an index into rows, or to -1 when there is none, and fields then read as Null.
class RunContext : public EvalContext {
 public:
  Report& report;
  const std::string mainTable;
  std::unordered_map<std::string, int> mainIndex;  // referenced fields of the main table, upper case
  // Same column order as mainIndex and as the cells of each row.
  std::vector<dao::FieldType> mainTypes;
  std::vector<std::vector<Cell>> rows;
  StringPool pool;
  std::vector<Lookup> lookups;
  std::unordered_map<std::string, NodePtr> formulas;  // upper name
  std::unordered_map<std::string, Value> params;      // upper name
  std::map<std::string, UserFunction>& functions;
  long row = -1;
  int pageNumber = 0, totalPages = 0;
  // Number of formulas being evaluated inside one another.
  int depth = 0;
  std::vector<std::string> formulaStack;

  RunContext(Report& r, std::string main, std::map<std::string, UserFunction>& fns)
      : report(r), mainTable(std::move(main)), functions(fns) {}

  // Needs row to be a valid index; field deals with -1 before calling this.
  Value cell(int i) const {
    const Cell& c = rows[static_cast<size_t>(row)][static_cast<size_t>(i)];
    switch (c.kind) {
      case Value::Kind::Null: return {};
      case Value::Kind::String: return Value::str(pool.get(c.text));
      default: return Value{c.kind, c.number, {}};
    }
  }

  // Looks at the main table first, then at the lookups. The name is checked before the row, so an
  // unknown field throws even when there is no row to read.
  Value field(const std::string& table, const std::string& f) override {
    if (iequals(table, mainTable)) {
      auto it = mainIndex.find(upper(f));
      if (it == mainIndex.end()) throw FormulaError("unknown field {" + table + "." + f + "}");
      if (row < 0) return {};
      return cell(it->second);
    }
    for (auto& l : lookups) {
      if (!iequals(l.name, table)) continue;
      auto fi = l.fieldIndex.find(upper(f));
      if (fi == l.fieldIndex.end()) throw FormulaError("unknown field {" + table + "." + f + "}");
      if (row < 0) return {};
      // The link is evaluated at each access, so it follows the current row. A Null link or a key
      // without a match gives Null, and the report row stays, with the lookup's fields empty.
      const Value key = evaluate(*l.link, *this);
      if (key.isNull()) return {};
      auto r = l.rows.find(upper(key.toText()));
      if (r == l.rows.end()) return {};
      return r->second[static_cast<size_t>(fi->second)];
    }
    throw FormulaError("unknown table " + table);
  }
  Value parameter(const std::string& name) override {
    auto it = params.find(upper(name));
    if (it == params.end()) throw FormulaError("unknown parameter {?" + name + "}");
    return it->second;
  }
  Value formula(const std::string& name) override {
    auto it = formulas.find(upper(name));
    if (it == formulas.end()) throw FormulaError("unknown formula {@" + name + "}");
    // Formulas may nest 33 deep; the next call is taken for a circle. When A uses B and B uses A,
    // the 34th nested call throws, before the stack runs out.
    if (depth > 32) throw FormulaError("formula {@" + name + "} refers to itself");
    ++depth;
    try {
      Value v = evaluate(*it->second, *this);
      --depth;
      return v;
    } catch (...) {
      // Counts down on the error path too, so the depth stays balanced.
      --depth;
      throw;
    }
  }
  // Returns false for an unknown name and leaves result untouched.
  bool call(const std::string& name, const std::vector<Value>& args, Value& result) override {
    const std::string u = upper(name);
    if (u == "PAGENUMBER") { result = Value::num(pageNumber); return true; }
    if (u == "TOTALPAGECOUNT") { result = Value::num(totalPages); return true; }
    // Rows count from 0 and record numbers from 1; with no row, -1 gives 0.
    if (u == "RECORDNUMBER") { result = Value::num(static_cast<double>(row + 1)); return true; }
    auto it = functions.find(u);
    if (it == functions.end()) return false;
    result = it->second(args);
    return true;
  }
};

// The fields of the main table, lookups and formulas a tree names.
void collectFields(const Node& n, const std::string& mainTable, std::set<std::string>& main,
                   std::map<std::string, std::set<std::string>>& others) {
  visit(n, [&](const Node& x) {
    // Only fields named directly in this tree are found. Those behind a {@NAME} are covered
    // because run walks the trees of the formulas as well.
    if (x.kind != Node::Kind::Field) return;
    if (iequals(x.table, mainTable)) main.insert(upper(x.field));
    else others[upper(x.table)].insert(upper(x.field));
  });
}

// Reduces a date to the start of its hour, day or month, so that rows of one interval get equal
// keys. OLE date 45000.76 falls in hour 18 and becomes 45000.75 by hour and 45000 by day. Without
// an interval the value is its own key.
Value groupKey(const Value& v, GroupArea::Interval iv) {
  if (v.isNull() || iv == GroupArea::Interval::Each) return v;
  const double d = v.number;
  switch (iv) {
    case GroupArea::Interval::Hour: {
      const DateTimeParts p = partsOfOle(d);
      return Value::date(oleFromParts(p.year, p.month, p.day, p.hour));
    }
    // The small addition lifts a date that rounding left just below midnight into the right day;
    // 1e-9 days is less than a tenth of a millisecond.
    case GroupArea::Interval::Day: return Value::date(std::floor(d + 1e-9));
    case GroupArea::Interval::Month: {
      const DateTimeParts p = partsOfOle(d);
      return Value::date(oleFromParts(p.year, p.month, 1));
    }
    default: return v;
  }
}

dao::RecordsetOptions withFilter(const std::string& filter, const std::string& sort) {
  dao::RecordsetOptions o;
  o.filter = filter;
  o.sort = sort;
  o.lock = dao::LockMode::ReadOnly;
  return o;
}

// The kinds must agree as well, so Null does not equal an empty text. Texts match regardless of
// letter case, as they do in the sort that brings the rows of a group together.
bool sameKey(const Value& a, const Value& b) { return a.kind == b.kind && compareValues(a, b) == 0; }

}  // namespace

// Runs the report from scratch: parameters and formulas, lookup tables, main rows, order, group
// instances, totals, body, and last the page headers and footers. Each step builds on what the
// earlier ones stored. On an error it returns false with a text that tells what failed.
bool Report::run(std::string& error) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  model_ = PageModel{};
  pushed_.clear();
  perRow_ = false;
  Impl& im = *impl_;
  RunContext ctx(*this, tables_[0].name, functions_);
  try {
    // Parameters: the current value, else the saved default, else empty.
    for (const auto& p : params_) {
      Value v = p.hasCurrentValue ? p.currentValue : p.defaultValue;
      if (v.isNull()) {
        // An unset parameter takes a plain value of its type, so formulas need not deal with Null;
        // a date alone stays Null.
        switch (p.type) {
          case ParamType::String: v = Value::str(""); break;
          case ParamType::Number: v = Value::num(0); break;
          case ParamType::Bool: v = Value::boolean(false); break;
          case ParamType::Date: break;
        }
      }
      // A number parameter may hold a text: "12.5" becomes 12.5, and a text that is no number
      // becomes 0.
      if (p.type == ParamType::Number && v.kind == Value::Kind::String) {
        bool ok = false;
        const double d = toNumber(v.text, ok);
        v = Value::num(ok ? d : 0);
      }
      // Strips the braces: {?From} has 7 characters, so substr(2, 4) leaves From.
      ctx.params[upper(p.name.substr(2, p.name.size() - 3))] = v;
    }
    for (const auto& f : formulas_) ctx.formulas[upper(f.name.substr(2, f.name.size() - 3))] = parseFormula(f.text);

    // Every tree the run evaluates, to learn the fields it reads.
    std::vector<NodePtr> trees;
    // Formulas count whether printed or not, so one that names a missing field of the main table
    // fails the run.
    for (const auto& [n, f] : ctx.formulas) trees.push_back(f);
    NodePtr selection = selection_.empty() ? nullptr : parseFormula(selection_);
    if (selection) trees.push_back(selection);
    std::vector<Group> groups;
    for (const auto& g : groups_) {
      groups.push_back({parseFormula(g.conditionField), g.interval});
      trees.push_back(groups.back().node);
    }
    std::vector<std::pair<NodePtr, bool>> sorts;
    for (const auto& [s, desc] : im.sorts) {
      sorts.push_back({parseFormula(s), desc});
      trees.push_back(sorts.back().first);
    }
    for (const auto& s : im.sections)
      for (const auto& it : s.items)
        if (it.formula) trees.push_back(it.formula);
    // Only the columns gathered in these two sets are read into memory.
    std::set<std::string> mainFields;
    std::map<std::string, std::set<std::string>> otherFields;
    for (const auto& t : trees) collectFields(*t, ctx.mainTable, mainFields, otherFields);
    // A lookup table's link is read only when the report reads the table.
    std::vector<NodePtr> links;
    for (size_t i = 1; i < tables_.size(); ++i) {
      // links[i - 1] belongs to tables_[i], because the main table has no link.
      links.push_back(parseFormula(tables_[i].linkFormula));
      if (otherFields.count(upper(tables_[i].name))) collectFields(*links.back(), ctx.mainTable, mainFields, otherFields);
    }

    // The database of the main table; lookups read theirs.
    dao::OpenOptions o;
    o.readOnly = true;
    o.password = password_.empty() ? sys::defaultDatabasePassword() : password_;
    dao::Database db;
    db.open(resolveDatabase(tables_[0], database_, folder_), o);

    // Lookup tables: their rows by key, read once.
    for (size_t i = 1; i < tables_.size(); ++i) {
      const ReportTable& t = tables_[i];
      Lookup l;
      l.name = t.name;
      l.link = links[i - 1];
      auto need = otherFields.find(upper(t.name));
      if (need == otherFields.end()) {
        // Stays listed without rows; its database is not opened.
        ctx.lookups.push_back(std::move(l));
        continue;
      }
      // Declared before rs so that it is destroyed after it. The rows are copied into l, so
      // nothing needs this database once the pass ends.
      dao::Database own;
      dao::Database* ldb = &db;
      const std::string file = resolveDatabase(t, database_, folder_);
      // A table in the main file shares the database that is already open.
      if (file != db.path()) {
        own.open(file, o);
        ldb = &own;
      }
      auto rs = ldb->openRecordset(t.subLocation, dao::RecordsetType::Snapshot);
      std::vector<int> cols;
      for (const auto& f : need->second) {
        const int c = rs->fieldIndex(f);
        if (c < 0) throw FormulaError("unknown field {" + t.name + "." + f + "}");
        // The position among the values kept, not the column number in the recordset.
        l.fieldIndex[f] = static_cast<int>(cols.size());
        cols.push_back(c);
      }
      const int key = rs->fieldIndex(t.keyField);
      if (key < 0) throw FormulaError("unknown key field " + t.keyField + " of " + t.name);
      const auto& info = rs->fields();
      for (; !rs->isEOF(); rs->moveNext()) {
        std::vector<Value> vals;
        for (int c : cols) {
          const dao::Value v = rs->value(c);
          const dao::FieldType ft = info[static_cast<size_t>(c)].type;
          if (v.isNull()) vals.push_back({});
          else if (ft == dao::FieldType::Text || ft == dao::FieldType::Memo) vals.push_back(Value::str(v.asText()));
          else if (ft == dao::FieldType::Boolean) vals.push_back(Value::boolean(v.asInt() != 0));
          else if (ft == dao::FieldType::Date) vals.push_back(Value::date(v.asDouble()));
          else vals.push_back(Value::num(v.asDouble()));
        }
        // emplace keeps the first row when a key occurs twice. The key is compared as text, so it
        // must read the same as toText gives it for the link's value.
        l.rows.emplace(upper(rs->value(key).asText()), std::move(vals));
      }
      ctx.lookups.push_back(std::move(l));
    }

    // The main table: the selection's comparisons of fields with literals
    // become the filter (the database binds the values), the rest is
    // evaluated per row.
    std::unordered_map<std::string, dao::FieldType> types;
    {
      // Opened for the column types alone, which jetLiteral needs before the real filter can be
      // written.
      auto probe = db.openRecordset(tables_[0].subLocation, dao::RecordsetType::Snapshot, noRows());
      for (const auto& f : probe->fields()) types[upper(f.name)] = f.type;
    }
    std::vector<NodePtr> rowTerms;
    std::string filter;
    if (selection) {
      std::vector<NodePtr> terms;
      andTerms(selection, terms);
      for (const auto& t : terms) {
        std::string jet;
        // Rules out logic, joining and arithmetic, since only a comparison can go into the filter.
        if (t->kind == Node::Kind::Binary && t->name != "And" && t->name != "Or" && t->name != "&" &&
            t->name != "+" && t->name != "-" && t->name != "*" && t->name != "/") {
          const Node* f = t->args[0].get();
          const Node* lit = t->args[1].get();
          std::string op = t->name;
          // The filter text wants the field on the left, so 5 < {T.A} is turned into [A] > 5.
          if (f->kind == Node::Kind::Literal) {
            std::swap(f, lit);
            op = flipOp(op);
          }
          if (f->kind == Node::Kind::Field && lit->kind == Node::Kind::Literal && iequals(f->table, ctx.mainTable)) {
            auto ty = types.find(upper(f->field));
            if (ty != types.end()) {
              const std::string l = jetLiteral(lit->literal, ty->second);
              if (!l.empty()) jet = "[" + f->field + "] " + op + " " + l;
            }
          }
        }
        // A term goes to the filter or to the rows, so none is lost. With a number column A in the
        // main table T, {T.A} > 5 And IsNull({T.B}) gives the filter [A] > 5 and leaves the IsNull
        // test to the rows.
        if (jet.empty()) rowTerms.push_back(t);
        else filter += (filter.empty() ? "" : " And ") + jet;
      }
    }
    pushed_ = filter;
    perRow_ = !rowTerms.empty();
    std::string sort;
    // The database sorts only when each sort is a plain field of the main table. A single other
    // one clears the text and the whole order is made in memory, because sorting by some of the
    // keys alone would break their precedence.
    for (const auto& [n, desc] : sorts) {
      if (n->kind != Node::Kind::Field || !iequals(n->table, ctx.mainTable)) {
        sort.clear();
        break;
      }
      sort += (sort.empty() ? "[" : ", [") + n->field + "]" + (desc ? " DESC" : "");
    }
    auto rs = db.openRecordset(tables_[0].subLocation, dao::RecordsetType::Snapshot,
                               withFilter(filter, sort));
    std::vector<int> cols;
    for (const auto& f : mainFields) {
      const int c = rs->fieldIndex(f);
      if (c < 0) throw FormulaError("unknown field {" + ctx.mainTable + "." + f + "}");
      ctx.mainIndex[f] = static_cast<int>(cols.size());
      cols.push_back(c);
      ctx.mainTypes.push_back(rs->fields()[static_cast<size_t>(c)].type);
    }
    for (; !rs->isEOF(); rs->moveNext()) {
      std::vector<Cell> row(cols.size());
      for (size_t i = 0; i < cols.size(); ++i) {
        const dao::Value v = rs->value(cols[i]);
        Cell& c = row[i];
        // A new cell is already Null.
        if (v.isNull()) continue;
        switch (ctx.mainTypes[i]) {
          case dao::FieldType::Text:
          case dao::FieldType::Memo: c.kind = Value::Kind::String; c.text = ctx.pool.add(v.asText()); break;
          case dao::FieldType::Boolean: c.kind = Value::Kind::Bool; c.number = v.asInt() != 0; break;
          case dao::FieldType::Date: c.kind = Value::Kind::Date; c.number = v.asDouble(); break;
          default: c.kind = Value::Kind::Number; c.number = v.asDouble(); break;
        }
      }
      // Stored before it is tested, because evaluation reads the row through ctx.row; a rejected
      // row is taken off again.
      ctx.rows.push_back(std::move(row));
      if (!rowTerms.empty()) {
        ctx.row = static_cast<long>(ctx.rows.size()) - 1;
        bool keep = true;
        for (const auto& t : rowTerms)
          if (!evaluate(*t, ctx).truthy()) { keep = false; break; }
        if (!keep) ctx.rows.pop_back();
      }
    }
    rs.reset();
    const auto t1 = Clock::now();
    timing_.query = std::chrono::duration<double>(t1 - t0).count();

    // Order: by the groups, then (rows the database did not sort) by the sorts.
    const size_t n = ctx.rows.size();
    std::vector<std::vector<Value>> keys(n);
    const bool memSort = sort.empty() && !sorts.empty();
    for (size_t i = 0; i < n; ++i) {
      ctx.row = static_cast<long>(i);
      // Group keys come first, then the sort values if memory has to sort. With two groups, index
      // 2 is the first sort.
      for (const auto& g : groups) keys[i].push_back(groupKey(evaluate(*g.node, ctx), g.interval));
      if (memSort)
        for (const auto& s : sorts) keys[i].push_back(evaluate(*s.first, ctx));
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    // Without groups or sorts in memory the keys are empty and the database's order stands.
    if (!keys.empty() && !keys[0].empty()) {
      // Must be stable: rows with equal keys keep the order the database delivered, which is how
      // its sort survives inside each group.
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys[a].size(); ++k) {
          int c = compareValues(keys[a][k], keys[b][k]);
          // Descending applies to the sorts; group keys run upwards, Null first.
          if (k >= groups.size() && sorts[k - groups.size()].second) c = -c;
          if (c != 0) return c < 0;
        }
        return false;
      });
    }
    {
      // Rows and keys move by the same order, so keys[i] still belongs to row i when the group
      // breaks are sought.
      std::vector<std::vector<Cell>> sorted(n);
      std::vector<std::vector<Value>> sortedKeys(n);
      for (size_t i = 0; i < n; ++i) {
        sorted[i] = std::move(ctx.rows[order[i]]);
        sortedKeys[i] = std::move(keys[order[i]]);
      }
      ctx.rows = std::move(sorted);
      keys = std::move(sortedKeys);
    }

    // Group instances per level: instance[level][row].
    const size_t levels = groups.size();
    std::vector<std::vector<int>> instance(levels + 1, std::vector<int>(n, 0));
    std::vector<int> instanceCount(levels + 1, n ? 1 : 0);
    std::vector<int> breakLevel(n, 1);  // the outermost level that starts a new group at the row
    for (size_t i = 0; i < n; ++i) {
      // One past the last level means that no group starts at this row. The first row starts all
      // levels.
      int brk = static_cast<int>(levels) + 1;
      if (i == 0) brk = 1;
      else
        for (size_t L = 0; L < levels; ++L)
          if (!sameKey(keys[i][L], keys[i - 1][L])) { brk = static_cast<int>(L) + 1; break; }
      breakLevel[i] = brk;
      // A break also starts new instances of the levels inside it. For the keys (A,1), (A,2),
      // (B,2) the break levels are 1, 2, 1; level 1 gets instances 0, 0, 1 and level 2 gets 0, 1,
      // 2, although the last two rows share the 2.
      for (size_t L = 1; L <= levels; ++L) {
        if (i > 0 && static_cast<int>(L) >= brk) ++instanceCount[L];
        instance[L][i] = instanceCount[L] - 1;
      }
    }

    // Summaries: per summary item, one aggregate per instance of its level.
    struct Slot {
      // Points into im.sections, which stays unchanged during the run.
      const Item* item;
      int level;  // 0: the report
      std::vector<Agg> aggs;
      std::vector<std::string> labels;  // charts: the group values shown
    };
    std::vector<Slot> slots(static_cast<size_t>(im.summaryCount));
    for (const auto& s : im.sections)
      for (const auto& it : s.items) {
        if (it.summaryIndex < 0) continue;
        // A chart takes the group it names, wherever it stands. A summary takes the level of its
        // group section, or 0 in a report header or footer.
        const int level = it.kind == Item::Kind::Chart ? it.chartGroup
                          : (s.type == SectionType::GroupHeader || s.type == SectionType::GroupFooter) ? s.level : 0;
        Slot& sl = slots[static_cast<size_t>(it.summaryIndex)];
        sl.item = &it;
        sl.level = level;
        // The report level has one aggregate even without rows, so a count there prints 0.
        sl.aggs.assign(static_cast<size_t>(level == 0 ? 1 : instanceCount[static_cast<size_t>(level)]), Agg{});
        if (it.kind == Item::Kind::Chart) sl.labels.resize(sl.aggs.size());
      }
    // -1 leaves the places to the format. A plain number is used directly; anything else is
    // evaluated as a formula, so {?Places} works.
    auto decimalsOf = [&](const Item& it) {
      if (it.decimals.empty()) return -1;
      bool ok = false;
      const double d = toNumber(it.decimals, ok);
      if (ok) return static_cast<int>(d);
      return static_cast<int>(evaluate(*parseFormula(it.decimals), ctx).number);
    };
    // All totals are complete before the layout begins, which lets a group or report header show
    // the sum of rows that print after it.
    for (size_t i = 0; i < n; ++i) {
      ctx.row = static_cast<long>(i);
      for (auto& sl : slots) {
        const size_t inst = sl.level == 0 ? 0 : static_cast<size_t>(instance[static_cast<size_t>(sl.level)][i]);
        sl.aggs[inst].add(evaluate(*sl.item->formula, ctx));
        // Only charts have labels. An instance is named by its group key, and the item's format
        // applies to that name.
        if (!sl.labels.empty() && sl.labels[inst].empty())
          sl.labels[inst] = formatValue(keys[i][static_cast<size_t>(sl.level - 1)], sl.item->format, -1);
      }
    }

    // Layout.
    PageModel& m = model_;
    m.landscape = im.landscape;
    // Letter paper, 8.5 by 11 inches, is 5100 by 6600 units; landscape swaps the two.
    m.pageSize = im.landscape ? win::Size{11 * 600, 8 * 600 + 300} : win::Size{8 * 600 + 300, 11 * 600};
    const int marginU = units(im.margin);
    const double lineH = im.fontSize * 1.25;
    // Gives the height in page units: the stated one, else the lowest bottom edge among the items,
    // else one line. An item without a height counts as one line of its font, so 9 points take 9 *
    // 1.25 = 11.25.
    auto heightOf = [&](const Section& s) {
      if (s.height >= 0) return units(s.height);
      double h = 0;
      for (const auto& it : s.items) {
        const double ih = it.h > 0 ? it.h : (it.size > 0 ? it.size : im.fontSize) * 1.25;
        h = std::max(h, it.y + ih);
      }
      return units(h > 0 ? h : lineH);
    };
    int headerH = 0, footerH = 0;
    for (const auto& s : im.sections) {
      if (s.type == SectionType::PageHeader) headerH += heightOf(s);
      if (s.type == SectionType::PageFooter) footerH += heightOf(s);
    }
    // Room for page headers and footers is set aside now, although they are laid out after the
    // body. With the default margin and neither of them, a portrait body runs from 300 to 6300.
    const int bodyTop = marginU + headerH;
    const int bodyBottom = m.pageSize.cy - marginU - footerH;
    int y = bodyTop;
    std::vector<long> pageRow;  // the row each page begins with
    auto newPage = [&]() {
      m.pages.emplace_back();
      // The page's header and footer will read their fields from this row.
      pageRow.push_back(ctx.row);
      y = bodyTop;
    };
    std::vector<int> currentInstance(levels + 1, 0);
    // Places one section's items with its top at the given height. Fields come from ctx.row and
    // totals from currentInstance, so both must be set before the call. It does not look at the
    // space left; emit does.
    auto emitItems = [&](const Section& s, int top, Page& page) {
      for (const auto& it : s.items) {
        const double size = it.size > 0 ? it.size : im.fontSize;
        win::Font font;
        font.face = im.fontFace;
        // A negative height is the Windows way to ask for the character height rather than the
        // height of the whole cell.
        font.height = -units(size);
        font.weight = it.bold ? win::FW_BOLD : win::FW_NORMAL;
        font.italic = it.italic;
        const int x0 = marginU + units(it.x), y0 = top + units(it.y);
        const int w = units(it.w);
        const int h = it.h > 0 ? units(it.h) : units(size * 1.25);
        PageItem pi;
        pi.font = font;
        pi.align = it.align;
        pi.rect = {x0, y0, x0 + w, y0 + h};
        switch (it.kind) {
          case Item::Kind::Text: pi.text = it.text; page.items.push_back(pi); break;
          case Item::Kind::Field:
            pi.text = formatValue(evaluate(*it.formula, ctx), it.format, decimalsOf(it));
            page.items.push_back(pi);
            break;
          case Item::Kind::Summary: {
            const Slot& sl = slots[static_cast<size_t>(it.summaryIndex)];
            const size_t inst = sl.level == 0 ? 0 : static_cast<size_t>(currentInstance[static_cast<size_t>(sl.level)]);
            const Value v = inst < sl.aggs.size() ? sl.aggs[inst].result(it.sum) : Value::num(0);
            // Counts print without decimals unless the item asks for some.
            pi.text = formatValue(v, it.format, it.sum == SumKind::Count ? (it.decimals.empty() ? 0 : decimalsOf(it)) : decimalsOf(it));
            page.items.push_back(pi);
            break;
          }
          case Item::Kind::Line:
            pi.kind = PageItem::Kind::Line;
            // Bottom equals top, so lines are level and the item's h does not show in them.
            pi.rect = {x0, y0, x0 + w, y0};
            page.items.push_back(pi);
            break;
          case Item::Kind::Box:
            pi.kind = PageItem::Kind::Box;
            page.items.push_back(pi);
            break;
          case Item::Kind::Chart: {
            const Slot& sl = slots[static_cast<size_t>(it.summaryIndex)];
            std::vector<double> vals;
            double total = 0, top = 0;
            // Takes the group's instances from the whole report, wherever the chart stands. Null
            // counts as 0, and negative values add nothing to the total.
            for (const auto& a : sl.aggs) {
              const Value v = a.result(it.sum);
              vals.push_back(v.isNull() ? 0 : v.number);
              total += std::max(0.0, vals.back());
              top = std::max(top, vals.back());
            }
            win::Font small = font;
            // Chart texts are two points smaller than the item's font, but at least 5 points.
            small.height = -units(std::max(5.0, size - 2));
            const int dec = decimalsOf(it);
            auto text = [&](const win::Rect& r, std::string t, unsigned align) {
              PageItem x;
              x.font = small;
              x.align = align;
              x.rect = r;
              x.text = std::move(t);
              page.items.push_back(x);
            };
            const int labelH = units(size * 1.25);
            if (!it.pie) {
              PageItem axis;
              axis.kind = PageItem::Kind::Line;
              axis.rect = {x0, y0 + h - labelH, x0 + w, y0 + h - labelH};
              page.items.push_back(axis);
              const int nbar = static_cast<int>(vals.size());
              const int slot = nbar ? w / nbar : w;
              // One label strip stays free above the tallest bar for its value, and one below the
              // axis for the names. With h at 1200 and labelH at 94 the bars get 1012 units, so
              // half the top value gives 506.
              const int plotH = h - 2 * labelH;
              for (int b = 0; b < nbar; ++b) {
                // A negative value gets a bar of height 0, and when no value is above 0 the
                // division by top is skipped.
                const int bh = top > 0 ? static_cast<int>(plotH * std::max(0.0, vals[static_cast<size_t>(b)]) / top) : 0;
                const int bx = x0 + b * slot;
                PageItem bar;
                bar.kind = PageItem::Kind::Fill;
                bar.color = win::rgb(70, 110, 170);
                // A sixth of the slot stays free on either side: 4 bars across 2400 units have
                // slots of 600 and are 400 wide.
                bar.rect = {bx + slot / 6, y0 + h - labelH - bh, bx + slot - slot / 6, y0 + h - labelH};
                page.items.push_back(bar);
                text({bx, y0 + h - labelH - bh - labelH, bx + slot, y0 + h - labelH - bh},
                     formatValue(Value::num(vals[static_cast<size_t>(b)]), it.sum == SumKind::Count ? "0" : "", it.sum == SumKind::Count ? 0 : dec),
                     win::DT_CENTER);
                text({bx, y0 + h - labelH + units(2), bx + slot, y0 + h + units(2)}, sl.labels[static_cast<size_t>(b)],
                     win::DT_CENTER);
              }
            } else {
              // The circle takes at most half the width, which leaves the right side to the
              // legend.
              const int d = std::min(h, w / 2);
              PageItem circle;
              circle.kind = PageItem::Kind::Ellipse;
              circle.rect = {x0, y0, x0 + d, y0 + d};
              page.items.push_back(circle);
              const double cx = x0 + d / 2.0, cy = y0 + d / 2.0, rad = d / 2.0;
              // In radians from the three o'clock position. The sine is subtracted because y grows
              // downwards, so the slices follow each other anticlockwise.
              double angle = 0;
              const int legendX = x0 + d + units(18);
              for (size_t b = 0; b < vals.size(); ++b) {
                const double share = total > 0 ? std::max(0.0, vals[b]) / total : 0;
                // Each slice draws its starting edge, and the last one ends at the edge of the
                // first. A single slice is the full circle and needs none.
                if (vals.size() > 1) {
                  PageItem edge;
                  edge.kind = PageItem::Kind::Line;
                  edge.rect = {static_cast<int>(cx), static_cast<int>(cy),
                               static_cast<int>(cx + rad * std::cos(angle)), static_cast<int>(cy - rad * std::sin(angle))};
                  page.items.push_back(edge);
                }
                // Half of the slice's share * 2 pi, so mid points at its middle: a first slice of
                // 0.25 spans 0 to 90 degrees and has its number at 45.
                const double mid = angle + share * M_PI;
                angle += share * 2 * M_PI;
                text({static_cast<int>(cx + rad * 0.6 * std::cos(mid)) - units(20), static_cast<int>(cy - rad * 0.6 * std::sin(mid)) - labelH / 2,
                      static_cast<int>(cx + rad * 0.6 * std::cos(mid)) + units(20), static_cast<int>(cy - rad * 0.6 * std::sin(mid)) + labelH / 2},
                     std::to_string(b + 1), win::DT_CENTER);
                // One legend line per slice with number, name, value and percentage. The number is
                // what ties it to the slice, as slices are not colored.
                const int ly = y0 + static_cast<int>(b) * labelH;
                text({legendX, ly, legendX + units(24), ly + labelH}, std::to_string(b + 1), win::DT_RIGHT);
                text({legendX + units(30), ly, legendX + units(170), ly + labelH}, sl.labels[b], win::DT_LEFT);
                text({legendX + units(170), ly, legendX + units(250), ly + labelH},
                     formatValue(Value::num(vals[b]), "", dec), win::DT_RIGHT);
                text({legendX + units(250), ly, legendX + units(300), ly + labelH}, formatNumber(share * 100, 1, false) + "%",
                     win::DT_RIGHT);
              }
            }
            break;
          }
        }
      }
    };
    // Places a section below the previous one, on a new page when it does not fit. A section is
    // not split across pages.
    auto emit = [&](const Section& s) {
      const int h = heightOf(s);
      // newPageBefore has no effect at the top of a page, where it would leave a blank one behind.
      if (m.pages.empty() || (s.newPageBefore && y > bodyTop) || y + h > bodyBottom) newPage();
      emitItems(s, y, m.pages.back());
      y += h;
      // Moves y past the body instead of adding a page, so the break comes only if another section
      // follows, and a newPageBefore on that section does not add a second one.
      if (s.newPageAfter) y = bodyBottom + 1;
    };
    // Sections outside groups have level 0, so callers pass 0 for them. Several sections of one
    // type print below each other in definition order.
    auto emitType = [&](SectionType t, int level) {
      for (const auto& s : im.sections)
        if (s.type == t && s.level == level) emit(s);
    };
    // The report header reads the first row; without rows its fields are Null.
    ctx.row = n ? 0 : -1;
    newPage();
    emitType(SectionType::ReportHeader, 0);
    for (size_t i = 0; i < n; ++i) {
      const int brk = breakLevel[i];
      if (i > 0) {
        // Footers belong to the group that just ended, so they need its last row and run before
        // currentInstance changes. They close from the innermost level out to the one that broke;
        // the headers then open from that level inwards.
        ctx.row = static_cast<long>(i) - 1;
        for (int L = static_cast<int>(levels); L >= brk; --L) emitType(SectionType::GroupFooter, L);
      }
      ctx.row = static_cast<long>(i);
      for (size_t L = 1; L <= levels; ++L) currentInstance[L] = instance[L][i];
      for (int L = brk; L <= static_cast<int>(levels); ++L) emitType(SectionType::GroupHeader, L);
      emitType(SectionType::Detail, 0);
    }
    // No later row closes the last groups, so their footers are printed after the loop.
    if (n) {
      ctx.row = static_cast<long>(n) - 1;
      for (int L = static_cast<int>(levels); L >= 1; --L) emitType(SectionType::GroupFooter, L);
    }
    emitType(SectionType::ReportFooter, 0);

    // Page headers and footers, now that the page count is known.
    ctx.totalPages = static_cast<int>(m.pages.size());
    // PageNumber and TotalPageCount get their values here; while the body is laid out both give 0.
    for (size_t p = 0; p < m.pages.size(); ++p) {
      ctx.pageNumber = static_cast<int>(p) + 1;
      ctx.row = pageRow[p] >= 0 ? pageRow[p] : (n ? 0 : -1);
      Page hf;
      int top = marginU;
      for (const auto& s : im.sections)
        if (s.type == SectionType::PageHeader) {
          emitItems(s, top, hf);
          top += heightOf(s);
        }
      top = m.pageSize.cy - marginU - footerH;
      for (const auto& s : im.sections)
        if (s.type == SectionType::PageFooter) {
          emitItems(s, top, hf);
          top += heightOf(s);
        }
      auto& items = m.pages[p].items;
      // Inserted in front, so page headers and footers are drawn before the body, and the footer's
      // texts come before the body's in Page::texts.
      items.insert(items.begin(), hf.items.begin(), hf.items.end());
    }
    timing_.layout = std::chrono::duration<double>(Clock::now() - t1).count();
    return true;
  } catch (const FormulaError& e) {
    error = std::string("formula error: ") + e.what();
  } catch (const dao::DaoError& e) {
    error = std::string("database error: ") + e.what();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Leaves no half-finished pages for printTo to draw.
  model_ = PageModel{};
  return false;
}

// Sends the pages of the last run to a job in order. If starting or ending a page fails, the
// document is aborted and that status returned; when startDoc itself fails, no document is open to
// abort.
print::PrintStatus Report::printTo(print::PageJob& job, const std::string& docName) {
  if (auto s = job.startDoc(docName); !s) return s;
  for (const auto& page : model_.pages) {
    if (auto s = job.startPage(); !s) {
      job.abortDoc();
      return s;
    }
    drawPage(page, job.context());
    if (auto s = job.endPage(); !s) {
      job.abortDoc();
      return s;
    }
  }
  return job.endDoc();
}

print::PrintStatus Report::print(const std::string& printer) {
  print::PrintStatus s;
  // The printer given comes first, then the one chosen with selectPrinter, then the default
  // printer.
  std::string name = printer.empty() ? printer_ : printer;
  if (name.empty()) {
    if (auto def = print::defaultPrinter()) name = def->name;
  }
  auto job = print::qt::openPageJob(name, pageSetup(), s);
  if (!job) return s;
  return printTo(*job, title.empty() ? "Report" : title);
}

// Uses the same pages, page setup and drawing as print, with a file as the output.
print::PrintStatus Report::exportPdf(const std::string& path) {
  auto job = print::qt::openPageJob(print::Output::file(path), pageSetup());
  return printTo(*job, title.empty() ? "Report" : title);
}

}  // namespace platform::report
