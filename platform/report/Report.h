#pragma once
// The report engine: a report definition (an .RPT text file, see README.md)
// opened against a station database, its parameters, formulas, selection and
// groups changed by the caller, then run once: the rows are read, selected,
// grouped and laid out into a page model, which is drawn through a device
// context (a viewer's window, a printer's page job).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/print/PageJob.h"
#include "platform/report/Formula.h"
#include "platform/report/PageModel.h"

namespace platform::report {

// Value types of parameter fields, with the codes the engine reports.
enum class ParamType { Number = 7, Bool = 9, Date = 10, String = 12 };

struct ParameterField {
  std::string name;  // "{?NAME}"
  ParamType type = ParamType::String;
  Value defaultValue;  // what the report was saved with (Null: none)
  bool hasCurrentValue = false;
  Value currentValue;
};

struct FormulaField {
  std::string name;  // "{@NAME}"
  std::string text;
};

// A group: its header area's condition field ("{TRANRPT.ACTID}", "{@X}").
struct GroupArea {
  int level = 1;
  std::string conditionField;
  enum class Interval { Each, Hour, Day, Month } interval = Interval::Each;
};

struct ReportTable {
  std::string name;
  std::string location;     // database file; empty: the report's own
  std::string subLocation;  // table inside it (its own name by default)
  std::string keyField;     // lookup tables: the key their rows are found by
  std::string linkFormula;  // lookup tables: the main row's value matched to the key
};

// Functions a caller adds to the formula language (numbers unscaled).
using UserFunction = std::function<Value(const std::vector<Value>& args)>;

class Report {
 public:
  ~Report();
  // Opens and checks a definition file; nullptr with `error` set when it
  // cannot be read or has a fault (the line is named).
  static std::unique_ptr<Report> open(const std::string& path, std::string& error);
  static std::unique_ptr<Report> fromText(const std::string& text, const std::string& folder, std::string& error);

  const std::string& path() const { return path_; }
  std::string title;
  // Two options of the report that callers set: rows are read afresh at
  // every run (they always are), and the report's own saved printer is used
  // (off once a printer is selected).
  bool refreshOnOutput = true;
  bool useOwnPrinter = true;

  std::vector<ReportTable>& tables() { return tables_; }
  void setPassword(const std::string& password) { password_ = password; }
  // Whether the table's database opens and holds the table.
  bool testConnectivity(const ReportTable& table, std::string& error);
  // The table's fields as "{TABLE.FIELD}" names, read from its database.
  std::vector<std::string> tableFields(const ReportTable& table);

  const std::string& selectionFormula() const { return selection_; }
  // False, with the reason, when the formula does not parse.
  bool setSelectionFormula(const std::string& text, std::string* error = nullptr);

  std::vector<ParameterField>& parameters() { return params_; }
  std::vector<FormulaField>& formulas() { return formulas_; }
  // False, with the reason, when the new text does not parse; the text is
  // kept either way (the run then fails on it).
  bool setFormulaText(const std::string& name, const std::string& text, std::string* error = nullptr);
  std::vector<GroupArea>& groups() { return groups_; }

  void addFunction(const std::string& name, UserFunction fn);

  // The printer the report prints to; empty: the default printer.
  void selectPrinter(const std::string& driver, const std::string& name, const std::string& port);
  const std::string& printerName() const { return printer_; }
  print::PageSetup pageSetup() const;

  // Reads the rows once and lays out the pages. False with `error` set when
  // the database, a formula or the selection fails.
  bool run(std::string& error);
  const PageModel& pages() const { return model_; }
  // The SQL filter the last run handed to the database, and the part of the
  // selection it evaluated per row ("" when none): for the caller's checks.
  const std::string& pushedFilter() const { return pushed_; }
  bool evaluatedPerRow() const { return perRow_; }
  struct Timing { double query = 0, layout = 0; };
  const Timing& timing() const { return timing_; }

  // Prints the laid-out pages to the selected printer (or `printer`).
  print::PrintStatus print(const std::string& printer = {});
  // Writes the laid-out pages to a PDF file.
  print::PrintStatus exportPdf(const std::string& path);
  // Draws the pages on a page job's document.
  print::PrintStatus printTo(print::PageJob& job, const std::string& docName);

 private:
  Report();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct Impl;

  std::string path_, folder_, database_ = "QETDATA.MDB", password_;
  std::vector<ReportTable> tables_;
  std::string selection_;
  std::vector<ParameterField> params_;
  std::vector<FormulaField> formulas_;
  std::vector<GroupArea> groups_;
  std::map<std::string, UserFunction> functions_;
  std::string printer_;
  PageModel model_;
  std::string pushed_;
  bool perRow_ = false;
  Timing timing_;
};

}  // namespace platform::report
