/*
 * Turns a ticket layout into table rows and back, and carries those rows through a backup file or
 * the clipboard. Rows enter through TakeRow, which sends ID 0 and ID -1 to the page settings and
 * any other ID to a new field; the Fill functions go the other way, into a record the caller has
 * cleared. One CTblData record serves as scratch space for a whole run of rows, so a row has to be
 * used before the next is read or filled. New fields are numbered from highestId, which AddField
 * keeps up to date.
 */
#include "formatter/TktLayout.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/ascii/AsciiFile.h"
#include "common/ascii/CsvFields.h"
#include "common/records/TblData.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"

using platform::sys::formatText;

namespace {
// A Byte column read as 255 holds no value (a cleared record, a column the
// row does not name): 0 for the places, decimals, units and styles, none of
// which can be 255.
std::uint8_t Small(const CTblData& row, std::string_view name) {
  const std::uint8_t v = row.GetByte(name);
  return v == 255 ? 0 : v;
}
}  // namespace

void CTktLayout::Clear() {
  page = CTktPage{};
  cond.clear();
  fields.clear();
  highestId = 0;
}

// The fields sit behind unique_ptr, so the returned pointer stays good while the vector grows. IDs
// may come in any order: 7 and then 3 leave highestId at 7.
CTktField* CTktLayout::AddField(CTktField f) {
  highestId = std::max(highestId, f.id);
  fields.push_back(std::make_unique<CTktField>(std::move(f)));
  return fields.back().get();
}

CTktField* CTktLayout::TakeRow(const CTblData& row, bool changed) {
  const std::int32_t id = row.GetLong("ID");
  if (id == 0) {
    page.m_byX = row.GetByte("X");
    page.m_byY = row.GetByte("Y");
    // A FLG above 2, the 255 of an empty column included, is taken as 0.
    page.m_byFlg = row.GetByte("FLG") > 2 ? 0 : row.GetByte("FLG");
    page.SetPaper(row.GetStr("EXP"));
    const std::string text = row.GetStr("COND");
    // A COND without the mark counts as no condition. FillHeaderRow puts the mark back in front.
    cond = text.starts_with(kTktCondMark) ? text.substr(kTktCondMark.size()) : std::string();
    return nullptr;
  }
  if (id == -1) {
    page.SetFonts(row.GetStr("EXP"), row.GetByte("Y"));
    return nullptr;
  }
  CTktField f;
  f.id = id;
  f.x = Small(row, "X");
  f.y = Small(row, "Y");
  // 255 is also kMaxWidth, so a length of 255 is kept as read and not turned into 0.
  f.ln = row.GetByte("LN");
  f.dp = Small(row, "DP");
  f.flg = Small(row, "FLG");
  f.cond = row.GetStr("COND");
  f.exp = row.GetStr("EXP");
  f.sty = Small(row, "STY");
  f.changed = changed;
  return AddField(std::move(f));
}

std::string CTktLayout::PaperText() const {
  return formatText("%4d %4d", page.m_nPaperWidth, page.m_nPaperLength);
}

std::string CTktLayout::FontsText() const {
  if (page.m_strFont.empty()) return page.m_strBarFont;
  return formatText("%s,%s:%d", page.m_strBarFont, page.m_strFont, page.m_nFontSize);
}

void CTktLayout::FillHeaderRow(CTblData& row) const {
  row.SetLong("ID", 0);
  row.SetByte("X", page.m_byX);
  row.SetByte("Y", page.m_byY);
  row.SetStr("COND", std::string(kTktCondMark) + cond);
  row.SetStr("EXP", PaperText());
  row.SetByte("FLG", page.m_byFlg);
}

// COND goes out without the mark here; TakeRow does not read COND from a row with ID -1.
void CTktLayout::FillFontsRow(CTblData& row) const {
  row.SetLong("ID", -1);
  row.SetStr("COND", cond);
  row.SetStr("EXP", FontsText());
  row.SetByte("Y", page.m_byBarSize);
}

void CTktLayout::FillFieldRow(CTblData& row, const CTktField& f) {
  // Places are int in the editor and Byte in the table: 300 is stored as 255, where a bare cast
  // would give 44.
  auto byte = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
  row.SetLong("ID", f.id);
  row.SetByte("X", byte(f.x));
  row.SetByte("Y", byte(f.y));
  row.SetByte("LN", byte(f.ln));
  row.SetByte("DP", f.dp);
  row.SetByte("FLG", f.flg);
  row.SetStr("COND", f.cond);
  row.SetStr("EXP", f.exp);
  row.SetByte("STY", f.sty);
}

