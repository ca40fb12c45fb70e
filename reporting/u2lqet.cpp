// u2lqet: the station's user function library of the report engine. The
// engine asks for the definitions, calls the functions with a parameter
// block (numbers scaled by 100) and tells of report jobs starting and ending.
#include <cmath>
#include <cstdint>

#include "reporting/UserFunctions.h"

#define U2LQET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Block = void;
using Function = std::int16_t (*)(Block*);

// A list as the interface hands it over: a 16-bit kind (6) and the list.
struct ListRef {
  std::int16_t kind;
  const void* list;
};

struct Definition {
  const char* text;
  Function function;
  int reserved;
};

qetfn::JobList& jobs() {
  static qetfn::JobList list;
  return list;
}

// Parameter n (from 1) of the block: false when the list ends before it.
bool parameter(const Block* block, int n, double& value) {
  const void* element = qetfn::readAt<const void*>(block, qetfn::kFirstParamAt);
  for (int i = 1; element && i < n; ++i) element = qetfn::readAt<const void*>(element, qetfn::kNextAt);
  if (!element) return false;
  value = qetfn::readAt<double>(element, qetfn::kValueAt);
  return true;
}

}  // namespace

U2LQET_EXPORT std::int16_t QETGetBit(Block* block) {
  double number = 0, bit = 0;
  if (!block || !parameter(block, 1, number) || !parameter(block, 2, bit)) return qetfn::kMissingParameter;
  const std::int16_t result = qetfn::GetBit(std::trunc(number * 0.01), std::trunc(bit * 0.01)) ? 1 : 0;
  qetfn::writeAt(block, qetfn::kResultAt, result);
  return 0;
}

U2LQET_EXPORT std::int16_t QETWtConv(Block* block) {
  double wt = 0, from = 0, to = 0, div = 0;
  if (!block || !parameter(block, 1, wt) || !parameter(block, 2, from) || !parameter(block, 3, to) ||
      !parameter(block, 4, div))
    return qetfn::kMissingParameter;
  // The weight keeps its scale; the unit codes are read unscaled.
  qetfn::writeAt(block, qetfn::kResultAt, qetfn::WtConv(wt, std::trunc(from * 0.01), std::trunc(to * 0.01), div));
  return 0;
}

namespace {

const Definition kDefinitions[] = {
    {"Boolean QETGetBit (Number, Number)", &QETGetBit, 0},
    {"Number QETWtConv (Number, Number, Number, Number)", &QETWtConv, 0},
    {nullptr, nullptr, 0},
};
const char* const kTemplates[] = {"QETGetBit (!, )", "QETWtConv (!, , , )", nullptr};
const char* const kExamples[] = {"\tQETGetBit (number, bitnum)", "\tQETWtConv (Wt, From, To, Div)", nullptr};

}  // namespace

U2LQET_EXPORT int UFInitialize() { return 0; }
U2LQET_EXPORT int UFTerminate() { return 0; }
U2LQET_EXPORT std::uint16_t UFGetVersion() { return 0x100; }
U2LQET_EXPORT ListRef UFGetFunctionDefStrings() { return {6, kDefinitions}; }
U2LQET_EXPORT ListRef UFGetFunctionTemplates() { return {6, kTemplates}; }
U2LQET_EXPORT ListRef UFGetFunctionExamples() { return {6, kExamples}; }

U2LQET_EXPORT const char* UFErrorRecovery(Block* block, int) {
  const std::int16_t code = block ? qetfn::readAt<std::int16_t>(block, qetfn::kResultAt) : 0;
  return code == 0 ? "no error" : "unknown error";
}

U2LQET_EXPORT void UFStartJob(std::int32_t job) { jobs().start(job); }
U2LQET_EXPORT void UFEndJob(std::int32_t job) { jobs().end(job); }
