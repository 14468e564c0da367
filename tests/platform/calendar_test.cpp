/*
 * Holds the calendar arithmetic against outside knowledge: the seconds against the C library's
 * timegm, month lengths and existing dates against tables written by hand. Two leap year rules
 * live side by side here. daysInMonth gives February 2100 29 days, while isCalendarDate refuses
 * 2100-02-29, so neither can stand in for the other.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace kav {
namespace {

TEST(WallSeconds, CountsAsTheSystemClockDoesAndCarriesFieldsBeyondTheirRange) {
  const WallClockTime times[] = {
      {1970, 1, 1, 0, 0, 0},    {1995, 1, 3, 16, 0, 0}, {2000, 2, 29, 23, 59, 59},
      {2100, 3, 1, 0, 0, 0},    {1900, 3, 1, 12, 0, 0}, {1969, 12, 31, 23, 59, 59},
      {2026, 10, 25, 2, 30, 0}, {2025, 13, 1, 0, 0, 0}, {2026, 6, 31, 24, 0, 0},
      {-5, 1, 1, 0, 0, 0},
  };
  // timegm reads the fields as UTC and carries what overflows: month 13 of 2025 is January 2026,
  // and 2026-06-31 24:00 is 2 July 00:00. For the last second of 1969 its -1 is the true count,
  // not an error.
  for (const WallClockTime& t : times) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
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

TEST(CalendarDate, OnlyDaysTheDayCountGivesBackExist) {
  struct Row {
    std::int64_t year;
    int month;
    int day;
    bool exists;
  };
  // Years count through zero and below by the Gregorian rule: 0 and -4 are leap years, -100 is
  // not.
  const Row rows[] = {
      {2026, 2, 28, true}, {2026, 2, 29, false}, {2026, 2, 30, false},  {2026, 2, 31, false},
      {2028, 2, 29, true}, {2000, 2, 29, true},  {2100, 2, 29, false},  {1900, 2, 29, false},
      {2, 2, 29, false},   {0, 2, 29, true},     {-4, 2, 29, true},     {-100, 2, 29, false},
      {2026, 4, 30, true}, {2026, 4, 31, false}, {2026, 12, 31, true},  {2026, 1, 0, false},
      {2026, 0, 1, false}, {2026, 13, 1, false}, {32767, 12, 31, true}, {-32768, 1, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-" +
                 std::to_string(row.day));
    EXPECT_EQ(isCalendarDate(row.year, row.month, row.day), row.exists);
    // An existing date must also survive the way to a day number and back.
    if (!row.exists) continue;
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(daysFromCivil(row.year, row.month, row.day), year, month, day);
    EXPECT_EQ(year, row.year);
    EXPECT_EQ(month, row.month);
    EXPECT_EQ(day, row.day);
  }
}

}  // namespace
}  // namespace kav
