/*
 * Feeds short texts to a CExprScanner and compares what comes out for three ways of reading: form
 * rules, formulas and postfix. The first test drains a whole text through one reader, so a case
 * fixes both where the tokens are cut and that the scanner stops at the end of the text. The
 * second reads one quoted formula text and then asks the same scanner which escapes it could not
 * resolve and whether the closing quote was there. FakeTexts supplies the language texts that
 * replace numbered references.
 */
#include "common/expr/ExprScanner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class FakeTexts : public ExprTextSource {
 public:
  // An unknown id gives "?" and not an empty text, so a wrongly read number shows up in the token.
  std::string LanguageText(long id) const override {
    auto it = texts.find(id);
    return it == texts.end() ? "?" : it->second;
  }
  // Text 7 holds quotes, so inserting it must double them: "\7\" is read as "say ""hi""".
  std::map<long, std::string> texts{{123, "Net"}, {7, "say \"hi\""}};
};

enum class Reader { kFormRule, kFormula, kPostfix };

std::vector<std::string> Tokens(const std::string& text, Reader reader, const ExprTextSource* texts = nullptr) {
  CExprScanner scanner(text, texts);
  std::vector<std::string> tokens;
  for (;;) {
    std::string token = reader == Reader::kFormRule  ? scanner.NextToken()
                        : reader == Reader::kFormula ? scanner.NextFormulaToken()
                                                     : scanner.NextPostfixToken();
    // An empty token is the end sign, which is why the empty postfix text gives an empty list.
    if (token.empty()) break;
    tokens.push_back(token);
    // The 51st token ends the loop, so the comparison fails instead of the run hanging.
    if (tokens.size() > 50) break;  // a reader that stops advancing
  }
  // Catches a reader that returns an empty token before the end of the text.
  EXPECT_EQ(scanner.Position(), text.size()) << text;
  return tokens;
}

using V = std::vector<std::string>;

struct TokenCase {
  Reader reader;
  std::string text;
  V tokens;
};

TEST(ExprScannerTest, SplitsTokensOfEachReader) {
  // An operator run in a formula also takes '.' and '\'': in A*.5 it is "*." and leaves 5, and in
  // A+'1T.X it is "+'" and leaves 1 and T.X.
  const TokenCase cases[] = {
      // Form rules: names A-Z or '_' then A-Z, 0-9, '~'; operator runs take blanks and '('.
      {Reader::kFormRule, "A=B", {"A", "=", "B"}},
      {Reader::kFormRule, "A = B", {"A", " = ", "B"}},
      {Reader::kFormRule, "A*(B", {"A", "*(", "B"}},
      {Reader::kFormRule, "((A)", {"(", "(", "A", ")"}},
      {Reader::kFormRule, "CASH=1:AMOUNT#CHANGE", {"CASH", "=", "1", ":", "AMOUNT", "#", "CHANGE"}},
      {Reader::kFormRule, "AMT~2<12.5", {"AMT~2", "<", "12.5"}},
      {Reader::kFormRule, "A_B", {"A", "_B"}},
      {Reader::kFormRule, "Ab<=.5", {"A", "b<=.", "5"}},
      {Reader::kFormRule, "\"A B\"=X", {"\"A B\"", "=", "X"}},
      {Reader::kFormRule, "X=\"A\\\"", {"X", "=", "\"A\\\""}},
      {Reader::kFormRule, "X=\"AB", {"X", "=", "\"AB"}},
      {Reader::kFormRule, "A!B", {"A", "!", "B"}},
      {Reader::kFormRule, "AXORB", {"AXORB"}},
      // Formulas: names A-Z or '\'' then A-Z, 0-9, '.', '~'; numbers may begin with '.'.
      {Reader::kFormula, "'2TRAN1.GROSSWT-TRAN1.GROSSWT", {"'2TRAN1.GROSSWT", "-", "TRAN1.GROSSWT"}},
      {Reader::kFormula, ".5*TRAN1.TIMEIN~3", {".5", "*", "TRAN1.TIMEIN~3"}},
      {Reader::kFormula, "A*.5", {"A", "*.", "5"}},
      {Reader::kFormula, "A*(B+C)", {"A", "*", "(", "B", "+", "C", ")"}},
      {Reader::kFormula, "A<=B<>C>=D", {"A", "<=", "B", "<>", "C", ">=", "D"}},
      {Reader::kFormula, "A&&B||C", {"A", "&&", "B", "||", "C"}},
      {Reader::kFormula, "A+'1T.X", {"A", "+'", "1", "T.X"}},
      {Reader::kFormula, "A XOR B", {"A", " ", "XOR", " ", "B"}},
      {Reader::kFormula, "A EQV B_IMP", {"A", " ", "EQV", " ", "B", "_", "IMP"}},
      {Reader::kFormula, "A!B", {"A", "!", "B"}},
      {Reader::kFormula, "\"A \"\"B\"\"\"+1", {"\"A \"\"B\"\"\"", "+", "1"}},
      // Postfix: blanks separate, quotes group, a doubled quote inside is one.
      {Reader::kPostfix, "_1 _2~3 + ", {"_1", "_2~3", "+"}},
      {Reader::kPostfix, "  _1   O61 ", {"_1", "O61"}},
      {Reader::kPostfix, "\"A \"\"B\"\"\" _1 ", {"\"A \"B\"\"", "_1"}},
      {Reader::kPostfix, "\"A B\" O61 :3 ", {"\"A B\"", "O61", ":3"}},
      {Reader::kPostfix, "\"A\"B", {"\"A\"", "B"}},
      {Reader::kPostfix, "\"AB O61 ", {"\"AB O61 "}},
      {Reader::kPostfix, "", {}},
  };
  for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.text, c.reader), c.tokens) << c.text;
}

