/*
 * Checks that the operator stack and the value stack give entries back last in, first out, and
 * that both may be popped when empty. The operator stack then gives 1, the value stack 0.0 or an
 * empty text. TopKind is 0 for an empty stack, 1 for a text and 2 for a number.
 */
#include "common/expr/OpStack.h"
#include "common/expr/ValStack.h"

#include <gtest/gtest.h>

TEST(OpStackTest, LastInFirstOutAndOneWhenEmpty) {
  COpStack ops;
  EXPECT_EQ(ops.Pop(), 1);
  EXPECT_EQ(ops.Top(), 1);
  ops.Push('+');
  ops.Push('(');
  EXPECT_EQ(ops.Top(), '(');
  EXPECT_EQ(ops.Pop(), '(');
  EXPECT_EQ(ops.Pop(), '+');
  EXPECT_EQ(ops.Pop(), 1);
  EXPECT_EQ(ops.Top(), 1);
}

TEST(ValStackTest, KindsOrderAndEmptyPops) {
  CValStack values;
  EXPECT_EQ(values.TopKind(), 0);
  EXPECT_EQ(values.PopNumber(), 0.0);
  EXPECT_EQ(values.PopText(), "");

  values.PushText("AB");
  values.PushNumber(2.5);
  EXPECT_EQ(values.TopKind(), 2);
  EXPECT_EQ(values.PopNumber(), 2.5);
  EXPECT_EQ(values.TopKind(), 1);
  EXPECT_EQ(values.PopText(), "AB");
  EXPECT_EQ(values.TopKind(), 0);

  // A value popped as the other kind is used up and gives the empty value.
  values.PushNumber(7);
  values.PushText("X");
  // The text "X" is on top, so this pop uses it up; the next one does the same to the 7.
  EXPECT_EQ(values.PopNumber(), 0.0);
  EXPECT_EQ(values.PopText(), "");
  EXPECT_EQ(values.TopKind(), 0);

  values.PushNumber(1);
  values.PushText("Y");
  values.Clear();
  EXPECT_EQ(values.TopKind(), 0);
  EXPECT_EQ(values.PopText(), "");
}
