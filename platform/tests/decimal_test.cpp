// Decimal text in a fixed buffer: signs, the extremes of 32 bits, and zero padding.
#include "platform/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecimalCase {
  int32_t Value;
  int MinDigits;
  const char* Text;
};

const DecimalCase DecimalCases[] = {
    {0, 1, "0"},
    {9, 1, "9"},
    {10, 1, "10"},
    {47, 1, "47"},
    {-1, 1, "-1"},
    {-305, 1, "-305"},
    {INT32_MAX, 1, "2147483647"},
    {INT32_MIN, 1, "-2147483648"},
    {0, 3, "000"},  // padded as the runtime error report writes its code
    {5, 3, "005"},
    {101, 3, "101"},
    {1234, 3, "1234"},
    {-5, 3, "-005"},
    {7, 0, "7"},            // at least one digit whatever is asked
    {7, 12, "0000000007"},  // ten digits at most: the buffer's size
    {INT32_MIN, 10, "-2147483648"},
};

TEST(FormatDecimal, Cases) {
  for (const DecimalCase& c : DecimalCases) {
    const DecimalDigits digits = FormatDecimal(c.Value, c.MinDigits);
    EXPECT_EQ(std::string(digits.Chars, digits.Length), c.Text)
        << c.Value << " in at least " << c.MinDigits;
  }
}

TEST(FormatDecimal, AppendsToAShortStringAndIsCutAtItsCapacity) {
  ShortString<8> text = ShortFrom<8>("\x1b[");
  ShortAppendDecimal(text, 25);
  ShortAppend(text, ';');
  ShortAppendDecimal(text, -1234);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Chars), text.Length), "\x1b[25;-12");
}

static_assert(FormatDecimal(-42).Length == 3 && FormatDecimal(-42).Chars[0] == '-');

}  // namespace
