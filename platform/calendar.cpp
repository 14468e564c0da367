/*
 * Converts between civil dates and day counts from 1 January 1970, in 400-year eras whose years
 * start in March, so that the leap day comes last. wallSeconds builds on the day count without
 * checking ranges; isCalendarDate is the separate check.
 */
#include "platform/calendar.h"

namespace kav {

// Division truncates, so one is taken off for a remainder with differing signs: -1 by 12 gives -1,
// not 0.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Month 14 of 2023 becomes February 2024, month 0 December of the year before.
  year += floorDivide(month - 1, 12);
  month = month - 1 - 12 * floorDivide(month - 1, 12) + 1;
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floorDivide(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1 January 1970: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = floorDivide(days, 146097);
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days; without the last term, day 146096 would fall in year 400 instead of
  // 399.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

bool isCalendarDate(std::int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The month check above keeps the index within 0..11.
  const int length = month == 2 && leap ? 29 : monthLengths[static_cast<std::size_t>(month - 1)];
  return day <= length;
}

std::int64_t wallSeconds(const WallClockTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * 86400 + std::int64_t{t.hour} * 3600 +
         std::int64_t{t.minute} * 60 + t.second;
}

WallClockTime wallClockOf(const ClockSnapshot& s) {
  return {s.year, s.month, s.day, s.hour, s.minute, s.second};
}

}  // namespace kav