struct TextCase {
  std::string text;
  std::string token;
  // The unresolved escapes as written. For "5%" + A this is '%' with the two characters after it,
  // though the quote among them still closes the text.
  V badEscapes;
  bool closed;
};

TEST(ExprScannerTest, ResolvesFormulaTextEscapesAndKeepsCutOffOnes) {
  FakeTexts texts;
  const TextCase cases[] = {
      {R"("\123\ kg")", "\"Net kg\"", {}, true},
      {R"("\7\")", R"("say ""hi""")", {}, true},  // an inserted quote stays inside the text
      {R"("a\\b\nc\rd")", "\"a\\b\nc\rd\"", {}, true},
      {R"("a\qb\"c")", "\"abc\"", {}, true},
      {"\"a\\\xC3\xA9" "b\"", "\"ab\"", {}, true},  // the whole character after '\' goes
      {R"("\12 x")", "\"2 x\"", {}, true},           // no closing '\': '\' and first digit go
      {R"("\1234567\8")", "\"234567\"", {}, true},   // seven digits are no reference
      {R"("50%%")", "\"50%\"", {}, true},
      {R"("%41%62")", "\"Ab\"", {}, true},
      {R"("%22")", R"("""")", {}, true},
      {R"("%E9%80")", "\"\xC3\xA9\xE2\x82\xAC\"", {}, true},
      {R"("5%" + A)", "\"5%\"", {"%\" "}, true},
      {R"("%ZZ")", "\"%ZZ\"", {"%ZZ"}, true},
      {R"("ab\12)", R"("ab\12)", {"\\12"}, false},
      {R"("ab\)", R"("ab\)", {"\\"}, false},
      {R"("ab%4)", R"("ab%4)", {"%4"}, false},
      {R"("ab%)", R"("ab%)", {"%"}, false},
      {R"("ab)", R"("ab)", {}, false},
      {R"("A"")", R"("A"")", {}, false},
  };
  for (const TextCase& c : cases) {
    // Each case needs its own scanner, and the token is read first: the two queries after it
    // report on the text just read.
    CExprScanner scanner(c.text, &texts);
    EXPECT_EQ(scanner.NextFormulaToken(), c.token) << c.text;
    EXPECT_EQ(scanner.BadEscapes(), c.badEscapes) << c.text;
    EXPECT_EQ(scanner.TextClosed(), c.closed) << c.text;
  }

  // Without language texts a reference stays as written.
  CExprScanner plain(R"("\123\ kg")");
  EXPECT_EQ(plain.NextFormulaToken(), R"("\123\ kg")");
}

}  // namespace
