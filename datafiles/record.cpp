/*
 * Converts an hours record to and from its fixed 20-byte image, and a double to and from the
 * six-byte real inside it. The record functions copy the real as raw bytes and never go through
 * double, so decoding and encoding again gives the same 20 bytes, even for odd contents. Nothing
 * here checks that a status, time or date makes sense. Arithmetic on the total has to go through
 * the real conversions, where encoding can fail and decoding cannot.
 */
#include "datafiles/record.h"

#include <cmath>

#include "platform/float_bits.h"

namespace kav {

namespace {

constexpr int exponentBias = 129;
// Bit 39 has two roles: the leading one in a mantissa, the sign in the stored field.
constexpr std::uint64_t implicitOne = std::uint64_t{1} << 39;
constexpr std::uint64_t fractionMask = implicitOne - 1;

// Where each field of the record starts; the integers take two bytes each.
namespace fieldOffset {
constexpr std::size_t statusLength = 0;
constexpr std::size_t statusCharacter = 1;
constexpr std::size_t hour = 2;
constexpr std::size_t minute = 4;
constexpr std::size_t second = 6;
constexpr std::size_t day = 8;
constexpr std::size_t month = 10;
constexpr std::size_t year = 12;
constexpr std::size_t totalHours = 14;
}  // namespace fieldOffset
// Ties the offsets to the record size: 14 + 6 = 20.
static_assert(fieldOffset::totalHours + sizeof(SixByteReal) == recordSize);

// Low byte first whatever the host's byte order: 1994 (0x07CA) is stored as CA 07.
void putInt16(RecordBytes& bytes, std::size_t offset, std::int16_t value) {
  const auto raw = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<std::uint8_t>(raw & 0xFFU);
  bytes[offset + 1] = static_cast<std::uint8_t>(raw >> 8U);
}

std::int16_t getInt16(std::span<const std::uint8_t, recordSize> bytes, std::size_t offset) {
  const auto raw = static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8U));
  return static_cast<std::int16_t>(raw);
}

}  // namespace

double decodeSixByteReal(const SixByteReal& real) {
  const auto& b = real.bytes;
  // A zero exponent byte means 0.0 whatever the other five bytes hold, the sign bit included.
  if (b[0] == 0) {
    return 0.0;
  }
  std::uint64_t field = 0;
  // Byte 5 is the most significant, so it goes in first.
  for (std::size_t i = 5; i >= 1; --i) {
    field = (field << 8U) | b[i];
  }
  const bool negative = (field >> 39U) != 0;
  const auto mantissa = static_cast<double>(implicitOne | (field & fractionMask));
  // For bytes 84 00 00 00 00 20 the mantissa is 1.25 * 2^39 and the power 132 - 129 - 39 = -36,
  // which gives 10.
  const double magnitude = mantissa * powerOfTwo(b[0] - exponentBias - 39);
  return negative ? -magnitude : magnitude;
}

// Traced for -10: the fraction is 0.625 and the binary exponent 4, so the exponent byte is 4 + 129
// - 1 = 132. The mantissa A000000000 loses its leading one and gets the sign in the same bit,
// giving 84 00 00 00 00 A0.
std::optional<SixByteReal> encodeSixByteReal(double value) {
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  SixByteReal real;
  if (value == 0.0) {
    return real;
  }
  const double absolute = std::fabs(value);
  // Judged before rounding: just below 2^-128 would round up to it.
  if (absolute < powerOfTwo(1 - exponentBias)) {
    return real;
  }
  const int valueExponent = binaryExponent(absolute);
  int exponent = valueExponent + exponentBias - 1;
  if (exponent > 255) {
    return std::nullopt;  // rounding only makes it larger
  }
  const double fraction = absolute * powerOfTwo(-valueExponent);  // in [0.5, 1)
  // 40 significant bits, halves away from zero.
  auto mantissa = static_cast<std::uint64_t>(roundHalfAwayFromZero(fraction * powerOfTwo(40)));
  // Rounding up can carry into a 41st bit. Halving loses nothing, as the low bit is then zero: 1 -
  // 2^-42 becomes mantissa 2^39 with exponent 129, which is exactly 1.
  if (mantissa == (implicitOne << 1U)) {
    mantissa >>= 1U;
    ++exponent;
  }
  // The carry may have moved 255 to 256, which would be cut to 0 in its byte and read back as
  // zero.
  if (exponent > 255) {
    return std::nullopt;
  }
  std::uint64_t field = mantissa & fractionMask;
  if (std::signbit(value)) {
    field |= implicitOne;
  }
  real.bytes[0] = static_cast<std::uint8_t>(exponent);
  for (std::size_t i = 1; i <= 5; ++i) {
    real.bytes[i] = static_cast<std::uint8_t>(field & 0xFFU);
    field >>= 8U;
  }
  return real;
}

