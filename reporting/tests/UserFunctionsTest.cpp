// u2lqet through its exports: the parameter block (numbers scaled by 100),
// missing parameters, the definition lists and the job list; and the same
// functions, unscaled, in a report's formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/module/Library.h"
#include "reporting/UserFunctions.h"

namespace {

using platform::module::Library;
using Function = std::int16_t(void*);

// A parameter block with its elements, laid out as the engine lays it out.
struct Block {
  // The bytes start zeroed, so a field the constructor does not set reads as zero or as a null
  // pointer.
  std::vector<unsigned char> bytes = std::vector<unsigned char>(qetfn::kBlockSize, 0);
  // The block links to these buffers by bare pointers, so they must live as long as the block is
  // in use.
  std::vector<std::vector<unsigned char>> elements;
  // Takes the values already scaled, so a test that wants bit 2 passes 200, and chains one element
  // per value in the order given.
  explicit Block(std::vector<double> scaled) {
    elements.reserve(scaled.size());
    for (double v : scaled) {
      elements.emplace_back(qetfn::kElementSize, 0);
      qetfn::writeAt(elements.back().data(), qetfn::kValueAt, v);
    }
    // The bound is i + 1 < size() because size() - 1 would wrap round for an empty list. The last
    // element keeps its zeroed link, and that null ends the walk over the parameters.
    for (size_t i = 0; i + 1 < elements.size(); ++i)
      qetfn::writeAt<void*>(elements[i].data(), qetfn::kNextAt, elements[i + 1].data());
    qetfn::writeAt<void*>(bytes.data(), qetfn::kFirstParamAt, elements.empty() ? nullptr : elements[0].data());
    qetfn::writeAt<double>(bytes.data(), qetfn::kResultAt, -1.0);  // a marker the call must leave or replace
  }
  void* data() { return bytes.data(); }
  double number() const { return qetfn::readAt<double>(bytes.data(), qetfn::kResultAt); }
  // A Boolean result fills only the first 16 bits of the field that number() reads as a whole
  // double, so each test must use the reader that fits its function.
  std::int16_t boolean() const { return qetfn::readAt<std::int16_t>(bytes.data(), qetfn::kResultAt); }
};

class U2lqetTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so the library object is made afresh and
  // outlives the function pointers a test takes from it.
  Library lib{"u2lqet.dll", HALVIK_BIN_DIR};
};

TEST_F(U2lqetTest, GetBitThroughTheBlock) {
  auto fn = lib.function<Function>("QETGetBit");
  ASSERT_TRUE(fn) << lib.error();
  struct Case { double value, bit; int set; };
  // Bit numbers wrap at 32 in both directions: 33 reads bit 1 of 2, which is set, 32 reads its bit
  // 0, which is clear, and -32 reads bit 0 of 1. Fractions are cut off, so 6.99 and 1.99 read bit
  // 1 of 6.
  const Case cases[] = {{5, 0, 1}, {5, 1, 0}, {5, 2, 1}, {2, 33, 1}, {2, 32, 0}, {0x80000000u, 31, 1},
                        {6.99, 1.99, 1}, {1, -32, 1}, {-1, 31, 1}};
  for (const Case& c : cases) {
    Block b({c.value * 100, c.bit * 100});
    EXPECT_EQ(fn(b.data()), 0);
    EXPECT_EQ(b.boolean(), c.set) << c.value << " bit " << c.bit;
  }
  // With fewer than two elements the call must return the missing-parameter code before it writes,
  // so the -1.0 marker is still there.
  for (size_t n : {0u, 1u}) {
    Block b(std::vector<double>(n, 100.0));
    EXPECT_EQ(fn(b.data()), qetfn::kMissingParameter) << n;
    EXPECT_EQ(b.number(), -1.0);
  }
}

