/*
 * Compares wallSeconds with the C library's timegm and pins the month lengths, including a simpler
 * leap-year rule.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kav {
namespace {

TEST(WallSeconds, CountsAsTheSystemClockDoesAndCarriesFieldsBeyondTheirRange) {
  // Month 13 of 2025 must count as January 2026, and 31 June 2026 at 24:00 as 2 July at 0:00.
  const WallClockTime times[] = {
      {1970, 1, 1, 0, 0, 0},    {1995, 1, 3, 16, 0, 0}, {2000, 2, 29, 23, 59, 59},
      {2100, 3, 1, 0, 0, 0},    {1900, 3, 1, 12, 0, 0}, {1969, 12, 31, 23, 59, 59},
      {2026, 10, 25, 2, 30, 0}, {2025, 13, 1, 0, 0, 0}, {2026, 6, 31, 24, 0, 0},
      {-5, 1, 1, 0, 0, 0},
  };
  for (const WallClockTime& t : times) {
    std::tm fields{};
    // tm counts years from 1900 and months from 0.
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    // timegm reads the fields as UTC, so the machine's time zone cannot change the result.
    EXPECT_EQ(wallSeconds(t), static_cast<std::int64_t>(timegm(&fields)))
        << t.year << "-" << t.month << "-" << t.day << " " << t.hour;
  }
}

TEST(DaysInMonth, CountsEveryFourthYearALeapYear) {
  EXPECT_EQ(daysInMonth(2, 1996), 29);
  EXPECT_EQ(daysInMonth(2, 1995), 28);
  EXPECT_EQ(daysInMonth(2, 2000), 29);
  EXPECT_EQ(daysInMonth(2, 2100), 29);  // the record's rule, not the Gregorian one
  EXPECT_EQ(daysInMonth(4, 1995), 30);
  EXPECT_EQ(daysInMonth(12, 1995), 31);
}

}  // namespace
}  // namespace kav
