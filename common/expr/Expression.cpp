#include "common/expr/Expression.h"

#include <array>

#include "common/expr/OpStack.h"

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Operators waiting on the stack and the postfix text they are written to.
class PostfixConversion {
 public:
  PostfixConversion(std::string& out, bool decimalCodes) : m_out(out), m_decimal(decimalCodes) {}

  // Writes the waiting operators that bind at least as tightly, then waits.
  void Operator(int code) {
    while (m_ops.Top() != COpStack::kEmpty &&
           OperatorPrecedence(m_ops.Top(), false) >= OperatorPrecedence(code, true)) {
      Write(m_ops.Pop());
    }
    m_ops.Push(code);
  }

  // Writes the operators back to the matching '('; false when there was none.
  bool CloseParenthesis() {
    for (int code; (code = m_ops.Pop()) != COpStack::kEmpty;) {
      if (code == '(') return true;
      Write(code);
    }
    return false;
  }

  // Writes the waiting operators; stops with false at an open '(' and drops
  // what is below it.
  bool Finish() {
    for (int code; (code = m_ops.Pop()) != COpStack::kEmpty;) {
      if (code == '(') {
        m_ops = COpStack();
        return false;
      }
      Write(code);
    }
    return true;
  }

 private:
  void Write(int code) {
    if (m_decimal) {
      m_out += 'O';
      m_out += std::to_string(code);
    } else {
      m_out += static_cast<char>(code);
    }
    m_out += ' ';
  }

  std::string& m_out;
  bool m_decimal;
  COpStack m_ops;
};

// Makes the postfix form of a text token: closed by its quote even when the
// stored text was cut off, so the postfix reader does not take the tokens
// written after it into the text.
std::string TextOperand(std::string token, const CExprScanner& scanner) {
  if (!scanner.TextClosed()) token += '"';
  return token;
}

// Form rules name the k-th field of a name with "NAME~k"; no k or 0 is the first.
int FormFieldNumber(const std::string& token, const FormRuleOperandResolver& fields) {
  if (token.empty() || !(IsUpper(token[0]) || token[0] == '_')) return -1;
  const std::size_t tilde = token.find('~');
  int occurrence = 0;
  if (tilde != std::string::npos) {
    for (std::size_t i = tilde + 1; i < token.size() && IsDigit(token[i]) && occurrence < 100000; ++i) {
      occurrence = occurrence * 10 + (token[i] - '0');
    }
  }
  if (occurrence < 1) occurrence = 1;
  return fields.FieldNumber(std::string_view(token).substr(0, tilde), occurrence);
}

}  // namespace

char OperatorCode(std::string_view spelling) {
  struct Entry {
    std::string_view spelling;
    char code;
  };
  static constexpr std::array<Entry, 17> kOperators{{
      {"(", '('}, {")", ')'}, {"^", '^'}, {"*", '*'}, {"/", '/'}, {"\\", '\\'},
      {"%", '%'}, {"+", '+'}, {"-", '-'}, {"=", '='}, {"<>", '!'}, {"<", '<'},
      {"<=", '['}, {">", '>'}, {">=", ']'}, {"&&", '&'}, {"||", '|'},
  }};
  for (const Entry& entry : kOperators) {
    if (entry.spelling == spelling) return entry.code;
  }
  return 0;
}

int OperatorPrecedence(int code, bool incoming) {
  switch (code) {
    case '(': return incoming ? 100 : 0;
    case ')': return incoming ? 0 : -1;
    case '^': return 13;
    case '*':
    case '/': return 11;
    case '\\': return 10;
    case '%': return 9;
    case '+':
    case '-': return 8;
    case '=':
    case '!':
    case '<':
    case '[':
    case '>':
    case ']': return 7;
    case '&': return 5;
    case '|': return 4;
    default: return -1;
  }
}

std::string CompileFormula(std::string_view text, const FormulaOperandResolver& operands,
                           CFormulaErrors* errors, const ExprTextSource* texts) {
  std::string out;
  PostfixConversion conversion(out, false);
  CExprScanner scanner{std::string(text), texts};
  for (std::string token; !(token = scanner.NextFormulaToken()).empty();) {
    const char c = token[0];
    if (IsUpper(c) || c == '\'') {
      const std::size_t tilde = token.find('~');
      const int number = operands.ItemNumber(std::string_view(token).substr(0, tilde));
      if (number < 0) {
        ReportFormulaMessageOnce(text, "Error: Item [" + token + "] not found", errors);
        break;
      }
      out += '_';
      out += std::to_string(number);
      if (tilde != std::string::npos) out += token.substr(tilde);
      out += ' ';
    } else if (c == '"') {
      for (const std::string& escape : scanner.BadEscapes()) {
        ReportFormulaMessageOnce(text, "Error: Incomplete escape [" + escape + "] ", errors);
      }
      if (!scanner.TextClosed()) ReportFormulaMessageOnce(text, "Error: Missing closing quote ", errors);
      out += TextOperand(std::move(token), scanner);
      out += ' ';
    } else if (IsDigit(c) || c == '.') {
      out += token;
      out += ' ';
    } else if (c == ':' || c == '#') {
      // A formula has no targets: what follows is left out, and said so.
      ReportFormulaMessageOnce(text, "Error: Unexpected Token [" + token + "] ", errors);
      break;
    } else if (const char code = OperatorCode(token); code == ')') {
      if (!conversion.CloseParenthesis()) ReportFormulaMessage("Error: Missing parenthesis ", errors);
    } else if (code != 0) {
      conversion.Operator(code);
    } else {
      ReportFormulaMessage("Error: Unexpected Token [" + token + "] ", errors);
    }
  }
  if (!conversion.Finish()) ReportFormulaMessage("Missing parenthesis", errors);
  return out;
}

std::string CompileFormRule(std::string_view text, const FormRuleOperandResolver& fields) {
  std::string out;
  PostfixConversion conversion(out, true);
  CExprScanner scanner{std::string(text)};
  const auto fieldOperand = [&](const std::string& name) {
    const int number = FormFieldNumber(name, fields);
    if (number < 0) ShowExprMessageOnce(text, "Unknown Field " + name);
    return std::to_string(number);
  };
  std::string token;
  while (!(token = scanner.NextToken()).empty()) {
    const char c = token[0];
    if (c == ':' || c == '#') break;
    if (IsUpper(c) || c == '_') {
      out += '_' + fieldOperand(token) + ' ';
    } else if (c == '"') {
      if (!scanner.TextClosed()) ShowExprMessageOnce(text, "Missing closing quote");
      out += TextOperand(std::move(token), scanner);
      out += ' ';
    } else if (IsDigit(c)) {
      out += token;
      out += ' ';
    } else if (const char code = OperatorCode(token); code == ')') {
      conversion.CloseParenthesis();  // an unmatched ')' changes nothing
    } else if (code != 0) {
      conversion.Operator(code);
    } else {
      ShowExprMessage("Unexpected Token " + token);
    }
  }
  if (!conversion.Finish()) ShowExprMessage("Missing parenthesis");
  while (!token.empty() && (token[0] == ':' || token[0] == '#')) {
    out += token[0] + fieldOperand(scanner.NextToken()) + ' ';
    token = scanner.NextToken();
  }
  // Nothing may follow the targets: what does is left out, and said so.
  if (!token.empty()) ShowExprMessageOnce(text, "Unexpected Token " + token);
  return out;
}

bool IsSimpleExpression(std::string_view text) {
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && std::string_view("<>+-/*&|").find(c) != std::string_view::npos) return false;
  }
  return true;
}
