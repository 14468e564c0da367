#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace kav {

// Days of months 1..12 at index 0..11; the leap day comes from isLeapYear.
inline constexpr std::array<std::uint8_t, 12> monthLengths{31, 28, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};

// Every fourth year, centuries included: exact for the years the clock dialog accepts.
constexpr bool isLeapYear(int year) { return year % 4 == 0; }

// The days of a calendar month; `month` in 1..12.
constexpr int daysInMonth(int month, int year) {
  if (month == 2 && isLeapYear(year)) return 29;
  return monthLengths[static_cast<std::size_t>(month - 1)];
}

// Rounds towards minus infinity, for counts before 1970; `b` > 0.
std::int64_t floorDivide(std::int64_t a, std::int64_t b);

// Days from 1 January 1970 in the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

// Whether the day exists in the proleptic Gregorian calendar that the
// system clock and the day count go by: 29 February 2000, not 2100.
bool isCalendarDate(std::int64_t year, int month, int day);

// The wall-clock time read as if it were UTC, in seconds since 1970, by the
// proleptic Gregorian calendar as the system clock counts; fields beyond
// their range count on.
std::int64_t wallSeconds(const WallClockTime& time);
WallClockTime wallClockOf(const ClockSnapshot& snapshot);

}  // namespace kav
