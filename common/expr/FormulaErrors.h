#pragma once
#include <string>
#include <string_view>
#include <vector>

// Collects the messages of a formula compilation or evaluation for a caller
// that shows them itself (the formatter's formula test). Each message is
// appended followed by one blank; with show set it is also shown as usual.
class CFormulaErrors {
 public:
  bool error = false;
  bool show = false;
  std::string text;
};

// Where expression messages are shown: a message box over the main window with
// the application's name as caption and an OK button. The window layer
// installs one; until then messages go to a process-wide list (see below).
class ExprMessageBoxes {
 public:
  virtual ~ExprMessageBoxes() = default;
  virtual void Show(const std::string& text) = 0;
};

// Installs the message boxes (nullptr: back to the process-wide list).
void SetExprMessageBoxes(ExprMessageBoxes* boxes);

// The messages shown while no message boxes are installed, oldest first (the
// latest 1000).
std::vector<std::string> ShownExprMessages();
// Empties that list and forgets which messages were shown once (tests).
void ResetExprMessages();

// Shows a message.
void ShowExprMessage(const std::string& text);
// Shows a message the first time it is reported for the subject (the text
// being compiled) in this process; later reports of it are left out.
void ShowExprMessageOnce(std::string_view subject, const std::string& text);

// Reports a formula message: into the collector when there is one (shown only
// when its show flag is set), else shown.
void ReportFormulaMessage(const std::string& text, CFormulaErrors* errors);
// As ReportFormulaMessage, but without a collector the message is shown only
// the first time for the subject in this process.
void ReportFormulaMessageOnce(std::string_view subject, const std::string& text, CFormulaErrors* errors);
