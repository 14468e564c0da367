#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/clock.h"

namespace kav {

// Six-byte real: exponent byte with bias 129 (0 means zero), then a 40-bit
// little-endian field: sign in the top bit, 39 bits of fraction below an
// implicit leading one.
struct SixByteReal {
  std::array<std::uint8_t, 6> bytes{};
  friend constexpr bool operator==(const SixByteReal&, const SixByteReal&) = default;
};

double decodeSixByteReal(const SixByteReal& real);
// Rounds to 40 significant bits, halves away from zero; magnitudes below
// 2^-128 become zero. Empty for NaN, infinity and magnitudes from 2^127 on.
std::optional<SixByteReal> encodeSixByteReal(double value);
// The value as it reads back after being stored.
std::optional<double> roundToSixByteReal(double value);

inline constexpr std::size_t recordSize = 20;
using RecordBytes = std::array<std::uint8_t, recordSize>;

struct HoursRecord {
  std::uint8_t statusLength = 0;  // 0 or 1 in sound records
  std::uint8_t statusCharacter = 0;
  std::int16_t hour = 0;
  std::int16_t minute = 0;
  std::int16_t second = 0;
  std::int16_t day = 0;
  std::int16_t month = 0;
  std::int16_t year = 0;
  SixByteReal totalHours;
  friend constexpr bool operator==(const HoursRecord&, const HoursRecord&) = default;
};

inline constexpr std::uint8_t statusRunning = 'a';
inline constexpr std::uint8_t statusSwitchedOff = 'l';

// Exact, case-sensitive: length 1 and the given character.
bool statusIs(const HoursRecord& record, std::uint8_t character);
void setStatus(HoursRecord& record, std::uint8_t character);

// Status, time and date of an event at the clock's moment.
void stampRecord(HoursRecord& record, std::uint8_t status, const ClockSnapshot& clock);

RecordBytes encodeRecord(const HoursRecord& record);
HoursRecord decodeRecord(std::span<const std::uint8_t, recordSize> bytes);

}  // namespace kav
