#pragma once
#include <string>
#include <vector>

// Values of the form-rule evaluator: numbers and texts, last in first out.
// Popping an empty stack gives 0.0 or the empty text. Popping a value as the
// other kind (a text as a number, a number as a text) also gives 0.0 or the
// empty text: the evaluator picks the kind from the top value and the values
// below it are taken as they come.
class CValStack {
 public:
  enum Kind { kNone = 0, kText = 1, kNumber = 2 };

  void PushNumber(double value);
  void PushText(std::string text);
  int TopKind() const;
  double PopNumber();
  std::string PopText();
  void Clear() { m_values.clear(); }

 private:
  struct Value {
    Kind kind;
    double number;
    std::string text;
  };
  std::vector<Value> m_values;
};