bool CTktLayout::Clamp(CTktField& f) const {
  const int width = page.m_byX, length = page.m_byY;
  bool moved = false;
  // The length is cut first, so that width - ln below cannot fall under 0. With width 40, a field
  // at x 35 with ln 10 moves to x 30; with ln 50 it gets ln 40 and x 0.
  if (f.ln > width) f.ln = width, moved = true;
  if (f.x + f.ln > width) f.x = width - f.ln, moved = true;
  if (f.y >= length) f.y = length - 1, moved = true;
  // A Byte column holds no negative place: a field dragged out to the left
  // or the top stops at the edge.
  if (f.x < 0) f.x = 0, moved = true;
  if (f.y < 0) f.y = 0, moved = true;
  if (moved) f.changed = true;
  return moved;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The loop runs one step past the text to flush a last line without an end. In "a\r\nb" the LF
  // finds nothing since the CR, so no empty line is added.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start) lines.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

int ReadLayoutRows(std::string_view text, CTblData& row, const std::function<void(CTblData&)>& take) {
  const std::vector<std::string> lines = SplitTextLines(text);
  if (lines.empty()) return 0;
  const CCsvFields names(lines.front());
  int rows = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Every row starts from a cleared record: a line that names fewer
    // fields takes nothing from the line before it.
    row.ClearAll(1);
    row.SetFromCsv(names, lines[i]);
    take(row);
    ++rows;
  }
  return rows;
}

std::string TktClipboardText(CTblData& row, const std::vector<const CTktField*>& fields) {
  std::string text;
  row.AppendFieldNames(text);
  for (const CTktField* f : fields) {
    row.ClearAll(1);
    CTktLayout::FillFieldRow(row, *f);
    row.AppendFieldValues(text);
  }
  return text;
}

std::vector<CTktField*> PasteLayoutRows(CTktLayout& layout, CTblData& row, std::string_view text) {
  std::vector<CTktField*> added;
  if (!text.starts_with(kTktClipMark)) return added;
  // Every row is taken whole, however wide the layout it was copied from;
  // each lands inside this ticket.
  ReadLayoutRows(text, row, [&](CTblData& r) {
    CTktField f;
    f.id = layout.highestId + 1;
    // A throwaway layout reads the row, so a copied page row cannot change this ticket's page.
    CTktLayout rows;
    CTktField* read = rows.TakeRow(r, true);
    if (!read) return;  // a page row is no field
    f = *read;
    // The copied ID may already be in use here. With highestId 7, two pasted fields become 8 and
    // 9.
    f.id = layout.highestId + 1;
    CTktField* made = layout.AddField(std::move(f));
    layout.Clamp(*made);
    added.push_back(made);
  });
  return added;
}

std::vector<CTktField*> PasteTextLines(CTktLayout& layout, std::string_view text) {
  std::vector<CTktField*> added;
  int line = 0;
  for (const std::string& l : SplitTextLines(text)) {
    CTktField f;
    f.id = layout.highestId + 1;
    f.y = line++;
    f.ln = static_cast<int>(l.size());
    f.exp = "\"" + l + "\"";
    f.changed = true;
    added.push_back(layout.AddField(std::move(f)));
  }
  return added;
}

bool WriteTktBackup(const std::string& path, const CTktLayout& layout, CTblData& row, int& records) {
  records = 0;
  CAsciiFile file;
  if (!file.Open(path, CAsciiFile::modeCreate)) return false;
  bool ok = row.WriteAscii(file);
  // Clears, fills and writes one row. After a failed write ok stays false, which stops later
  // writes and the count.
  auto line = [&](auto fill) {
    row.ClearAll(1);
    fill();
    ok = ok && row.WriteExport(file, true);
    if (ok) ++records;
  };
  if (layout.HasFontsRow()) line([&] { layout.FillFontsRow(row); });
  line([&] { layout.FillHeaderRow(row); });
  for (const auto& f : layout.fields)
    if (!f->deleted) line([&] { CTktLayout::FillFieldRow(row, *f); });
  // Close comes first in the test, so the file is closed after a failed write too.
  return file.Close() && ok;
}

bool ReadTktBackup(const std::string& path, CTktLayout& layout, CTblData& row, int& records) {
  records = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::string text;
  platform::sys::appendCp1252AsUtf8(text, bytes);
  // The page and cond stay as they are until a row with ID 0 or -1 replaces them. A file that
  // cannot be opened returns earlier and leaves the layout untouched.
  layout.fields.clear();
  layout.highestId = 0;
  records = ReadLayoutRows(text, row, [&](CTblData& r) { layout.TakeRow(r, true); });
  return true;
}
