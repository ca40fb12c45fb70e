// ASCII output: layouts of records and fields, where the text goes, and the
// transaction record of the default layout.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/ascii/AsciiFile.h"
#include "weighing/output/tests/OutputFixture.h"

namespace {

using outputtest::OutputTest;
using outputtest::ReadFile;

// Helpers that put a layout into the ASCV table, load it into the engine's table set and read back
// what it writes to a file. The tests call Output before using them.
class AsciiTest : public OutputTest {
 protected:
  struct Row {
    // The thousands give the record and the rest the field: 1000 is the row of record 1 and 1001
    // its first field. -1 holds the filter and -2 the sort.
    int id;
    const char* cond;
    int flg;
    // A formula, so constant text carries its own quotes.
    const char* exp;
  };
  // Writes the rows as the ASCV layout and loads it.
  void Layout(const std::vector<Row>& rows) {
    // Clears the rows of the layout before, so that the cases of one test do not mix.
    db.deleteRows("ASCV", "");
    for (const Row& r : rows) AddRow("ASCV", {{"ID", r.id}, {"COND", r.cond}, {"FLG", r.flg}, {"EXP", r.exp}, {"LN", 0}, {"DP", 0}, {"STY", 0}});
    // A failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_TRUE(engine->m_pSet->LoadAsc("ASCV"));
  }
  std::string ToFile() {
    const std::string path = dir + "/layout.asc";
    // The file is opened for appending, so an older one would add its lines to the result.
    std::filesystem::remove(path);
    CAsciiFile file;
    EXPECT_TRUE(file.Open(path, CAsciiFile::modeAppend));
    EXPECT_TRUE(engine->m_pSet->OutputAsciiToFile(file));
    // Closed before reading, so that everything written is in the file.
    file.Close();
    return ReadFile(path);
  }
};

TEST_F(AsciiTest, RecordsFieldsAndSelection) {
  Output({});
  struct Case {
    const char* name;
    std::vector<Row> rows;
    // Compared with the flags of the record rows by the string output only; ToFile passes no
    // selection.
    unsigned selection;
    std::string text;  // OutputAsciiToString
    // Differs from `text` where a later record has no condition: the string takes it, while the
    // file wants a condition that is true.
    std::string file;  // OutputAsciiToFile
  } cases[] = {
      {"fields only in record 1", {{1000, "", 0, ""}, {1001, "", 0, "\"B\""}}, 0, "", ""},
      {"records 0 and 1 without conditions",
       {{0, "", 0, ""}, {1, "", 0, "\"A\""}, {1000, "", 0, ""}, {1001, "", 0, "\"B\""}}, 0, "A\r\nB\r\n", "A\r\n"},
      {"a record with a true condition reaches the file",
       {{1, "", 0, "\"A\""}, {1000, "1", 0, ""}, {1001, "", 0, "\"B\""}, {2000, "0", 0, ""}, {2001, "", 0, "\"C\""}},
       0, "A\r\nB\r\n", "A\r\nB\r\n"},
      {"no record 1: output stops after record 0", {{1, "", 0, "\"A\""}, {2001, "", 0, "\"C\""}}, 0, "A\r\n", "A\r\n"},
      {"a line break inside a record", {{1, "", 0x80, "\"A\""}, {2, "", 0, "\"B\""}}, 0, "A\r\nB\r\n", "A\r\nB\r\n"},
      {"field conditions", {{1, "0", 0, "\"A\""}, {2, "TRAN1.NOSUCH", 0, "\"B\""}, {3, "1", 0, "\"C\""}}, 0, "C\r\n",
       "C\r\n"},
      {"selection 2 takes the record flagged 2",
       {{0, "", 1, ""}, {1, "", 0, "\"A\""}, {1000, "", 2, ""}, {1001, "", 0, "\"B\""}}, 2, "B\r\n", "A\r\n"},
      {"selection 0 takes records with flags 0",
       {{0, "", 1, ""}, {1, "", 0, "\"A\""}, {1000, "", 0, ""}, {1001, "", 0, "\"B\""}}, 0, "B\r\n", "A\r\n"},
  };
  for (const Case& c : cases) {
    Layout(c.rows);
    std::string text;
    engine->m_pSet->OutputAsciiToString(text, c.selection);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(ToFile(), c.file) << c.name;
  }
  // The filter and sort rows are kept for the exports.
  Layout({{-1, "[VOID] = False", 0x18, ""}, {-2, "[TRANNUM]", 0, ""}, {1, "", 0, "\"A\""}});
  // Row -1 gives the filter through its condition and flags, row -2 the sort through its
  // condition.
  EXPECT_EQ(engine->m_pSet->GetAscFilter(), "[VOID] = False");
  EXPECT_EQ(engine->m_pSet->GetAscFilterFlags(), 0x18);
  EXPECT_EQ(engine->m_pSet->GetAscSort(), "[TRANNUM]");
}

TEST_F(AsciiTest, Destinations) {
  Output({});
  Layout({{1, "", 0, "\"A\""}});
  CTblSet& set = *engine->m_pSet;
  std::vector<std::pair<int, std::string>> sent;
  set.SetAsciiDeviceSink([&sent](int id, const std::string& text) {
    // Refusing every device but 3 is what makes DEV9 below end in NoDevice.
    if (id != 3) return false;
    sent.emplace_back(id, text);
    return true;
  });
  set.SetAsciiDestination("DEV3");
  EXPECT_EQ(set.OutputAscii(dir), CTblSet::AsciiResult::Written);
  // Stops the test here if nothing was sent, as the next line reads the first element.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second, "A\r\n");
  set.SetAsciiDestination("DEV9");
  EXPECT_EQ(set.OutputAscii(dir), CTblSet::AsciiResult::NoDevice);
  // "dev3" is a file name, in the data folder; the file is appended to.
  set.SetAsciiDestination("dev3");
  EXPECT_EQ(set.OutputAscii(dir), CTblSet::AsciiResult::Written);
  EXPECT_EQ(set.OutputAscii(dir), CTblSet::AsciiResult::Written);
  EXPECT_EQ(ReadFile(dir + "/dev3"), "A\r\nA\r\n");
  // Still the one text from DEV3: the refused device added nothing, and the file outputs do not
  // pass through the sink.
  EXPECT_EQ(sent.size(), 1u);
  // The missing folders are not created, so opening fails.
  set.SetAsciiDestination(dir + "/no/such/folder/out.asc");
  EXPECT_EQ(set.OutputAscii(dir), CTblSet::AsciiResult::CannotOpen);
}

TEST_F(AsciiTest, EachCompletionLeavesItsRecordAndLostOutputIsSaidOnce) {
  // Tickets are off, which leaves the ASCII record as the output under test.
  Output({{"AUTO0", "trans.asc"}, {"TKT", false}});
  ASSERT_TRUE(out->HasAsciiOutput());
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  ASSERT_TRUE(OnePass("V1", 41000).status == TranStatus::Stored);
  const std::string text = ReadFile(dir + "/trans.asc");
  int lines = 0;
  // Counts line ends, stepping over the two characters of each; two completions must give two.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 2) << text;
  EXPECT_NE(text.find("1,"), std::string::npos);
  // The first pass: 40000 gross less 10000 tare leaves 30000 net.
  EXPECT_NE(text.find(",V1,M1,,40000 lb,10000 lb,30000 lb,150.00\r\n"), std::string::npos) << text;

  // A destination that cannot be opened: the record is lost, said once.
  const std::string lost = dir + "/missing/trans.asc";
  Output({{"AUTO0", lost.c_str()}, {"TKT", false}});
  std::vector<std::string> said;
  out->SetOutputLostReport([&said](const std::string& text) { said.push_back(text); });
  const auto before = Count("SYSLOG");
  // Both transactions must still be stored, although their records cannot be written.
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  ASSERT_TRUE(OnePass("V1", 40000).status == TranStatus::Stored);
  // The report comes once per destination and program run, so this path must not have been
  // reported lost earlier in the same run.
  EXPECT_EQ(said.size(), 1u);
  EXPECT_EQ(Count("SYSLOG", "[EVENT] = 10002"), 1);
  EXPECT_GT(Count("SYSLOG"), before);
}

}  // namespace
