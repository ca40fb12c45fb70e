#pragma once
// CTblSet: the context in which formulas are compiled and evaluated. A list
// of records (not owned), optionally the display form of the window that
// owns them, and a chain of further sets holding earlier copies of the same
// tables. Every reachable field item has a number:
//   0 .. F-1            the form's display fields (F: their count, 0 without a form)
//   F .. below 1000000  field j of the k-th table: F + the field counts before it + j
//   1000000 and above   s * 1000000 + c * 10000 + j: field j of the table of
//                       catalog id c in further set s (s >= 1)
// The set also holds the calculation script lines (CalcScripts.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/expr/Expression.h"
#include "common/records/FldItem.h"
#include "common/expr/FormulaErrors.h"
#include "platform/win/Message.h"

namespace platform::dao {
class Database;
}
namespace platform::win {
class Window;
}
class CTblData;
class CAsciiFile;

// What a table set needs of a display form: its fields in order, each with
// the item it shows, and the controls they read and show.
class ITblSetForm {
 public:
  virtual ~ITblSetForm() = default;
  virtual int FieldCount() const = 0;
  virtual CFldItem* FieldItem(int index) const = 0;
  // The first display field of the name, or -1.
  virtual int FieldNumber(std::string_view name) const = 0;
  // The field reads its edit control into its item.
  virtual void ReadControl(int index) = 0;
  // Whether the field's control changed its value when it was last read.
  virtual bool IsChanged(int index) const = 0;
  // The field shows its item's current value.
  virtual void ShowCurrent(int index) = 0;
  virtual void SetFocus(int index) = 0;
};

// The result of a formula: a temporary item the result owns, or a field item
// of a table or form (a formula that is a single reference).
class CFormulaResult {
 public:
  CFormulaResult() = default;
  explicit CFormulaResult(CFldItem* field) : m_item(field) {}
  explicit CFormulaResult(std::unique_ptr<CFldItem> temp) : m_item(temp.get()), m_owned(std::move(temp)) {}
  CFldItem* get() const { return m_item; }
  CFldItem* operator->() const { return m_item; }
  CFldItem& operator*() const { return *m_item; }
  explicit operator bool() const { return m_item != nullptr; }
  bool IsTemporary() const { return m_owned != nullptr; }

 private:
  CFldItem* m_item = nullptr;
  std::unique_ptr<CFldItem> m_owned;
};

class CTblSet : public FormulaOperandResolver {
 public:
  static constexpr int kFurtherBase = 1000000;

  // `pOwner`: the window over which the set's messages are shown (null: the
  // main window); kept by handle, so a destroyed window reads as none.
  CTblSet(platform::dao::Database* pDatabase, std::string_view name, ITblSetForm* pForm = nullptr,
          platform::win::Window* pOwner = nullptr);
  ~CTblSet() override;
  CTblSet(const CTblSet&) = delete;
  CTblSet& operator=(const CTblSet&) = delete;

  const std::string& GetName() const { return m_strName; }
  platform::dao::Database* GetDatabase() const { return m_pDatabase; }
  ITblSetForm* GetForm() const { return m_pForm; }
  platform::win::Window* GetOwner() const;
  // Language texts for "\id\" references in formula texts (default: the
  // station's language texts).
  void SetTextSource(const ExprTextSource* texts) { m_pTexts = texts; }

  void AddTable(CTblData* table, bool primary = false);
  CTblData* GetTable(std::string_view name) const;
  CTblData* GetPrimary() const { return m_pPrimary; }
  const std::vector<CTblData*>& Tables() const { return m_tables; }
  // Appends a further set; they are numbered 1, 2, ... in this order.
  CTblSet* AppendSet(std::unique_ptr<CTblSet> set);
  CTblSet* FurtherSet(int number) const;

  int ItemNumber(std::string_view name) const override;
  CFldItem* GetItem(int number) const;

