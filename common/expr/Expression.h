#pragma once
#include <string>
#include <string_view>

#include "common/expr/ExprScanner.h"
#include "common/expr/FormulaErrors.h"

// The operators of the expression language and the two compilers that turn a
// stored infix text into the postfix text their evaluators read.

// The one-character code of an operator spelling ("<=" gives '['), or 0.
char OperatorCode(std::string_view spelling);

// The precedence of an operator code: incoming (about to be pushed) or already
// on the operator stack. They differ only for '(' (100 incoming, 0 on the
// stack); an incoming ')' gives 0 and any other character -1.
int OperatorPrecedence(int code, bool incoming);

// Resolves the field references of a formula to item numbers of a table set.
class FormulaOperandResolver {
 public:
  virtual ~FormulaOperandResolver() = default;
  // The item number of a reference such as "TRAN1.GROSSWT", "GROSSWT" or
  // "'2TRAN1.GROSSWT" (without its "~m" modifier), or -1 when there is none.
  virtual int ItemNumber(std::string_view name) const = 0;
};

// Resolves the field names of a form rule to display field numbers of a form.
class FormRuleOperandResolver {
 public:
  virtual ~FormRuleOperandResolver() = default;
  // The display field number of the occurrence-th field (counted from 1) named
  // name, or -1 when there is none.
  virtual int FieldNumber(std::string_view name, int occurrence) const = 0;
};

// Compiles a formula: operands "_<n> " or "_<n>~<m> ", numbers as written,
// texts in quotes with their escapes resolved, operators as their code
// character. Errors go to the collector when there is one, else they are shown.
std::string CompileFormula(std::string_view text, const FormulaOperandResolver& operands,
                           CFormulaErrors* errors, const ExprTextSource* texts = nullptr);

// Compiles a form rule (the text after its leading '?'): operands "_<n> "
// (-1 for an unknown name), numbers and texts as written, operators "O<code> "
// with the code in decimal, then one ":<n> " or "#<n> " per target. Errors are
// shown.
std::string CompileFormRule(std::string_view text, const FormRuleOperandResolver& fields);

// Whether a stored expression is a plain operand: none of the operator
// characters < > + - / * & | outside double quotes. An empty text is simple.
bool IsSimpleExpression(std::string_view text);
