#pragma once
// The stored form of a ticket layout: the rows of a layout table (header row
// ID 0, fonts row ID -1, one row per field), the layout backup file and the
// clipboard text of copied fields. The ticket editor reads and writes
// layouts through it; the ticket printing reads the same rows (CTkt).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "weighing/output/Tkt.h"

class CTblData;

// One field of a layout as the editor holds it.
struct CTktField {
  int x = 0, y = 0, ln = 0;
  std::uint8_t dp = 0, flg = 0;
  std::string cond, exp;
  std::uint8_t sty = 0;
  int id = 0;
  bool deleted = false;
  bool changed = false;
};

// The text every layout header's COND starts with.
inline constexpr std::string_view kTktCondMark = "TKTFMT11,";
// What pasted text must start with to be taken as layout rows.
inline constexpr std::string_view kTktClipMark = "\"ID\",\"X\",\"Y\"";

class CTktLayout {
 public:
  static constexpr int kMinWidth = 12, kMaxWidth = 255, kMinLength = 1, kMaxLength = 200;

  CTktPage page;      // width, length, mode, paper, faces and sizes
  std::string cond;   // the layout's own condition
  std::vector<std::unique_ptr<CTktField>> fields;  // load and creation order
  int highestId = 0;

  void Clear();
  // Takes one row of a layout record (definitions of table 41): the header
  // and fonts rows set the page, any other row adds a field. Returns the
  // field added, or null for a page row.
  CTktField* TakeRow(const CTblData& row, bool changed);
  CTktField* AddField(CTktField f);

  // The rows as they are stored.
  void FillHeaderRow(CTblData& row) const;
  void FillFontsRow(CTblData& row) const;  // only meaningful with a barcode face
  bool HasFontsRow() const { return !page.m_strBarFont.empty(); }
  static void FillFieldRow(CTblData& row, const CTktField& f);
  // The fonts row's EXP: the barcode face, then ",face:size" when a normal
  // face is set.
  std::string FontsText() const;
  std::string PaperText() const;

  // Keeps a field inside the ticket; true when it had to move (the field is
  // then marked changed). Positions left of column 0 or above line 0 come
  // back to 0.
  bool Clamp(CTktField& f) const;
};

// Splits text into its non-empty lines at CR or LF; a last line without a
// line end counts too.
std::vector<std::string> SplitTextLines(std::string_view text);

// The layout rows of a backup file or of a pasted text: the first line names
// the fields, each later line is one row read into a cleared record; `take`
// gets each row. Returns the number of rows read.
int ReadLayoutRows(std::string_view text, CTblData& row, const std::function<void(CTblData&)>& take);

// The clipboard text of the given fields: the names line and one values
// line per field.
std::string TktClipboardText(CTblData& row, const std::vector<const CTktField*>& fields);
// Reads the field rows of a clipboard text into the layout as new fields
// (new IDs, marked changed, kept inside the ticket). Empty when the text is
// no layout text; else the fields added.
std::vector<CTktField*> PasteLayoutRows(CTktLayout& layout, CTblData& row, std::string_view text);
// Plain text lines as literal fields at column 0, one line each.
std::vector<CTktField*> PasteTextLines(CTktLayout& layout, std::string_view text);

// The backup file of a layout; false when it could not be written.
bool WriteTktBackup(const std::string& path, const CTktLayout& layout, CTblData& row, int& records);
// Reads a backup file into an emptied layout (fields marked changed); false
// when it cannot be read.
bool ReadTktBackup(const std::string& path, CTktLayout& layout, CTblData& row, int& records);
