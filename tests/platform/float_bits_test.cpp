/*
 * Compares the home-made rounding, exponent and power functions with std::round, std::frexp and
 * std::ldexp on values where shortcuts go wrong. 0.49999999999999994 is one: adding 0.5 gives
 * exactly 1.0, yet it must round to 0.
 */
#include "platform/float_bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kav {
namespace {

// What stands in for the maths library must give what it gives.
TEST(FloatBits, AgreeWithTheMathsLibrary) {
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           0.49999999999999994,
                           1.5,
                           2.5,
                           -2.5,
                           7.25,
                           12.96 * 10.0,
                           1e-300,
                           3.0e38,
                           -1234.5,
                           4503599627370495.5,
                           4503599627370497.0,
                           1e300,
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max()};
  for (const double x : values) {
    EXPECT_EQ(roundHalfAwayFromZero(x), std::round(x)) << x;
    // 0.0 equals -0.0, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(roundHalfAwayFromZero(x)), std::signbit(std::round(x))) << x;
    int expected = 0;
    std::frexp(x, &expected);
    EXPECT_EQ(binaryExponent(x), expected) << x;
  }
  // Here the two part: frexp gives -1073 for this subnormal, binaryExponent gives 0.
  EXPECT_EQ(binaryExponent(std::numeric_limits<double>::denorm_min()), 0);
  EXPECT_TRUE(std::isnan(roundHalfAwayFromZero(std::nan(""))));
  // -1022 and 1023 are the ends of the normal range of a double.
  for (const int n : {-1022, -167, -1, 0, 1, 40, 87, 1023}) {
    EXPECT_EQ(powerOfTwo(n), std::ldexp(1.0, n)) << n;
  }
}

}  // namespace
}  // namespace kav