TEST_F(U2lqetTest, WtConvThroughTheBlock) {
  auto fn = lib.function<Function>("QETWtConv");
  ASSERT_TRUE(fn);
  struct Case { double wt, from, to, div, want; };
  // The weight goes in and comes out in the block's scale, while the codes are multiplied by 100
  // below and unscaled by the function. The division leaves no trace in the results: 100000 lb
  // with a division of 20 is expected as 45359.2, not rounded to a multiple of 20.
  const Case cases[] = {
      {100000, 1, 2, 20, 100000 * 0.453592},  // lb to kg, in the block's scale
      {250, 0, 1, 0, 500000},                 // tn to lb
      {123456, 2, 2, 10, 123456},
      {100, 4, 3, 0, 101.6047},
      {100, 1, 5, 0, 9999.99},  // no unit 5
      {100, -1, 2, 0, 9999.99},
      {100, 1.9, 2.5, 0, 100 * 0.453592},  // codes are whole numbers
  };
  for (const Case& c : cases) {
    Block b({c.wt, c.from * 100, c.to * 100, c.div * 100});
    // An unknown unit still returns 0; it shows only in the result, as 9999.99.
    EXPECT_EQ(fn(b.data()), 0);
    EXPECT_NEAR(b.number(), c.want, 1e-9) << c.wt << " " << c.from << "->" << c.to;
  }
  // Three elements are one too few: the division is required even though the expected weights do
  // not depend on it.
  for (size_t n : {0u, 2u, 3u}) {
    Block b(std::vector<double>(n, 100.0));
    EXPECT_EQ(fn(b.data()), qetfn::kMissingParameter) << n;
    EXPECT_EQ(b.number(), -1.0);
  }
}

TEST_F(U2lqetTest, DefinitionsAndVersion) {
  // These two structs repeat the library's own private ones, so their fields must keep the same
  // order and types for the lists to be read correctly.
  struct ListRef { std::int16_t kind; const void* list; };
  struct Definition { const char* text; Function* function; int reserved; };
  auto defs = lib.function<ListRef()>("UFGetFunctionDefStrings");
  auto templates = lib.function<ListRef()>("UFGetFunctionTemplates");
  auto examples = lib.function<ListRef()>("UFGetFunctionExamples");
  auto version = lib.function<std::uint16_t()>("UFGetVersion");
  auto recovery = lib.function<const char*(void*, int)>("UFErrorRecovery");
  ASSERT_TRUE(defs && templates && examples && version && recovery);
  EXPECT_EQ(version(), 0x100);
  const ListRef d = defs();
  EXPECT_EQ(d.kind, 6);
  const auto* list = static_cast<const Definition*>(d.list);
  EXPECT_STREQ(list[0].text, "Boolean QETGetBit (Number, Number)");
  EXPECT_EQ(reinterpret_cast<void*>(list[0].function), lib.symbol("QETGetBit"));
  EXPECT_STREQ(list[1].text, "Number QETWtConv (Number, Number, Number, Number)");
  // A null text ends the list; the engine gets no count, so the end marker has to be there.
  EXPECT_EQ(list[2].text, nullptr);
  const auto* t = static_cast<const char* const*>(templates().list);
  EXPECT_STREQ(t[0], "QETGetBit (!, )");
  EXPECT_STREQ(t[1], "QETWtConv (!, , , )");
  EXPECT_EQ(t[2], nullptr);
  const auto* e = static_cast<const char* const*>(examples().list);
  EXPECT_STREQ(e[1], "\tQETWtConv (Wt, From, To, Div)");
  Block ok({});
  // UFErrorRecovery takes its code from the first 16 bits of the result field, so a zero is put
  // there in place of the marker.
  qetfn::writeAt<std::int16_t>(ok.data(), qetfn::kResultAt, 0);
  EXPECT_STREQ(recovery(ok.data(), 0), "no error");
  for (const char* name : {"UFInitialize", "UFTerminate", "UFStartJob", "UFEndJob"}) EXPECT_TRUE(lib.symbol(name)) << name;
}

// Starting 7 twice counts once and ending the unknown 42 changes nothing. The ends then cover a
// middle entry, the head and the last one left, and the final start shows that an emptied list can
// be used again.
TEST(JobList, StartsOnceAndEndsOnlyKnownJobs) {
  qetfn::JobList jobs;
  jobs.start(7);
  jobs.start(7);
  jobs.start(9);
  jobs.start(11);
  EXPECT_EQ(jobs.size(), 3);
  jobs.end(42);
  EXPECT_EQ(jobs.size(), 3);
  jobs.end(9);  // from the middle
  EXPECT_FALSE(jobs.has(9));
  jobs.end(11);  // the head
  jobs.end(7);
  EXPECT_EQ(jobs.size(), 0);
  jobs.start(3);
  EXPECT_TRUE(jobs.has(3));
}

}  // namespace
