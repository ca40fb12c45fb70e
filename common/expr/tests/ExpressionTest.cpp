/*
 * Compiles formulas and form rules to postfix and compares the result with the messages given on
 * the way. Fakes stand in for the callers' side: FakeItems and FakeForm turn names into numbers,
 * FakeTexts supplies language texts. Formula messages go to a CFormulaErrors collector if one is
 * passed; without one, as for form rules, they are shown. Shown messages are gathered in a list
 * that the whole process shares, unless message boxes are installed, so the fixture resets it
 * around each test.
 */
#include "common/expr/Expression.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using V = std::vector<std::string>;

class FakeItems : public FormulaOperandResolver {
 public:
  int ItemNumber(std::string_view name) const override {
    // Noted before the lookup, so unknown names are recorded too. The view is copied into a string
    // because it need not stay valid after the call.
    asked.emplace_back(name);
    auto it = items.find(std::string(name));
    return it == items.end() ? -1 : it->second;
  }
  // AXORB is an item of its own, so the case of that name proves that XOR inside a name does not
  // split it.
  std::map<std::string, int> items{{"A", 1},
                                   {"B", 2},
                                   {"C", 3},
                                   {"AXORB", 9},
                                   {"TRAN1.GROSSWT", 21},
                                   {"TRAN1.TIMEIN", 22},
                                   {"'1TRAN1.GROSSWT", 1300009},
                                   {"TRAN1.CHARGE", 30},
                                   {"TRAN1.TAX", 31}};
  mutable V asked;
};

class FakeTexts : public ExprTextSource {
 public:
  // Any id but 123 gives the text with quotes, which the compiler has to double in the postfix.
  std::string LanguageText(long id) const override { return id == 123 ? "Net" : "say \"hi\""; }
};

class FakeForm : public FormRuleOperandResolver {
 public:
  int FieldNumber(std::string_view name, int occurrence) const override {
    // The occurrence is part of the key: AMT~2 is field 11. AMT~0 compiles to field 10, so it has
    // to arrive here as occurrence 1.
    auto it = fields.find({std::string(name), occurrence});
    return it == fields.end() ? -1 : it->second;
  }
  // A has number 0, a valid field, so an unknown name can be told only by -1.
  std::map<std::pair<std::string, int>, int> fields{
      {{"A", 1}, 0},    {{"B", 1}, 1},      {{"CASH", 1}, 2}, {{"AMOUNT", 1}, 3}, {{"CHANGE", 1}, 4},
      {{"X", 1}, 5},    {{"Y", 1}, 6},      {{"QTY", 1}, 7},  {{"CODE", 1}, 8},   {{"FLAG", 1}, 9},
      {{"AMT", 1}, 10}, {{"AMT", 2}, 11},   {{"_SEL", 1}, 12}};
};

class ExpressionTest : public ::testing::Test {
 protected:
  // A message left over from another test would enter the list comparisons of the next one.
  void SetUp() override { ResetExprMessages(); }
  void TearDown() override { ResetExprMessages(); }
};

TEST_F(ExpressionTest, OperatorCodesAndPrecedence) {
  // Two-character operators get a code of one character, such as '[' for "<=" and '!' for "<>".
  // Code 0 means no operator. The spelling must match exactly: " = " with its blanks is none,
  // which is why A = B is reported as an unexpected token.
  const std::pair<const char*, char> codes[] = {
      {"(", '('}, {")", ')'}, {"^", '^'},  {"*", '*'},  {"/", '/'},  {"\\", '\\'}, {"%", '%'},
      {"+", '+'}, {"-", '-'}, {"=", '='},  {"<>", '!'}, {"<", '<'},  {"<=", '['},  {">", '>'},
      {">=", ']'}, {"&&", '&'}, {"||", '|'}, {"!", 0},   {"XOR", 0}, {" = ", 0},   {"=<", 0},
      {"&", 0},   {"|", 0},   {"", 0}};
  for (const auto& [spelling, code] : codes) EXPECT_EQ(OperatorCode(spelling), code) << spelling;

  const std::pair<char, int> precedences[] = {{'^', 13}, {'*', 11}, {'/', 11}, {'\\', 10}, {'%', 9},
                                              {'+', 8},  {'-', 8},  {'=', 7},  {'!', 7},   {'<', 7},
                                              {'[', 7},  {'>', 7},  {']', 7},  {'&', 5},   {'|', 4},
                                              {'#', -1}, {1, -1}};
  for (const auto& [code, precedence] : precedences) {
    EXPECT_EQ(OperatorPrecedence(code, true), precedence) << code;
    EXPECT_EQ(OperatorPrecedence(code, false), precedence) << code;
  }
  // The flag matters for parentheses alone. A '(' outranks the operators in one role and ranks
  // below them in the other, so operators inside it can pile up above it.
  EXPECT_EQ(OperatorPrecedence('(', true), 100);
  EXPECT_EQ(OperatorPrecedence('(', false), 0);
  EXPECT_EQ(OperatorPrecedence(')', true), 0);
  EXPECT_EQ(OperatorPrecedence(')', false), -1);
}

