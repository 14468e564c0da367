#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The few functions of the maths library the programs need, on the bits of
// a double: linked without libm, kavlor starts as fast as the C library
// alone allows.
namespace kav {

// 2^n for a normal result (-1022 <= n <= 1023), exactly.
constexpr double powerOfTwo(int n) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(n + 1023) << 52U);
}

// The e with 2^(e-1) <= |x| < 2^e for a normal, finite x, as frexp gives
// it; 0 for zero and for numbers too small to be normal.
constexpr int binaryExponent(double x) {
  const auto biased = static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52U) & 0x7FFU);
  return biased == 0 ? 0 : biased - 1022;
}

// Halves away from zero, as std::round.
inline double roundHalfAwayFromZero(double x) {
  constexpr double allWhole = 4503599627370496.0;  // 2^52: no fraction left
  if (!(std::fabs(x) < allWhole)) {
    return x;
  }
  const double whole = std::trunc(x);
  const double rest = x - whole;  // exact below 2^52
  if (rest >= 0.5) return whole + 1.0;
  if (rest <= -0.5) return whole - 1.0;
  return whole;
}

}  // namespace kav
