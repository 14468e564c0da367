#include "logger/elapsed_time.h"

#include <limits>

#include "logger/calendar.h"
#include "logger/clock_dialog.h"

namespace kav::logger {

namespace {

constexpr int largestField = std::numeric_limits<std::int16_t>::max();

bool recordOnClockDate(const Logger& logger) {
  const HoursRecord& r = logger.record;
  const ClockSnapshot& c = logger.snapshot;
  return r.year == c.year && r.month == c.month && r.day == c.day;
}

// The length of the record's month; a hand-edited month has none.
int storedMonthLength(Logger& logger) {
  const int month = logger.record.month;
  if (month < 1 || month > 12) {
    stopOutOfRange(logger, outOfRangeStep::monthOutOfRange);
  }
  return daysInMonth(month, logger.record.year);
}

// From 1 January a whole year of single steps lands on the next 1 January,
// so it is taken at once: a century of history costs a hundred steps.
bool atStartOfOtherYear(const Logger& logger) {
  const HoursRecord& r = logger.record;
  return r.day == 1 && r.month == 1 && r.year != logger.snapshot.year;
}

WallClockTime storedTime(const HoursRecord& r) { return {r.year, r.month, r.day, r.hour, r.minute, r.second}; }

WallClockTime clockTime(const ClockSnapshot& c) { return {c.year, c.month, c.day, c.hour, c.minute, c.second}; }

// The calendar counts every day as 24 hours; a change of the local offset
// from UTC between the two moments (summer time) makes the real difference.
// Of a wall-clock time that occurs twice or never, the stored event counts
// as the earliest instant it can stand for and the clock as the latest, so
// a period across the change is never shorter than it ran, and never
// negative unless the clock really is before the stored event.
double offsetChangeHours(Logger& logger, const WallClockTime& stored) {
  Clock& clock = logger.session.platform.clock;
  const std::int32_t change = clock.utcOffsetAt(stored, Occurrence::earliest) -
                              clock.utcOffsetAt(clockTime(logger.snapshot), Occurrence::latest);
  return static_cast<double>(change) / 3600.0;
}

void skipYear(Logger& logger) {
  logger.dayCount += isLeapYear(logger.record.year) ? 366 : 365;
  nextYear(logger);
}

}  // namespace

double hoursOfDay(int hour, int minute, int second) {
  const double secondsPart = static_cast<double>(second) / 3600.0;
  const double minutesPart = static_cast<double>(minute) / 60.0;
  return (static_cast<double>(hour) + minutesPart) + secondsPart;
}

bool clockDateBeforeRecord(const Logger& logger) {
  const HoursRecord& r = logger.record;
  const ClockSnapshot& c = logger.snapshot;
  if (c.year != r.year) return c.year < r.year;
  if (c.month != r.month) return c.month < r.month;
  return c.day < r.day;
}

double elapsedHours(Logger& logger) {
  const HoursRecord& r = logger.record;
  const double storedHours = hoursOfDay(r.hour, r.minute, r.second);
  const WallClockTime stored = storedTime(r);
  while (clockDateBeforeRecord(logger)) {
    confirmClock(logger);
  }
  const ClockSnapshot& c = logger.snapshot;
  const double nowHours = hoursOfDay(c.hour, c.minute, c.second);
  logger.dayCount = 0;
  while (!recordOnClockDate(logger)) {
    if (atStartOfOtherYear(logger)) {
      skipYear(logger);
    } else {
      nextDay(logger);
    }
  }
  // 64 bits: exact over any interval of 16-bit years.
  const std::int64_t wholeHours = logger.dayCount * 24;
  const double calendarHours = static_cast<double>(wholeHours) + (nowHours - storedHours);
  const double change = offsetChangeHours(logger, stored);
  return change == 0.0 ? calendarHours : calendarHours + change;
}

void nextDay(Logger& logger) {
  HoursRecord& r = logger.record;
  if (r.day == largestField) {
    stopOutOfRange(logger, outOfRangeStep::dateOverflow);
  }
  ++logger.dayCount;
  ++r.day;
  if (storedMonthLength(logger) < r.day) {
    nextMonth(logger);
  }
}

void nextMonth(Logger& logger) {
  HoursRecord& r = logger.record;
  r.day = 1;
  ++r.month;  // only after the length of month 1..12 was looked up
  if (r.month > 12) {
    nextYear(logger);
  }
}

void nextYear(Logger& logger) {
  HoursRecord& r = logger.record;
  if (r.year == largestField) {
    stopOutOfRange(logger, outOfRangeStep::dateOverflow);
  }
  r.month = 1;
  ++r.year;
}

}  // namespace kav::logger