  std::string ParseFormula(std::string_view text, CFormulaErrors* errors = nullptr) const;
  CFormulaResult EvalFormula(std::string_view postfix, bool readControls, CFormulaErrors* errors = nullptr);
  // Compiles and evaluates a condition; no result (an empty text) is false.
  bool EvalCondText(std::string_view text);

  // Reads the record of `key` into the set's table `tableName` (TRL2 and
  // TRL3 read table TRL); flags 2 says so when there is none (message 722
  // with help line 723 over the owner window). 1 when found; otherwise the
  // table is left as it was before the lookup, also when a row was read and
  // refused (an ID that differs only in case).
  int LookupRecord(std::string_view tableName, std::string_view key, unsigned flags);

  // ---- output conditions and prompts (OutputCond.cpp)
  // Slots 0-6: the conditions of the seven tickets; slot 7 the condition of
  // the transaction's output. An empty text clears the slot.
  void SetOutputCond(int slot, std::string_view text);
  // A slot's condition: an empty one is true for slot 2 (the ticket) and
  // false for every other slot; one that gives no value is false.
  bool TestCond(int slot);
  bool HasOutputCond(int slot) const;
  // Prompt slots 0 and 1: a text formula and whether the operator may
  // answer it.
  void SetPrompt(int slot, std::string_view text, bool ask);
  // With the ask flag: message 752 with the text (Yes/No, No preselected),
  // the answer; without: message 744, and No.
  int AskPrompt(int slot, platform::win::Window* pOwner);
  // Parses and evaluates; a String value's text goes to `out`, any other
  // leaves it as it was.
  void EvalText(std::string_view text, std::string& out);
  // The set's record of that table name, or null.
  CTblData* FindTable(std::string_view name) const { return GetTable(name); }

  // ---- summed sets (OutputCond.cpp): a ticket listing several transactions
  // Chains a new set holding copies (the stored values) of this set's data
  // tables and TRAN1, and adds the copy's totals fields (GROSSWT, TAREWT,
  // NETWT, NETCH, TAX, DLV, LDCHG, FEE, TRNCHG) into `totals`: new value =
  // current value + the copy's, marked changed. Formulas reach the n-th copy
  // as 'n TABLE.FIELD. The chained set.
  CTblSet* AddSumSet(CTblData& totals);
  static constexpr const char* kSumFields[] = {"GROSSWT", "TAREWT", "NETWT", "NETCH", "TAX",
                                               "DLV",     "LDCHG",  "FEE",   "TRNCHG"};
  // Deletes the chained sets with their records.
  void FreeSumSets();
  int FurtherSetCount() const { return static_cast<int>(m_further.size()); }
  // target = target + value, by the target's type: a Weight converted into
  // the target's unit; Double, LongInt and Byte summed (new values).
  static void AddValueInto(CFldItem& target, const CFldItem& value);

  // ---- ASCII output (AsciiOutput.cpp)
  // How an output went.
  enum class AsciiResult { Written, Nothing, CannotOpen, NoDevice };
  // Where "DEVn" destinations go: true when device n exists (and got the text).
  using AsciiDeviceSink = std::function<bool(int device, const std::string& text)>;
  // Replaces the layout with the rows of the format table (with a table id
  // of 0 or more, only the rows of that TBL). False when it could not be
  // read (the message is shown; the layout is left empty).
  bool LoadAsc(std::string_view table, int tableId = -1);
  void AddAscField(std::int32_t id, std::uint8_t ln, std::uint8_t dp, std::uint8_t flg, std::uint8_t sty,
                   std::string_view cond, std::string_view exp);
  // The records whose flags share a bit with `selection` (both 0: those
  // with flags 0), each line ended by CR LF; the number written.
  int OutputAsciiToString(std::string& out, unsigned selection);
  // Record 0, and every further record whose condition is true, as lines
  // appended to the file in one write.
  bool OutputAsciiToFile(CAsciiFile& file);
  // To the destination: "DEVn" through the device sink, else a file
  // appended to (a relative path lies in `dataFolder`).
  AsciiResult OutputAscii(const std::string& dataFolder = {});
  void SetAsciiDestination(std::string dest) { m_strAscDest = std::move(dest); }
  const std::string& GetAsciiDestination() const { return m_strAscDest; }
  void SetAsciiDeviceSink(AsciiDeviceSink sink) { m_ascDevices = std::move(sink); }
  bool HasAsciiRecord() const { return !m_ascRecords[0].fields.empty(); }
  struct AscField {
    std::uint8_t ln = 0, dp = 0, flg = 0, sty = 0;
    bool hasCond = false;
    std::string cond, exp;
  };
  struct AscRecord {
    bool hasCond = false;
    std::string cond;
    std::uint8_t flg = 0;
    std::vector<AscField> fields;
  };
  const AscRecord& GetAscRecord(int n) const { return m_ascRecords[n]; }
  const std::string& GetAscFilter() const { return m_strAscFilter; }
  std::uint8_t GetAscFilterFlags() const { return m_byAscFilterFlg; }
  const std::string& GetAscSort() const { return m_strAscSort; }

