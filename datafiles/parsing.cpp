/*
 * Turns typed text into a 32-bit integer or a real already rounded to the six-byte format, or into
 * the position where reading stopped. Both parsers skip leading spaces and move one index through
 * the text; whatever is left over at the end is an error, a trailing space included. The
 * sign-and-digits reader serves whole integers and the exponent of a real. A real's digits are
 * gathered without the point, scaled by a power of ten and passed through the record's rounding.
 */
#include "datafiles/parsing.h"

#include <cstdlib>
#include <string>

#include "datafiles/record.h"

namespace kav {

namespace {

// Checked before the sign is applied, so decimal -2147483648 fails at its last digit, position 11;
// only -$80000000 gives that value.
constexpr std::uint32_t maxDecimal = 2147483647U;

// A typed exponent lies within -63..63; the power of ten finally applied to
// the digits (the exponent less the fraction digits) within -74..38.
constexpr int lowestExponent = -63;
constexpr int highestExponent = 63;
constexpr int lowestScale = -74;
constexpr int highestScale = 38;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int position(std::size_t index) { return static_cast<int>(index) + 1; }

// Sign, then "$" and hex digits or decimal digits, from `i` on. Leaves `i`
// at the first character not used; fails with a position.
struct SignedDigits {
  std::int32_t value = 0;
  int errorPosition = 0;
};

// Finding no digit is not an error here: the value is 0 and `i` stays put, so callers must look at
// `i` themselves. For "x", parseInteger then reports position 1.
SignedDigits readSignedDigits(std::string_view text, std::size_t& i) {
  const std::size_t n = text.size();
  const int tooEarly = position(n);
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    if (++i == n) return {0, tooEarly};
  }
  std::uint32_t value = 0;
  if (i < n && text[i] == '$') {
    if (++i == n) return {0, tooEarly};
    for (int digit = 0; i < n && (digit = hexDigit(text[i])) >= 0; ++i) {
      // One more digit would push the top one out of 32 bits. Leading zeros cost nothing;
      // $100000000 fails at its ninth digit, position 10.
      if (value > 0x0FFFFFFFU) return {0, position(i)};
      value = value * 16U + static_cast<std::uint32_t>(digit);
    }
  } else {
    for (; i < n && isDigit(text[i]); ++i) {
      const std::uint64_t next =
          std::uint64_t{value} * 10U + static_cast<std::uint64_t>(text[i] - '0');
      if (next > maxDecimal) return {0, position(i)};
      value = static_cast<std::uint32_t>(next);
    }
  }
  // Two's complement wrap, so $FFFFFFFF is -1 and -$80000000 is the minimum.
  const std::uint32_t bits = negative ? 0U - value : value;
  return {static_cast<std::int32_t>(bits), 0};
}

std::size_t skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

}  // namespace

IntegerParse parseInteger(std::string_view text) {
  std::size_t i = skipBlanks(text);
  if (i == text.size()) return {0, position(text.size())};
  const SignedDigits digits = readSignedDigits(text, i);
  if (digits.errorPosition != 0) return {0, digits.errorPosition};
  if (i < text.size()) return {0, position(i)};
  return {digits.value, 0};
}

RealParse parseReal(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = skipBlanks(text);
  if (i == n) return {0.0, position(n)};

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    if (++i == n) return {0.0, position(n)};
  }

  std::string digits;
  const std::size_t numberStart = i;
  for (; i < n && isDigit(text[i]); ++i) digits.push_back(text[i]);
  bool point = false;
  int fractionDigits = 0;
  if (i < n && text[i] == '.') {
    point = true;
    for (++i; i < n && isDigit(text[i]); ++i, ++fractionDigits) digits.push_back(text[i]);
  }
  // A lone "." passes and reads as zero.
  if (digits.empty() && !point) return {0.0, position(i)};

  int exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    const std::size_t exponentStart = ++i;
    if (i == n) return {0.0, position(n)};
    const SignedDigits value = readSignedDigits(text, i);
    if (value.errorPosition != 0) return {0.0, value.errorPosition};
    if (i == exponentStart) return {0.0, position(i)};
    if (value.value < lowestExponent || value.value > highestExponent)
      return {0.0, position(exponentStart)};
    exponent = value.value;
  }
  if (i < n) return {0.0, position(i)};

  // "12.5E3" gives digits 125 and scale 3 - 1 = 2, thus 12500. "1E39" has an allowed exponent but
  // fails on its scale.
  const int scale = exponent - fractionDigits;
  if (scale < lowestScale || scale > highestScale) return {0.0, position(numberStart)};

  double magnitude = 0.0;
  if (!digits.empty()) {
    // Without a point in the string, the locale's decimal sign cannot affect strtod.
    const std::string normalized = digits + "e" + std::to_string(scale);
    magnitude = std::strtod(normalized.c_str(), nullptr);
  }
  const auto stored = roundToSixByteReal(magnitude);
  if (!stored) return {0.0, position(numberStart)};
  const double value = *stored;
  // Keeps "-0" from becoming a negative zero.
  return {negative && value != 0.0 ? -value : value, 0};
}

}  // namespace kav
