// ASCII output of a table set: layouts of up to ten records of fields.
#include <cstdlib>

#include "common/ascii/AsciiFile.h"
#include "common/core/Station.h"
#include "common/expr/TblSet.h"
#include "common/records/IdRecordset.h"
#include "common/records/TblData.h"
#include "platform/dao/Database.h"

namespace {
constexpr int kAsciiDefinitions = 46;
// An empty text counts as blank too, since the search finds nothing in it.
bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }
}  // namespace

// The old layouts are cleared before the first check, so a failed load leaves none behind. A
// negative tableId reads the table without a TBL filter. A database error while reading is
// reported and the rows read up to then stay loaded.
bool CTblSet::LoadAsc(std::string_view table, int tableId) {
  m_strAscFilter.clear();
  m_strAscSort.clear();
  m_byAscFilterFlg = 0;
  for (AscRecord& r : m_ascRecords) r = AscRecord{};
  if (!m_pDatabase || !m_pDatabase->isOpen()) {
    StationLangMessage(langmsg::DatabaseNotOpen, msgbox::IconExclamation);
    return false;
  }
  const std::string name(table);
  CTblData row(m_pDatabase, name);
  row.Init(kAsciiDefinitions);
  // The filter below names TBL, so the row gets that field when its definition lacks it.
  if (tableId >= 0 && !row.FindField("TBL")) row.AddField("TBL", 3, 0, 10, "Table");
  CIdRecordset rs(*m_pDatabase, row);
  if (tableId >= 0) rs.SetFilter("[TBL] = " + std::to_string(tableId));
  // Fields are appended as they are read, so the ID order is the order of the fields in the output
  // line: 1001 comes before 1002.
  rs.SetSort("[ID]");
  if (!rs.OpenReported(name, name)) return false;
  try {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const std::int32_t id = row.GetLong("ID");
      const std::string cond = row.GetStr("COND");
      const std::uint8_t flg = row.GetByte("FLG");
      // The two negative ids are not layouts: their COND column carries the filter and the sort of
      // the whole output.
      if (id == -1) {
        m_strAscFilter = cond;
        m_byAscFilterFlg = flg;
      } else if (id == -2) {
        m_strAscSort = cond;
      } else if (id >= 0 && id % 1000 == 0 && id / 1000 <= 9) {
        // Multiples of 1000 are record heads: 3000 sets the condition and flags of record 3, while
        // 3005 becomes one of its fields. 10000 fails the range test and goes to AddAscField,
        // which drops it as record 10.
        AscRecord& r = m_ascRecords[id / 1000];
        r.hasCond = !Blank(cond);
        // hasCond stays true when the formula compiles to nothing, so AscTrue can tell a broken
        // condition from a missing one.
        r.cond = r.hasCond ? ParseFormula(cond) : std::string();
        r.flg = flg;
      } else {
        AddAscField(id, row.GetByte("LN"), row.GetByte("DP"), flg, row.GetByte("STY"), cond, row.GetStr("EXP"));
      }
    }
  } catch (const platform::dao::DaoError& e) {
    StationReportDaoError(e, name, false);
  }
  rs.Close();
  return true;
}

void CTblSet::AddAscField(std::int32_t id, std::uint8_t ln, std::uint8_t dp, std::uint8_t flg, std::uint8_t sty,
                          std::string_view cond, std::string_view exp) {
  const int record = id / 1000;
  if (record < 0 || record > 9) return;
  AscField f;
  f.ln = ln;
  f.dp = dp;
  f.flg = flg;
  f.sty = sty;
  f.hasCond = !Blank(cond);
  if (f.hasCond) f.cond = ParseFormula(cond);
  f.exp = ParseFormula(exp);
  m_ascRecords[record].fields.push_back(std::move(f));
}

