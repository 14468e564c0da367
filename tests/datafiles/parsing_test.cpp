/*
 * Checks how text becomes a 32-bit integer or a real with 40 stored bits. Both parsers return a
 * value together with an error position: 0 means the whole text was accepted, otherwise it is the
 * 1-based place of the fault and the value is 0. The integer table compares positions in each
 * case, while the real table only tells success from failure and leaves positions, limits and
 * precision to the tests after it.
 */
#include "datafiles/parsing.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

struct IntegerCase {
  const char* text;
  std::int32_t value;
  int errorPosition;
};

// Text that ends too soon fails one past its end: three blanks give 4 and "$" gives 2. An overflow
// is reported at the digit that no longer fits, so the eleven digits of "99999999999" fail at 10.
// Hex digits may fill all 32 bits, hence "$FFFFFFFF" is -1, while decimal ends at 2147483647.
TEST(ParseInteger, Table) {
  const IntegerCase cases[] = {
      {"42", 42, 0},
      {" 42", 42, 0},
      {"+7", 7, 0},
      {"-15", -15, 0},
      {"007", 7, 0},
      {"$1F", 31, 0},
      {"$A", 10, 0},
      {"-$10", -16, 0},
      {"$ff", 255, 0},
      {"$FFFFFFFF", -1, 0},
      {"$7FFFFFFF", 2147483647, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483647", -2147483647, 0},
      {"", 0, 1},
      {"   ", 0, 4},
      {"+", 0, 2},
      {"-", 0, 2},
      {"$", 0, 2},
      {"+$", 0, 3},
      {"12a", 0, 3},
      {"12 ", 0, 3},
      {"1.5", 0, 2},
      {"2147483648", 0, 10},
      {"99999999999", 0, 10},
      {"$100000000", 0, 10},
      {"\t5", 0, 1},
      {"a", 0, 1},
      {"1 2", 0, 2},
      {"$G", 0, 2},
      {"--5", 0, 2},
      {"+ 5", 0, 2},
  };
  for (const auto& c : cases) {
    const IntegerParse result = parseInteger(c.text);
    EXPECT_EQ(result.value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(result.errorPosition, c.errorPosition) << '"' << c.text << '"';
  }
}

struct RealCase {
  const char* text;
  double value;
  bool ok;
};

// "1.7E38" lies just under the limit of 2^127, about 1.7014E38, and "2E38" lies above it. The
// exponent may be hexadecimal too: "1E$A" is 1E10.
TEST(ParseReal, Table) {
  const RealCase cases[] = {
      {"1.5", 1.5, true},     {"-2", -2.0, true},
      {".5", 0.5, true},      {"5.", 5.0, true},
      {"1E3", 1000.0, true},  {"1e-2", 0.01, true},
      {"+1.5", 1.5, true},    {"  2.25", 2.25, true},
      {".", 0.0, true},       {"-0", 0.0, true},
      {"2.5E+1", 25.0, true}, {"1E$A", 1e10, true},
      {"1,5", 0.0, false},    {"", 0.0, false},
      {"  ", 0.0, false},     {"+", 0.0, false},
      {"E3", 0.0, false},     {"1.5 ", 0.0, false},
      {"1E", 0.0, false},     {"1E+", 0.0, false},
      {"1E64", 0.0, false},   {"1E-64", 0.0, false},
      {"1E39", 0.0, false},   {"2E38", 0.0, false},
      {"1.5.2", 0.0, false},  {"abc", 0.0, false},
      {"1Ex", 0.0, false},    {"1.7E38", 1.7e38, true},
      {"1E-38", 1e-38, true}, {"1E-39", 0.0, true} /* too small to hold: zero */,
  };
  for (const auto& c : cases) {
    const RealParse result = parseReal(c.text);
    EXPECT_EQ(result.errorPosition == 0, c.ok) << '"' << c.text << '"';
    // The tolerance is relative, so a case that expects 0.0, as the refused ones do, must match
    // exactly.
    EXPECT_NEAR(result.value, c.value, std::abs(c.value) * 1e-11) << '"' << c.text << '"';
  }
}

TEST(ParseReal, ErrorPositions) {
  EXPECT_EQ(parseReal("").errorPosition, 1);
  EXPECT_EQ(parseReal("1,5").errorPosition, 2);
  EXPECT_EQ(parseReal("1.5 ").errorPosition, 4);
  EXPECT_EQ(parseReal("-").errorPosition, 2);
  EXPECT_EQ(parseReal("x").errorPosition, 1);
}

TEST(ParseReal, ScaleOfTheDigitsIsLimited) {
  // The power of ten applied to the digits must stay within -74..38.
  EXPECT_EQ(
      parseReal("0.00000000000000000000000000000000000000000000000000000000000000000000000001")
          .errorPosition,
      0);  // 74 places
  EXPECT_NE(
      parseReal("0.000000000000000000000000000000000000000000000000000000000000000000000000001")
          .errorPosition,
      0);  // 75 places
  EXPECT_EQ(parseReal("1E38").errorPosition, 0);
}

TEST(ParseReal, ExponentIsLimitedWhateverTheDigitsBeforeIt) {
  // 27 places keep the scale (64 - 27 = 37) within its limit; the exponent itself is not.
  const std::string places = "0.000000000000000000000000001";
  // The text before the E has 29 characters, so 31 is the first digit of the exponent, not the end
  // of the text.
  EXPECT_EQ(parseReal(places + "E64").errorPosition, 31);
  const RealParse highest = parseReal(places + "E63");
  EXPECT_EQ(highest.errorPosition, 0);
  EXPECT_NEAR(highest.value, 1e36, 1e25);
}

TEST(ParseReal, ResultHasFortyBitPrecision) {
  const double value = parseReal("0.1").value;
  EXPECT_NE(value, 0.1);  // 0.1 as a double has more bits than are stored
  EXPECT_NEAR(value, 0.1, 1e-12);
}

}  // namespace
}  // namespace kav
