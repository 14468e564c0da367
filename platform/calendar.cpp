/*
 * Turns dates and times of day into seconds counted from 1 January 1970, with no time zone
 * applied.
 */
#include "platform/calendar.h"

namespace kav {

namespace {

// Rounds down where C++ division rounds toward zero: -1 by 12 gives -1, not 0.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1 January 1970 in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year += floorDivide(month - 1, 12);
  month = month - 1 - 12 * floorDivide(month - 1, 12) + 1;
  // The year is counted from March, so a leap day falls at its end and the month formula needs no
  // leap-year case.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floorDivide(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::int64_t wallSeconds(const WallClockTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second;
}

WallClockTime wallClockOf(const ClockSnapshot& s) {
  return {s.year, s.month, s.day, s.hour, s.minute, s.second};
}

}  // namespace kav