// No condition counts as true; a condition that did not compile or gives no value counts as false.
bool CTblSet::AscTrue(bool hasCond, const std::string& cond) {
  if (!hasCond) return true;
  if (cond.empty()) return false;  // did not compile: no value
  const CFormulaResult r = EvalFormula(cond, false);
  return r && r->IsNonZero();
}

std::string CTblSet::AscLine(const AscRecord& record) {
  std::string line, text;
  for (const AscField& f : record.fields) {
    // A skipped field adds no blanks, so the fields after it move left.
    if (!AscTrue(f.hasCond, f.cond)) continue;
    const CFormulaResult value = EvalFormula(f.exp, false);
    if (!value) continue;
    text.clear();
    if (value->IsSecret()) {
      // A secret never leaves in a record.
      text = LeftAlign(SECRET_MASK, f.ln);
    } else {
      value->Format(text, f.ln, f.dp, f.flg);
    }
    line += text;
    // Bit 0x80 ends the line after this field, so one record can span several lines.
    if (f.flg & 0x80) line += "\r\n";
  }
  return line;
}

int CTblSet::OutputAsciiToString(std::string& out, unsigned selection) {
  int count = 0;
  for (const AscRecord& r : m_ascRecords) {
    // The first record without fields ends the output, so layouts must be numbered from 0 without
    // a gap.
    if (r.fields.empty()) break;
    // With selection 2 a record with flags 6 is written (6 & 2 is 2) and one with flags 1 or 0 is
    // not. With selection 0 only records with flags 0 pass.
    if ((selection != 0 || r.flg != 0) && (selection & r.flg) == 0) continue;
    if (!AscTrue(r.hasCond, r.cond)) continue;
    out += AscLine(r);
    out += "\r\n";
    ++count;
  }
  return count;
}

bool CTblSet::OutputAsciiToFile(CAsciiFile& file) {
  std::string text;
  for (int n = 0; n < 10; ++n) {
    const AscRecord& r = m_ascRecords[n];
    if (r.fields.empty()) break;
    // Record 0 may go without a condition; records 1 to 9 are written only when they have one and
    // it is true. The record flags play no part here, unlike in OutputAsciiToString.
    if (r.hasCond ? !AscTrue(true, r.cond) : n != 0) continue;
    const std::string line = AscLine(r);
    if (!line.empty()) text += line + "\r\n";
  }
  // One write, so that records of two stations sharing the file never mix.
  return text.empty() || (file.Write(text) && file.Flush());
}

CTblSet::AsciiResult CTblSet::OutputAscii(const std::string& dataFolder) {
  if (m_ascRecords[0].fields.empty() || m_strAscDest.empty()) return AsciiResult::Nothing;
  // The number after DEV picks the device: "DEV2" gives 2, and a bare "DEV" gives 0.
  if (m_strAscDest.starts_with("DEV")) {
    std::string text;
    OutputAsciiToString(text, 0);
    const int device = std::atoi(m_strAscDest.c_str() + 3);
    if (!m_ascDevices) return AsciiResult::NoDevice;
    if (text.empty()) return AsciiResult::Nothing;
    return m_ascDevices(device, text) ? AsciiResult::Written : AsciiResult::NoDevice;
  }
  std::string path = m_strAscDest;
  // A leading slash or backslash, or a colon in second place as in "C:", leaves the path alone.
  // Otherwise "out.txt" with data folder "/data" becomes "/data/out.txt".
  const bool absolute = path.starts_with("/") || path.starts_with("\\") || (path.size() > 1 && path[1] == ':');
  if (!absolute && !dataFolder.empty()) {
    path = dataFolder + (dataFolder.ends_with("/") ? "" : "/") + path;
  }
  CAsciiFile file;
  if (!file.Open(path, CAsciiFile::modeAppend)) return AsciiResult::CannotOpen;
  const bool ok = OutputAsciiToFile(file);
  // Close stands first so that it runs even after a failed write.
  return file.Close() && ok ? AsciiResult::Written : AsciiResult::CannotOpen;
}
