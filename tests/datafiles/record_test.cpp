/*
 * Checks the bytes of the stored hours record and of the six-byte real inside it. The real is
 * tested first: known encodings, a round trip over random bytes, rounding, and the limits of its
 * range. The record tests then build on that encoding to fix the position of each field and the
 * exact match of the status. A change that breaks these expectations also changes how existing
 * stored bytes are read or written.
 */
#include "datafiles/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kav {
namespace {

SixByteReal bytes(std::array<std::uint8_t, 6> b) { return SixByteReal{b}; }

struct EncodingCase {
  double value;
  std::array<std::uint8_t, 6> bytes;
};

// The first byte is the exponent plus 129, and the top bit of the last byte is the sign. The other
// 39 bits, lowest byte first, are the fraction after an implied leading 1. So 10.0 = 1.25 * 2^3
// gives 0x84 and, for the fraction 0.25, 0x20 in the last byte.
TEST(SixByteReal, EncodesAndDecodesTheReferenceValues) {
  const EncodingCase cases[] = {
      {0.0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},  {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {1.5, {0x81, 0x00, 0x00, 0x00, 0x00, 0x40}},  {-2.0, {0x82, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {10.0, {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}}, {3600.0, {0x8C, 0x00, 0x00, 0x00, 0x00, 0x61}},
      {0.1, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto encoded = encodeSixByteReal(c.value);
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(encoded->bytes, c.bytes);
    // 0.1 is not exact in 40 bits; it decodes to the nearest 40-bit value.
    EXPECT_NEAR(decodeSixByteReal(bytes(c.bytes)), c.value, std::fabs(c.value) * 1e-12);
  }
}

TEST(SixByteReal, ZeroExponentMeansZeroWhateverTheOtherBytes) {
  EXPECT_EQ(decodeSixByteReal(bytes({0x00, 0x12, 0x34, 0x56, 0x78, 0xFF})), 0.0);
}

// A double has 53 bits of precision, so it holds each 40-bit value exactly and the round trip must
// lose nothing. The fixed seed makes a failure repeatable.
TEST(SixByteReal, EveryDecodedValueEncodesToTheSameBytes) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 100000; ++i) {
    std::array<std::uint8_t, 6> b{};
    const auto word = random();
    for (std::size_t k = 0; k < 6; ++k) b[k] = static_cast<std::uint8_t>(word >> (8 * k));
    // An exponent byte of 0 decodes to 0.0 whatever follows, and that encodes to six zero bytes,
    // so such patterns cannot come back unchanged.
    if (b[0] == 0) b[0] = 1;
    const double value = decodeSixByteReal(bytes(b));
    const auto encoded = encodeSixByteReal(value);
    ASSERT_TRUE(encoded.has_value()) << value;
    ASSERT_EQ(encoded->bytes, b) << value;
  }
}

TEST(SixByteReal, RoundsToFortyBitsWithHalvesAwayFromZero) {
  const double one = 1.0;
  const double ulp = std::ldexp(1.0, -39);  // one unit in the last stored place at 1.0
  EXPECT_EQ(*roundToSixByteReal(one + ulp / 2), one + ulp);  // half goes up
  EXPECT_EQ(*roundToSixByteReal(-(one + ulp / 2)),
            -(one + ulp));                                       // and away from zero when negative
  // This is 3/8 of a unit above 1.0.
  EXPECT_EQ(*roundToSixByteReal(one + ulp / 2 - ulp / 8), one);  // below half goes down
  // Rounding up past the top of the mantissa moves to the next exponent.
  const auto carried = encodeSixByteReal(2.0 - ulp / 4);
  ASSERT_TRUE(carried);
  // 2.0 - ulp/4 is nearer to 2.0 than to the last 40-bit value below it, so the fraction becomes 0
  // and the exponent byte goes from 0x81 to 0x82.
  EXPECT_EQ(carried->bytes, (std::array<std::uint8_t, 6>{0x82, 0, 0, 0, 0, 0}));
}

TEST(SixByteReal, RangeLimits) {
  // Smallest and largest magnitudes that can be held.
  const double smallest = std::ldexp(1.0, -128);
  // Exponent byte 1 is the lowest that does not mean zero: 1 - 129 = -128.
  EXPECT_EQ(encodeSixByteReal(smallest)->bytes, (std::array<std::uint8_t, 6>{0x01, 0, 0, 0, 0, 0}));
  const double largest = std::ldexp(2.0 - std::ldexp(1.0, -39), 126);
  // The last byte is 0x7F, not 0xFF, because its top bit is the sign.
  EXPECT_EQ(encodeSixByteReal(largest)->bytes,
            (std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(decodeSixByteReal(*encodeSixByteReal(-largest)), -largest);
  // Below the smallest: zero, also where rounding to 40 bits would reach it.
  for (const double below : {std::ldexp(1.0, -129), std::ldexp(1.5, -129),
                             std::nextafter(smallest, 0.0), -std::nextafter(smallest, 0.0),
                             std::ldexp(1.0, -129) * (2.0 - std::ldexp(1.0, -41)), -1e-300}) {
    // Negative values give plain zero bytes too, without a sign bit.
    EXPECT_EQ(encodeSixByteReal(below)->bytes, (std::array<std::uint8_t, 6>{})) << below;
  }
  // Too large, or no number: refused, never wrapped.
  EXPECT_FALSE(encodeSixByteReal(std::ldexp(1.0, 127)).has_value());
  // This is below 2^127 but rounds up to it, which would need an exponent byte past 0xFF, so the
  // range has to hold after rounding as well.
  EXPECT_FALSE(encodeSixByteReal(std::ldexp(2.0 - std::ldexp(1.0, -41), 126)).has_value());
  EXPECT_FALSE(encodeSixByteReal(-1e300).has_value());
  EXPECT_FALSE(encodeSixByteReal(INFINITY).has_value());
  EXPECT_FALSE(encodeSixByteReal(NAN).has_value());
}

// The 20 bytes are the status length and character, six 16-bit fields from hour to year at offsets
// 2 to 12, and the real at 14. The year 1995 is 0x07CB, stored as CB 07.
TEST(HoursRecord, LayoutIsLittleEndianWithoutPadding) {
  HoursRecord record;
  setStatus(record, 'a');
  record.hour = 8;
  record.minute = 5;
  record.second = 9;
  record.day = 3;
  record.month = 1;
  record.year = 1995;
  record.totalHours = *encodeSixByteReal(1234.5);
  const RecordBytes expected = {0x01, 'a', 8,    0,    5,    0,    9,    0,    3,    0,
                                1,    0,   0xCB, 0x07, 0x8B, 0x00, 0x00, 0x00, 0x50, 0x1A};
  EXPECT_EQ(encodeRecord(record), expected);
  EXPECT_EQ(decodeRecord(expected), record);

  RecordBytes negative{};
  negative[2] = 0xFF;
  negative[3] = 0xFF;
  negative[12] = 0x00;
  negative[13] = 0x80;
  // The 16-bit fields are signed, and decoding passes on values that no clock or calendar has
  // instead of refusing them.
  EXPECT_EQ(decodeRecord(negative).hour, -1);
  EXPECT_EQ(decodeRecord(negative).year, -32768);
}

// Both the length byte and the character must match, so an 'a' with length 0 or 2 is not the
// running status, and neither is a capital 'A'.
TEST(HoursRecord, StatusComparisonIsExact) {
  struct Case {
    std::uint8_t length, character;
    bool running, off;
  };
  const Case cases[] = {{1, 'a', true, false},  {1, 'l', false, true},  {0, 'a', false, false},
                        {1, 'A', false, false}, {2, 'a', false, false}, {1, 'L', false, false}};
  for (const auto& c : cases) {
    HoursRecord record;
    record.statusLength = c.length;
    record.statusCharacter = c.character;
    EXPECT_EQ(statusIs(record, statusRunning), c.running) << int{c.length} << c.character;
    EXPECT_EQ(statusIs(record, statusSwitchedOff), c.off) << int{c.length} << c.character;
  }
}

}  // namespace
}  // namespace kav