// A second pass changes nothing, since 40 significant bits fit a double exactly. Tiny negative
// values come back as plain 0.0.
std::optional<double> roundToSixByteReal(double value) {
  const auto real = encodeSixByteReal(value);
  if (!real) {
    return std::nullopt;
  }
  return decodeSixByteReal(*real);
}

// With length 0 the character is a leftover and matches nothing.
bool statusIs(const HoursRecord& record, std::uint8_t character) {
  return record.statusLength == 1 && record.statusCharacter == character;
}

void setStatus(HoursRecord& record, std::uint8_t character) {
  record.statusLength = 1;
  record.statusCharacter = character;
}

// Leaves totalHours alone; a caller that changes the total sets it separately.
void stampRecord(HoursRecord& record, std::uint8_t status, const ClockSnapshot& clock) {
  setStatus(record, status);
  record.hour = static_cast<std::int16_t>(clock.hour);
  record.minute = static_cast<std::int16_t>(clock.minute);
  record.second = static_cast<std::int16_t>(clock.second);
  record.day = static_cast<std::int16_t>(clock.day);
  record.month = static_cast<std::int16_t>(clock.month);
  record.year = static_cast<std::int16_t>(clock.year);
}

RecordBytes encodeRecord(const HoursRecord& record) {
  RecordBytes bytes{};
  bytes[fieldOffset::statusLength] = record.statusLength;
  bytes[fieldOffset::statusCharacter] = record.statusCharacter;
  putInt16(bytes, fieldOffset::hour, record.hour);
  putInt16(bytes, fieldOffset::minute, record.minute);
  putInt16(bytes, fieldOffset::second, record.second);
  putInt16(bytes, fieldOffset::day, record.day);
  putInt16(bytes, fieldOffset::month, record.month);
  putInt16(bytes, fieldOffset::year, record.year);
  for (std::size_t i = 0; i < record.totalHours.bytes.size(); ++i) {
    bytes[fieldOffset::totalHours + i] = record.totalHours.bytes[i];
  }
  return bytes;
}

// The span's fixed extent makes the length a matter of its type, so a shorter buffer must be dealt
// with before the call.
HoursRecord decodeRecord(std::span<const std::uint8_t, recordSize> bytes) {
  HoursRecord record;
  record.statusLength = bytes[fieldOffset::statusLength];
  record.statusCharacter = bytes[fieldOffset::statusCharacter];
  record.hour = getInt16(bytes, fieldOffset::hour);
  record.minute = getInt16(bytes, fieldOffset::minute);
  record.second = getInt16(bytes, fieldOffset::second);
  record.day = getInt16(bytes, fieldOffset::day);
  record.month = getInt16(bytes, fieldOffset::month);
  record.year = getInt16(bytes, fieldOffset::year);
  for (std::size_t i = 0; i < record.totalHours.bytes.size(); ++i) {
    record.totalHours.bytes[i] = bytes[fieldOffset::totalHours + i];
  }
  return record;
}

}  // namespace kav