struct FormulaCase {
  std::string text;
  // Each token is followed by a blank, the last one too.
  std::string postfix;
  // The collector adds a blank after each message. "Unexpected Token" already ends with one, so
  // two stand there.
  std::string errors;  // the collected text; empty: no error
};

TEST_F(ExpressionTest, CompilesFormulas) {
  // Operators wait until one of equal or lower rank arrives. In A>=B&&C<A||B=C the "||" of rank 4
  // first writes out '<' (7) and '&' (5). In A-B-C the second '-' writes out the first, which
  // groups from the left.
  const FormulaCase cases[] = {
      {"(A+B)*C", "_1 _2 + _3 * ", ""},
      {"A+B*C", "_1 _2 _3 * + ", ""},
      {"A-B-C", "_1 _2 - _3 - ", ""},
      {"A<=B", "_1 _2 [ ", ""},
      {"A<>B", "_1 _2 ! ", ""},
      {"A>=B&&C<A||B=C", "_1 _2 ] _3 _1 < & _2 _3 = | ", ""},
      {"A^B", "_1 _2 ^ ", ""},
      {"A^B*C", "_1 _2 ^ _3 * ", ""},
      {"A\\B%C/A", "_1 _2 \\ _3 _1 / % ", ""},
      {"A/B\\C", "_1 _2 / _3 \\ ", ""},
      {"((A))", "_1 ", ""},
      {"AXORB", "_9 ", ""},
      {"-5", "5 - ", ""},
      {"12.5", "12.5 ", ""},
      {".5", ".5 ", ""},
      {"\"A\"", "\"A\" ", ""},
      {"\"A \"\"B\"\"\"", "\"A \"\"B\"\"\" ", ""},
      {"\"\\123\\ kg\"+A", "\"Net kg\" _1 + ", ""},
      {"\"%22\"+\"\\7\\\"", "\"\"\"\" \"say \"\"hi\"\"\" + ", ""},
      {"TRAN1.TIMEIN~3+1", "_22~3 1 + ", ""},
      {"'1TRAN1.GROSSWT*TRAN1.GROSSWT~82", "_1300009 _21~82 * ", ""},
      {"TRAN1.CHARGE+TRAN1.TAX", "_30 _31 + ", ""},
      {"", "", ""},
      // Errors the compiler reports and goes on after.
      {"A)+B", "_1 _2 + ", "Error: Missing parenthesis  "},
      {"A!B", "_1 _2 ", "Error: Unexpected Token [!]  "},
      {"A = B", "_1 _2 ", "Error: Unexpected Token [ = ]  "},
      {"A+-B", "_1 _2 ", "Error: Unexpected Token [+-]  "},
      {"a+B", "_2 ", "Error: Unexpected Token [a+]  "},
      {"A*.5", "_1 5 ", "Error: Unexpected Token [*.]  "},
      // An open '(' at the end: the operators above it are written, those below are dropped.
      {"(A+B", "_1 _2 + ", "Missing parenthesis "},
      {"A*(B+C", "_1 _2 _3 + ", "Missing parenthesis "},
      // An unknown item ends the compilation; the waiting operators are written.
      {"A+ZZ*B", "_1 + ", "Error: Item [ZZ] not found "},
      {"A XOR B", "_1 ", "Error: Unexpected Token [ ]  Error: Item [XOR] not found "},
      {"A+TRAN1.NOPE~3", "_1 + ", "Error: Item [TRAN1.NOPE~3] not found "},
      // A formula ends at ':' or '#'; the rest is reported, not silently left out.
      {"A+B:C", "_1 _2 + ", "Error: Unexpected Token [:]  "},
      {"A#B", "_1 ", "Error: Unexpected Token [#]  "},
      // Cut-off escapes stay as text; a text cut off by the end is closed.
      {"A+\"ab%4", "_1 \"ab%4\" + ", "Error: Incomplete escape [%4]  Error: Missing closing quote  "},
      {"\"A", "\"A\" ", "Error: Missing closing quote  "},  // X#"A,B" cut at its comma
      {"\"x\\12", "\"x\\12\" ", "Error: Incomplete escape [\\12]  Error: Missing closing quote  "},
      {"\"5%\"+A", "\"5%\" _1 + ", "Error: Incomplete escape [%\"+]  "},
  };
  FakeItems items;
  FakeTexts texts;
  for (const FormulaCase& c : cases) {
    // The text accumulates over calls, so each case needs a new collector.
    CFormulaErrors errors;
    EXPECT_EQ(CompileFormula(c.text, items, &errors, &texts), c.postfix) << c.text;
    EXPECT_EQ(errors.text, c.errors) << c.text;
    // The error flag is set by any message, even one that does not stop the compilation.
    EXPECT_EQ(errors.error, !c.errors.empty()) << c.text;
  }
  EXPECT_TRUE(ShownExprMessages().empty());  // the collector had no show flag
}