  // Calculation scripts.
  void LoadCalc(std::string_view name);
  void AddCalc(std::string_view line);
  int RunCalc(std::string_view name, bool readControls = true);
  void OnFieldChange(int controlId, unsigned flags);
  // The compiled script lines, joined as stored: head, statements by commas.
  std::vector<std::string> CalcLines() const;

  struct CalcLine {
    std::string head;                     // up to and including the first '?'; empty: never runs
    std::vector<std::string> statements;  // compiled; an empty one ends the run
  };
  void RunStatements(const std::vector<std::string>& statements, bool readControls);
  void RunAssignment(std::string_view statement, bool readControls);
  void RunLookup(std::string_view statement);

 private:
  // A postfix text read into tokens once.
  struct PostfixToken {
    enum Kind { None, Item, Text, Number, Operator } kind = None;
    int number = 0;
    int modifier = -1;  // "~m"; -1 without
    double value = 0.0;
    std::string text;
    char op = 0;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  static constexpr std::size_t kProgramLimit = 1000;
  std::shared_ptr<const std::vector<PostfixToken>> Program(std::string_view postfix);

  int FormFieldCount() const;
  // Has the form's field of the item's name read its control.
  void ReadControlOf(const CFldItem& item);
  CFormulaResult Modified(CFldItem& item, int modifier) const;
  CFormulaResult BlankOfFurther(int number) const;
  // Loads the first row of `source` whose `keys` match (an exact match wins
  // over one that differs in case) into `table`: 1 read, 0 none, -1 failed.
  int LoadMatching(CTblData& table, std::string_view source,
                   const std::vector<std::pair<std::string, std::string>>& keys) const;
  std::string PrimaryText(std::string_view field) const;
  bool LoadMaterial(const std::string& material);

  platform::dao::Database* m_pDatabase;
  std::string m_strName;
  ITblSetForm* m_pForm;
  platform::win::Handle m_owner;
  const ExprTextSource* m_pTexts = nullptr;
  std::vector<CTblData*> m_tables;
  CTblData* m_pPrimary = nullptr;
  std::vector<std::unique_ptr<CTblSet>> m_further;
  // Records this set owns (those of a summed copy); listed in m_tables too.
  std::vector<std::unique_ptr<CTblData>> m_ownedTables;
  std::vector<CalcLine> m_calc;
  std::string m_outputCond[8];
  bool AscTrue(bool hasCond, const std::string& cond);
  std::string AscLine(const AscRecord& record);
  std::string m_strAscFilter, m_strAscSort, m_strAscDest;
  std::uint8_t m_byAscFilterFlg = 0;
  AscRecord m_ascRecords[10];
  AsciiDeviceSink m_ascDevices;
  struct Prompt {
    std::string formula;
    bool ask = false;
  } m_prompt[2];
  std::unordered_map<std::string, std::shared_ptr<const std::vector<PostfixToken>>, TextHash, std::equal_to<>> m_programs;
};
