#pragma once
// The seam through which expression texts reach the language texts: the
// scanner of the expression language reads \id\ references through it, the
// language text table implements it.

#include <string>

// Language texts that a formula text may quote with a \id\ reference.
class ExprTextSource {
 public:
  virtual ~ExprTextSource() = default;
  // The general (type 0) language text of the id, its own escapes resolved.
  virtual std::string LanguageText(long id) const = 0;
};
