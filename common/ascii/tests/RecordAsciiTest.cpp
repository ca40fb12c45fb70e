/*
 * Writes records to a file and compares its exact bytes, then reads the lines back into a second
 * record, so that both directions of the format are held to the same text. Password masking,
 * refused units and the free-space limit are tried on the same record calls. The CSV reader, the
 * caption references and the tokenizers are run on small texts, with fake sources where they need
 * one. Units, captions, language texts and the space query are process globals, so a test that
 * changes one has it put back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "common/ascii/AsciiFile.h"
#include "common/text/CaptionRefs.h"
#include "common/ascii/CsvFields.h"
#include "common/records/FldRate.h"
#include "common/records/FldTime.h"
#include "common/text/LangStrings.h"
#include "common/ascii/RecordAscii.h"
#include "common/records/TblData.h"
#include "common/ascii/Tokenizer.h"
#include "common/values/UnitSettings.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The order here is the column order of the expected lines. Nine fields make eleven columns, as
// GROSS and RATEWT each bring a unit column.
void AddEveryType(CTblData& r) {
  r.AddField("ID", FLD_STRING, 0, 0, "");
  r.AddField("AMT", FLD_DOUBLE, 0, 0, "");
  r.AddField("QTY", FLD_LONGINT, 0, 0, "");
  r.AddField("BIN", FLD_BYTE, 0, 0, "");
  r.AddField("VOID", FLD_BOOL, 0, 0, "");
  r.AddField("TIMEIN", FLD_TIME, 0, 0, "");
  r.AddField("GROSS", FLD_WEIGHT, 0, 0, "");
  r.AddField("RATEWT", FLD_RATE, 0, 0, "");
  r.AddField("_X", FLD_STRING, 0, 0, "");
}

class RecordAscii : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into the array, so it cannot be a literal.
    char tmpl[] = "/tmp/recascii-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/EXPORT.ASC";
    UnitSettings().Reset();
  }
  void TearDown() override {
    SetFreeSpaceQuery(nullptr);
    UnitSettings().Reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir, path;
};

// A FreeSpaceQuery is a plain function pointer and carries no state, so the answer to give and the
// folder asked for stand in globals.
std::optional<std::uint64_t> g_fakeFree;
std::string g_askedFolder;
std::optional<std::uint64_t> FakeFree(const std::string& folder) {
  g_askedFolder = folder;
  return g_fakeFree;
}

}  // namespace

TEST_F(RecordAscii, EveryFieldTypeIsWrittenAndReadBack) {
  UnitSettings().SetStorageUnit(WTU_KILOGRAM);
  CTblData out(nullptr, "X");
  AddEveryType(out);
  // Covers what the text form has to escape: quotes are doubled, CR becomes a backtick and 000D,
  // and a backtick becomes two, so the value stays on one line. The accented letter goes from two
  // UTF-8 bytes to the one byte E9.
  out.SetStr("ID", "Caf\xC3\xA9, \"Nord\"\r`1");
  out.SetDbl("AMT", 1234.5);
  out.SetLong("QTY", -42);
  out.SetByte("BIN", 255);
  out.SetBool("VOID", true);
  out.SetTime("TIMEIN", CDateTime(2026, 12, 19, 8, 30, 5));
  // Two short tons are 4000 lb and are written in the storage unit, 1814.368 kg, with unit 2. The
  // rate of 0.005 a pound is written per short ton, 0.005 x 2000 = 10.00, with unit 0.
  out.SetWt("GROSS", CWtValue(2, WTU_SHORTTON));
  static_cast<CFldRate*>(out.FindField("RATEWT"))->SetStored(CRateValue(0.005, WTU_POUND));
  out.SetStr("_X", "local");

  CAsciiFile file;
  ASSERT_TRUE(file.Open(path, CAsciiFile::modeCreate));
  ASSERT_TRUE(out.WriteAscii(file));
  ASSERT_TRUE(out.WriteExport(file, false));
  // An empty string is written as nothing, without quotes, and so was the byte 255 in the line
  // before; 3 is written as a number.
  out.SetStr("ID", "");
  out.SetByte("BIN", 3);
  ASSERT_TRUE(out.WriteExport(file, false));
  ASSERT_TRUE(file.Close());

  std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes,
            "\"ID\",\"AMT\",\"QTY\",\"BIN\",\"VOID\",\"TIMEIN\",\"GROSS\",\"GROSST\",\"RATEWT\",\"RATEWTT\",\"_X\"\r\n"
            "\"Caf\xE9, \"\"Nord\"\"`000D``1\",1234.5,-42,,1,12/19/2026 08:30:05,1814.368,2,10.00,0,\"local\"\r\n"
            ",1234.5,-42,3,1,12/19/2026 08:30:05,1814.368,2,10.00,0,\"local\"\r\n");

  ASSERT_TRUE(file.Open(path, CAsciiFile::modeRead));
  std::string line;
  ASSERT_TRUE(file.ReadLine(line));
  CCsvFields columns(line);
  EXPECT_EQ(columns.GetCount(), 11);
  ASSERT_TRUE(file.ReadLine(line));
  CTblData in(nullptr, "X");
  AddEveryType(in);
  // The 9 makes sure that the empty BIN column really sets 255 and does not just leave the field
  // alone.
  in.SetByte("BIN", 9);
  EXPECT_EQ(in.SetFromCsv(columns, line), 0);
  EXPECT_EQ(in.GetStr("ID"), "Caf\xC3\xA9, \"Nord\"\r`1");
  EXPECT_EQ(in.GetDbl("AMT"), 1234.5);
  EXPECT_EQ(in.GetLong("QTY"), -42);
  EXPECT_EQ(in.GetByte("BIN"), 255);
  EXPECT_TRUE(in.GetBool("VOID"));
  EXPECT_EQ(in.GetTime("TIMEIN"), CDateTime(2026, 12, 19, 8, 30, 5));
  EXPECT_EQ(in.GetWt("GROSS").GetUnit(), WTU_KILOGRAM);
  EXPECT_EQ(in.GetWt("GROSS").GetValue(), 1814.368);
  EXPECT_EQ(in.GetRate("RATEWT").GetUnit(), WTU_SHORTTON);
  EXPECT_DOUBLE_EQ(in.GetRate("RATEWT").GetValue(), 10.0);
  EXPECT_EQ(in.GetStr("_X"), "local");

  ASSERT_TRUE(file.ReadLine(line));
  EXPECT_EQ(in.SetFromCsv(columns, line), 0);
  EXPECT_EQ(in.GetStr("ID"), "");
  EXPECT_EQ(in.GetByte("BIN"), 3);
  EXPECT_FALSE(file.ReadLine(line));

  // A character without a Windows-1252 form is written as '?'.
  ASSERT_TRUE(file.Open(path, CAsciiFile::modeCreate));
  // The euro sign has a Windows-1252 form, the byte 80. The lone LF stays as it is; no CR is
  // added.
  ASSERT_TRUE(WriteStrToFile(file, "\xE2\x82\xAC \xE2\x98\x83\n"));  // euro sign, snowman
  file.Close();
  EXPECT_EQ(ReadBytes(path), "\x80 ?\n");
}

TEST_F(RecordAscii, SecretFieldsNeverLeaveInClear) {
  // The operator record with its password, and a second password field.
  CTblData oper(nullptr, "OPER");
  oper.AddField("ID", FLD_STRING, 0, 0, "");
  oper.AddField("NAME", FLD_STRING, 0, 0, "");
  oper.AddField("PASSW", FLD_STRING, 0, 0, "");
  oper.AddField("PROF", FLD_STRING, 0, 0, "");
  oper.AddField("Passw2", FLD_STRING, 0, 0, "");
  oper.AddField("PASS", FLD_STRING, 0, 0, "");
  oper.SetStr("ID", "JOE");
  // The mask is seven stars for six letters as for five, so it does not tell the length. PASS is
  // written in clear although its name begins alike.
  oper.SetStr("PASSW", "s3cret");
  oper.SetStr("Passw2", "0ther");
  oper.SetStr("PASS", "open");

  // An old export file, readable by all, is emptied and made owner-only.
  std::ofstream(path) << "old";
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  CAsciiFile file;
  ASSERT_TRUE(file.Open(path, CAsciiFile::modeCreate, true));
  ASSERT_TRUE(oper.WriteAscii(file));
  ASSERT_TRUE(oper.WriteExport(file, false));
  oper.SetStr("PASSW", "");
  ASSERT_TRUE(oper.WriteExport(file, false));  // no password: nothing to mask
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(ReadBytes(path),
            "\"ID\",\"NAME\",\"PASSW\",\"PROF\",\"Passw2\",\"PASS\"\r\n"
            "\"JOE\",,\"*******\",,\"*******\",\"open\"\r\n"
            "\"JOE\",,,,\"*******\",\"open\"\r\n");
  using std::filesystem::perms;
  EXPECT_EQ(std::filesystem::status(path).permissions() & perms::all, perms::owner_read | perms::owner_write);
  const std::string fresh = dir + "/NEW.ASC";
  ASSERT_TRUE(file.Open(fresh, CAsciiFile::modeAppend, true));
  file.Close();
  EXPECT_EQ(std::filesystem::status(fresh).permissions() & perms::all, perms::owner_read | perms::owner_write);

  // Change texts and dumps mask the second password as they mask the first.
  oper.SetStrNew("Passw2", "n3w");
  oper.SetStrNew("PASS", "shut");
  std::string change = "OPER";
  oper.CommitChanges(change, false);
  EXPECT_EQ(change, "OPER {Passw2:*******} {PASS:\"open\"=\"shut\"}");
  std::string dump;
  oper.DumpAll(dump);
  EXPECT_EQ(dump, " {ID:\"JOE\"} {Passw2:*******} {PASS:\"shut\"}");
}

// In the seventh line the first value is one doubled quote. In the second, the two pairs after the
// a give two quotes and the pair after the b gives a third; no closing quote is left, so the value
// ends with the line. In the line of two commas the position stands at the end after the second,
// which counts as a third, empty value.
TEST(CsvLines, NextValueSplitsQuotedAndPlainValues) {
  struct Case {
    const char* line;
    std::vector<std::string> values;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"\"x, y\",\"say \"\"hi\"\"\",3", {"x, y", "say \"hi\"", "3"}},
      {"  \t\"q\" ,  plain ,", {"q", "plain ", ""}},
      {",,", {"", "", ""}},
      {"\"open, no close", {"open, no close"}},
      {"\"ab\"cd,e", {"ab", "e"}},
      {"\"\"\"\",\"a\"\"\"\"b\"\"", {"\"", "a\"\"b\""}},
      {"\"a\"\"b, c", {"a\"b, c"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    CCsvReader reader{c.line};
    std::vector<std::string> got;
    std::string v;
    while (CsvNextValue(reader, v)) got.push_back(v);
    EXPECT_EQ(got, c.values) << c.line;
    // The position now lies past the end of the line, so a further call keeps returning false and
    // clears v.
    EXPECT_FALSE(CsvNextValue(reader, v));
    EXPECT_EQ(v, "");
  }
  CCsvFields fields("\"ID\",\"GROSS\"");
  ASSERT_EQ(fields.GetCount(), 2);
  EXPECT_EQ(*fields.Next(), "ID");
  EXPECT_EQ(*fields.Next(), "GROSS");
  EXPECT_EQ(fields.Next(), nullptr);
  fields.Rewind();
  EXPECT_EQ(*fields.Next(), "ID");
}

TEST(CsvLines, SetFromCsvSkipsUnknownColumnsAndRefusesBadUnits) {
  UnitSettings().Reset();
  CTblData r(nullptr, "X");
  AddEveryType(r);
  r.SetWt("GROSS", CWtValue(5, WTU_POUND));
  r.SetLong("QTY", 1);
  // An unknown column in the middle; a weight unit 7 is refused, a rate's 4 taken.
  CCsvFields columns("\"ID\",\"NOSUCH\",\"GROSS\",\"GROSST\",\"QTY\",\"RATEWT\",\"RATEWTT\"");
  // The value under NOSUCH is still read, comma and all, or the later values would fall under the
  // wrong columns. Unit 7 refuses GROSS and counts 1; QTY after it still gets 12.
  EXPECT_EQ(r.SetFromCsv(columns, "\"A1\",\"skip, me\",100.00,7,12,2.5,4"), 1);
  EXPECT_EQ(r.GetStr("ID"), "A1");
  // A refused weight leaves the old value as well as the old unit.
  EXPECT_EQ(r.GetWt("GROSS").GetValue(), 5);
  EXPECT_EQ(r.GetWt("GROSS").GetUnit(), WTU_POUND);
  EXPECT_EQ(r.GetLong("QTY"), 12);
  EXPECT_EQ(r.GetRate("RATEWT").GetUnit(), WTU_LONGTON);
  EXPECT_EQ(r.GetRate("RATEWT").GetValue(), 2.5);

  // A file without the unit column: the value is in the storage unit and the
  // next column keeps its own value.
  CCsvFields noUnit("\"GROSS\",\"QTY\"");
  // GROSS is followed by QTY and not by GROSST, so 300 is taken alone, in pounds here, and 4 goes
  // to QTY.
  EXPECT_EQ(r.SetFromCsv(noUnit, "300,4"), 0);
  EXPECT_EQ(r.GetWt("GROSS").GetValue(), 300);
  EXPECT_EQ(r.GetWt("GROSS").GetUnit(), WTU_POUND);
  EXPECT_EQ(r.GetLong("QTY"), 4);
}

TEST_F(RecordAscii, ExportNeedsRoomOnTheExportDisk) {
  CTblData r(nullptr, "X");
  r.AddField("ID", FLD_STRING, 0, 0, "");
  r.SetStr("ID", "A");
  r.SetExportFolder(dir);
  SetFreeSpaceQuery(&FakeFree);
  CAsciiFile file;
  ASSERT_TRUE(file.Open(path, CAsciiFile::modeCreate));
  ASSERT_TRUE(file.Write("head\r\n"));
  // The bound is 4096 bytes: one less refuses the line and exactly that many lets it through. A
  // disk that gives no answer counts as full, and without the check even 0 bytes free do not stop
  // the line.
  for (auto [free, check, written] : {std::tuple{std::optional<std::uint64_t>(4095), true, false},
                                      std::tuple{std::optional<std::uint64_t>(), true, false},
                                      std::tuple{std::optional<std::uint64_t>(0), false, true},
                                      std::tuple{std::optional<std::uint64_t>(4096), true, true}}) {
    g_fakeFree = free;
    EXPECT_EQ(r.WriteExport(file, check), written) << (free ? static_cast<long long>(*free) : -1LL) << " " << check;
  }
  file.Close();
  EXPECT_EQ(g_askedFolder, dir);
  EXPECT_EQ(ReadBytes(path), "head\r\n\"A\"\r\n\"A\"\r\n");

  // The real query on the test's folder.
  SetFreeSpaceQuery(nullptr);
  EXPECT_TRUE(ExportSpaceAvailable(dir));
  EXPECT_FALSE(ExportSpaceAvailable(dir + "/no/such/folder"));
}

namespace {

// Captions "C<id>" and language texts "L<id>"; text 99 refers to itself, and
// table 5's caption expands its own references again.
class FakeTexts : public ICaptionTexts {
 public:
  std::string TableCaption(int id) override {
    if (id == 5) return ExpandCaptionRefs("T\\5\\", true, *this);
    return "C" + std::to_string(id);
  }
  std::string LangText(int id) override {
    if (id == 99) return "<\\99\\>";
    if (id == 98) return "back\\";
    return "L" + std::to_string(id);
  }
};

}  // namespace

// Without the all flag just the first reference is expanded. An empty reference, two backslashes
// together, ends the text there, so "A " remains; a reference that is no number, such as x, is
// taken as 0.
TEST(CaptionRefs, ExpandsTableCaptionsAndTextsWithoutLooping) {
  FakeTexts texts;
  struct Case {
    const char* text;
    bool all;
    const char* expanded;
  } cases[] = {
      {"\\1\\ and \\31\\ ID", true, "C1 and C31 ID"},
      {"\\1\\ and \\31\\ ID", false, "C1 and \\31\\ ID"},
      {"Net \\16\\:\\34\\", true, "Net L16:L34"},
      {"Ends in \\", true, "Ends in "},
      {"A \\\\ B \\1\\", true, "A "},
      {"\\x\\", false, "C0"},
      {"No refs", true, "No refs"},
      {"[\\99\\] \\2\\", true, "[<\\99\\>] C2"},   // an inserted reference stays as it is
      {"\\98\\1\\ x", true, "back\\1"},             // so does an inserted backslash
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandCaptionRefs(c.text, c.all, texts), c.expanded) << c.text;

  // A source that expands its own captions again ends at the depth bound.
  std::string deep = ExpandCaptionRefs("\\5\\", true, texts);
  std::string expected = "\\5\\";
  // Each level adds one T, and the innermost leaves its reference as it stands: a bound of 2 would
  // give TT\5\.
  for (int i = 0; i < CAPTION_REF_MAX_DEPTH; ++i) expected = "T" + expected;
  EXPECT_EQ(deep, expected);

  // A record with caption expansion expands the first reference of each caption.
  CCaptionExpander expander(texts);
  // The expander is in the globals while the records are made and is taken out before the captions
  // are read, so GetCaption has to manage without it. The record made without the third argument
  // keeps its reference.
  StationGlobals().pCaptions = &expander;
  CTblData r(nullptr, "X", true);
  r.AddField("VEHID", FLD_STRING, 0, 0, "\\0\\ ID (\\1\\)");
  CTblData plain(nullptr, "X");
  plain.AddField("VEHID", FLD_STRING, 0, 0, "\\0\\ ID");
  StationGlobals().pCaptions = nullptr;
  EXPECT_EQ(r.FindField("VEHID")->GetCaption(), "C0 ID (\\1\\)");
  EXPECT_EQ(plain.FindField("VEHID")->GetCaption(), "\\0\\ ID");
}

namespace {
class FakeLive : public ILangLiveTexts {
 public:
  std::string TableCaption(int id) const override { return id == 31 ? "Weekly" : "Truck"; }
  std::string TranTypeName(int) const override { return {}; }
  std::string SettingText(std::string_view) const override { return {}; }
};
}  // namespace

TEST(CaptionRefs, StationTextsComeFromTheLanguageTexts) {
  FakeLive live;
  CLangStrings lang;
  lang.SetLiveTexts(&live);
  lang.SetBuiltInTexts([](int id) { return id == 500 ? std::string_view("Net") : std::string_view(); });
  // CStationCaptionTexts is handed no source and finds the installed strings. They are taken out
  // again before the check, since lang ends with the test.
  InstallLangStrings(&lang);
  CStationCaptionTexts texts;
  std::string expanded = ExpandCaptionRefs("\\0\\ \\500\\ (\\31\\)", true, texts);
  InstallLangStrings(nullptr);
  EXPECT_EQ(expanded, "Truck Net (Weekly)");
}

TEST(Tokenizers, NextTokenAndNextTokenBraced) {
  CTokenizer t{"  \"first\" \"second"};
  EXPECT_EQ(NextToken(t), "first");
  EXPECT_EQ(NextToken(t), "second");
  EXPECT_EQ(NextToken(t), "");
  CTokenizer whole{"  plain words"};
  EXPECT_EQ(NextToken(whole), "  plain words");
  EXPECT_EQ(NextToken(whole), "");

  CTokenizer b{"\"say \"\"hi\"\"\" {a \"}\" {b}} word\tnext"};
  EXPECT_EQ(NextTokenBraced(b), "say \"hi\"");
  EXPECT_EQ(NextTokenBraced(b), "a \"}\" {b}");
  EXPECT_EQ(NextTokenBraced(b), "word");
  EXPECT_EQ(NextTokenBraced(b), "next");
  EXPECT_EQ(NextTokenBraced(b), "");
  // The quote is not closed, so the brace behind it does not count and the token runs to the end.
  CTokenizer open{"{unclosed \"}"};
  EXPECT_EQ(NextTokenBraced(open), "unclosed \"}");
}
