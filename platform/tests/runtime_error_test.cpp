// The pending runtime error as the other modules raise and clear it.
#include "platform/runtime_error.h"

#include <gtest/gtest.h>

namespace {

TEST(RuntimeErrorTest, KeepsTheFirstErrorUntilCleared) {
  RuntimeErrorClear();
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(RuntimeErrorCode(), 0);
  EXPECT_STREQ(RuntimeErrorPlace(), "");
  RuntimeErrorRaise(5, "creating VBBS.QV");
  RuntimeErrorRaise(101, "writing VBBS.QV");
  EXPECT_TRUE(RuntimeErrorPending());
  EXPECT_EQ(RuntimeErrorCode(), 5);
  EXPECT_STREQ(RuntimeErrorPlace(), "creating VBBS.QV");
  RuntimeErrorClear();
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(RuntimeErrorCode(), 0);
  EXPECT_STREQ(RuntimeErrorPlace(), "");
}

}  // namespace