TEST_F(ExpressionTest, FormulaOperandsAreResolvedWithoutTheirModifier) {
  FakeItems items;
  CompileFormula("'1TRAN1.GROSSWT-TRAN1.TIMEIN~101", items, nullptr);
  EXPECT_EQ(items.asked, (V{"'1TRAN1.GROSSWT", "TRAN1.TIMEIN"}));
}

TEST_F(ExpressionTest, PostfixTextsReadBackAsCompiled) {
  FakeItems items;
  FakeTexts texts;
  // The last piece lacks its closing quote; the compiler adds it, so the postfix can be read to
  // the end.
  const std::string postfix =
      CompileFormula(R"("say "+"\7\"+"%22x"+"A ""B"""+"ab)", items, nullptr, &texts);
  CExprScanner reader(postfix);
  V tokens;
  for (std::string t; !(t = reader.NextPostfixToken()).empty();) tokens.push_back(t);
  // Quotes are doubled in postfix and single again when read back: "%22x" is compiled to """x" and
  // read as ""x". The outer quotes stay on the token and mark it as a text.
  EXPECT_EQ(tokens, (V{"\"say \"", "\"say \"hi\"\"", "+", "\"\"x\"", "+", "\"A \"B\"\"", "+", "\"ab\"", "+"}));
}

TEST_F(ExpressionTest, FormulaMessagesWithoutCollectorAreShown) {
  FakeItems items;
  CompileFormula("A!B", items, nullptr);
  CompileFormula("A!B", items, nullptr);
  // An unknown item is shown once per formula text in a process.
  CompileFormula("A+ZZ", items, nullptr);
  CompileFormula("A+ZZ", items, nullptr);
  CompileFormula("B+ZZ", items, nullptr);
  // Five calls give four messages: the bad token is shown both times, A+ZZ once, and B+ZZ again
  // because its text is another one.
  EXPECT_EQ(ShownExprMessages(),
            (V{"Error: Unexpected Token [!] ", "Error: Unexpected Token [!] ", "Error: Item [ZZ] not found",
               "Error: Item [ZZ] not found"}));

  // A collector always gets the message and shows it only with its show flag.
  ResetExprMessages();
  CFormulaErrors quiet;
  CompileFormula("A+ZZ", items, &quiet);
  CompileFormula("A+ZZ", items, &quiet);
  // Showing once is a matter of the display; the collector gets the message on both calls.
  EXPECT_EQ(quiet.text, "Error: Item [ZZ] not found Error: Item [ZZ] not found ");
  EXPECT_TRUE(ShownExprMessages().empty());
  CFormulaErrors shown;
  shown.show = true;
  CompileFormula("(A", items, &shown);
  EXPECT_TRUE(shown.error);
  EXPECT_EQ(ShownExprMessages(), V{"Missing parenthesis"});
}

struct RuleCase {
  std::string text;
  std::string postfix;
  // Rules take no collector, so their messages are checked in the shown list.
  V shown;
};

TEST_F(ExpressionTest, CompilesFormRules) {
  // Operators are written as 'O' and the decimal character code: '=' is O61, '&' is O38, '[' for
  // "<=" is O91. Targets keep their ':' or '#' before the field number. In A=1&&(B=2) the run
  // "&&(" is no operator and is dropped with its parenthesis. The first '=' is therefore still
  // waiting when the second, of equal rank, writes it out, which gives _0 1 _1 O61 2 O61.
  const RuleCase cases[] = {
      {"A=B", "_0 _1 O61 ", {}},
      {"(A=1)", "_0 1 O61 ", {}},
      {"A=1&&B=2", "_0 1 O61 _1 2 O61 O38 ", {}},
      {"A<=B||A>=B", "_0 _1 O91 _0 _1 O93 O124 ", {}},
      {"A<>B", "_0 _1 O33 ", {}},
      {"A^B*A", "_0 _1 O94 _0 O42 ", {}},
      {"A\\B%A-B/A", "_0 _1 O92 _0 O37 _1 _0 O47 O45 ", {}},
      {"-5", "5 O45 ", {}},
      {"CASH=1:AMOUNT#CHANGE", "_2 1 O61 :3 #4 ", {}},
      {"A=1&&B=1:X:Y", "_0 1 O61 _1 1 O61 O38 :5 :6 ", {}},
      {"QTY<5:X", "_7 5 O60 :5 ", {}},
      {"CODE=\"A\"#X", "_8 \"A\" O61 #5 ", {}},
      {"FLAG=\"T\"#X", "_9 \"T\" O61 #5 ", {}},
      {"CODE=\"A B\"#X~1", "_8 \"A B\" O61 #5 ", {}},
      {"AMT~2<>AMT~0:AMT~2", "_11 _10 O33 :11 ", {}},
      {"_SEL=1", "_12 1 O61 ", {}},
      {"AMT~99999999999=1", "_-1 1 O61 ", {"Unknown Field AMT~99999999999"}},
      {"(A=1:X", "_0 1 O61 :5 ", {"Missing parenthesis"}},
      {"A)=B", "_0 _1 O61 ", {}},  // an unmatched ')' is ignored
      {"(A+B", "_0 _1 O43 ", {"Missing parenthesis"}},
      {"A = B", "_0 _1 ", {"Unexpected Token  = "}},
      {"A=1&&(B=2)", "_0 1 _1 O61 2 O61 ", {"Unexpected Token &&("}},
      {"A!B", "_0 _1 ", {"Unexpected Token !"}},
      {"A=.5", "_0 5 ", {"Unexpected Token =."}},
      // Unknown names compile to -1 and are reported once.
      {"AXORB=1", "_-1 1 O61 ", {"Unknown Field AXORB"}},
      {"A_B=1", "_0 _-1 1 O61 ", {"Unknown Field _B"}},
      {"A=1:NOPE#X", "_0 1 O61 :-1 #5 ", {"Unknown Field NOPE"}},
      {"A=1:", "_0 1 O61 :-1 ", {"Unknown Field "}},
      // What follows the targets is left out and reported.
      {"A=1:X B", "_0 1 O61 :5 ", {"Unexpected Token  "}},
      {"CODE=\"A:X", "_8 \"A:X\" O61 ", {"Missing closing quote"}},
  };
  FakeForm form;
  for (const RuleCase& c : cases) {
    // Each case compares the whole list, so it has to start empty.
    ResetExprMessages();
    EXPECT_EQ(CompileFormRule(c.text, form), c.postfix) << c.text;
    EXPECT_EQ(ShownExprMessages(), c.shown) << c.text;
  }
}

TEST_F(ExpressionTest, FormRuleReportsShowEachTimeButUnknownFieldsOnce) {
  FakeForm form;
  CompileFormRule("A = B", form);
  CompileFormRule("A = B", form);
  CompileFormRule("NOPE=1:X", form);
  CompileFormRule("NOPE=1:X", form);
  EXPECT_EQ(ShownExprMessages(), (V{"Unexpected Token  = ", "Unexpected Token  = ", "Unknown Field NOPE"}));
}

TEST_F(ExpressionTest, InstalledMessageBoxesTakeTheMessages) {
  struct Boxes : ExprMessageBoxes {
    void Show(const std::string& text) override { shown.push_back(text); }
    V shown;
  } boxes;
  // The boxes are installed by pointer, so they must stay alive until the call with nullptr below
  // takes them out again.
  SetExprMessageBoxes(&boxes);
  FakeForm form;
  FakeItems items;
  CompileFormRule("(A", form);
  CompileFormula("A!B", items, nullptr);
  SetExprMessageBoxes(nullptr);
  EXPECT_EQ(boxes.shown, (V{"Missing parenthesis", "Error: Unexpected Token [!] "}));
  // Installed boxes replace the list; a message does not go to both.
  EXPECT_TRUE(ShownExprMessages().empty());
}

}  // namespace
