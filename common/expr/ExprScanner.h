#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/TextSource.h"

// Splits expression texts into tokens. Three readers share one read position:
// NextToken for form rules, NextFormulaToken for formulas and NextPostfixToken
// for compiled postfix texts. Each returns the empty text once the position is
// at the end and never looks past the end of the text.
class CExprScanner {
 public:
  // texts gives the language texts of \id\ references in formula texts; without
  // it such a reference stays in the text as it was written.
  explicit CExprScanner(std::string text, const ExprTextSource* texts = nullptr);

  std::string NextToken();
  std::string NextFormulaToken();
  std::string NextPostfixToken();

  std::size_t Position() const { return m_pos; }

  // About the last text token read by NextToken or NextFormulaToken: whether it
  // ended at its closing quote, and the escapes in it that were cut off by the
  // end of the text or malformed (each kept in the token as written).
  bool TextClosed() const { return m_textClosed; }
  const std::vector<std::string>& BadEscapes() const { return m_badEscapes; }

 private:
  char At(std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }
  bool Has(std::size_t i) const { return i < m_text.size(); }
  std::string FormRuleText();
  std::string FormulaText();
  // Appends a character produced by an escape to a text token: a quote is
  // doubled so that the postfix reader gives it back as one quote.
  static void AppendResolved(std::string& token, std::string_view chars);

  std::string m_text;
  std::size_t m_pos = 0;
  const ExprTextSource* m_texts;
  bool m_textClosed = true;
  std::vector<std::string> m_badEscapes;
};
