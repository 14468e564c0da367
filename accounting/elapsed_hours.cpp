#include "accounting/elapsed_hours.h"

#include <limits>

#include "platform/calendar.h"
#include "runtime/error_locations.h"

namespace kav::accounting {

namespace {

constexpr int largestField = std::numeric_limits<std::int16_t>::max();

bool recordOnClockDate(const Account& account) {
  const HoursRecord& r = account.record;
  const ClockSnapshot& c = account.end;
  return r.year == c.year && r.month == c.month && r.day == c.day;
}

// The length of the record's month; a hand-edited month has none.
int storedMonthLength(Account& account) {
  const int month = account.record.month;
  if (month < 1 || month > 12) {
    stopWithRangeError(account.session, outOfRangeStep::monthOutOfRange);
  }
  return daysInMonth(month, account.record.year);
}

// From 1 January a whole year of single steps lands on the next 1 January,
// so it is taken at once: a century of history costs a hundred steps.
bool atStartOfOtherYear(const Account& account) {
  const HoursRecord& r = account.record;
  return r.day == 1 && r.month == 1 && r.year != account.end.year;
}

// (h + m/60) + s/3600, in that order.
double hoursOfDay(int hour, int minute, int second) {
  const double secondsPart = static_cast<double>(second) / 3600.0;
  const double minutesPart = static_cast<double>(minute) / 60.0;
  return (static_cast<double>(hour) + minutesPart) + secondsPart;
}

void nextYear(Account& account) {
  HoursRecord& r = account.record;
  if (r.year == largestField) {
    stopWithRangeError(account.session, outOfRangeStep::dateOverflow);
  }
  r.month = 1;
  ++r.year;
}

void nextMonth(Account& account) {
  HoursRecord& r = account.record;
  r.day = 1;
  ++r.month;  // only after the length of month 1..12 was looked up
  if (r.month > 12) {
    nextYear(account);
  }
}

void nextDay(Account& account) {
  HoursRecord& r = account.record;
  if (r.day == largestField) {
    stopWithRangeError(account.session, outOfRangeStep::dateOverflow);
  }
  ++account.dayCount;
  ++r.day;
  if (storedMonthLength(account) < r.day) {
    nextMonth(account);
  }
}

WallClockTime storedTime(const HoursRecord& r) {
  return {r.year, r.month, r.day, r.hour, r.minute, r.second};
}

// The end's own offset where the account knows it, for its wall-clock time;
// the zone rules of the session's clock for any other.
std::int32_t utcOffsetAt(const Account& account, const WallClockTime& time, Occurrence which) {
  if (account.endUtcOffset && time == wallClockOf(account.end)) return *account.endUtcOffset;
  return account.session.platform.clock.utcOffsetAt(time, which);
}

// The calendar counts every day as 24 hours; a change of the local offset
// from UTC between the two moments (summer time) makes the real difference.
// Of a wall-clock time that occurs twice or never, the stored event counts
// as the earliest instant it can stand for and the clock as the latest, so
// a period across the change is never shorter than it ran, and never
// negative unless the clock really is before the stored event.
double offsetChangeHours(Account& account, const WallClockTime& stored) {
  const std::int32_t start =
      account.startUtcOffset.value_or(utcOffsetAt(account, stored, Occurrence::earliest));
  const std::int32_t change =
      start - utcOffsetAt(account, wallClockOf(account.end), Occurrence::latest);
  return static_cast<double>(change) / 3600.0;
}

void skipYear(Account& account) {
  account.dayCount += isLeapYear(account.record.year) ? 366 : 365;
  nextYear(account);
}

// Where the clocks went back across midnight, the clock's date can lie
// before the stored one although the clock stands after the stored event.
// Judged on the corrected instants: when the offset change makes up for the
// days the clock's date is behind, the record takes the clock's date and
// dayCount counts those days back; true then.
bool clockAfterStoredEventAcrossChange(Account& account, double storedHours,
                                       const WallClockTime& stored) {
  const ClockSnapshot& c = account.end;
  if (c.month < 1 || c.month > 12) return false;
  const double change = offsetChangeHours(account, stored);
  const double timesOfDay = hoursOfDay(c.hour, c.minute, c.second) - storedHours;
  HoursRecord& r = account.record;
  WallClockTime date{c.year, c.month, c.day};
  // Formed as elapsedHours forms its result, so the two cannot disagree.
  const auto calendarHours = [&](std::int64_t days) {
    return static_cast<double>(-days * 24) + timesOfDay;
  };
  for (std::int64_t days = 1; calendarHours(days) + change >= 0.0; ++days) {
    if (++date.day > daysInMonth(date.month, date.year)) {
      date.day = 1;
      if (++date.month > 12) {
        date.month = 1;
        ++date.year;
      }
    }
    if (r.year == date.year && r.month == date.month && r.day == date.day) {
      // Reached without the change: a hand-edited time, asked about as ever.
      if (calendarHours(days) >= 0.0) return false;
      account.dayCount = -days;
      r.year = static_cast<std::int16_t>(c.year);
      r.month = static_cast<std::int16_t>(c.month);
      r.day = static_cast<std::int16_t>(c.day);
      return true;
    }
  }
  return false;
}

}  // namespace

bool clockDateBeforeRecord(const Account& account) {
  const HoursRecord& r = account.record;
  const ClockSnapshot& c = account.end;
  if (c.year != r.year) return c.year < r.year;
  if (c.month != r.month) return c.month < r.month;
  return c.day < r.day;
}

std::optional<double> elapsedHours(Account& account) {
  const HoursRecord& r = account.record;
  const double storedHours = hoursOfDay(r.hour, r.minute, r.second);
  const WallClockTime stored = storedTime(r);
  account.dayCount = 0;
  if (clockDateBeforeRecord(account) &&
      !clockAfterStoredEventAcrossChange(account, storedHours, stored)) {
    return std::nullopt;
  }
  const ClockSnapshot& c = account.end;
  const double nowHours = hoursOfDay(c.hour, c.minute, c.second);
  while (!recordOnClockDate(account)) {
    if (atStartOfOtherYear(account)) {
      skipYear(account);
    } else {
      nextDay(account);
    }
  }
  // 64 bits: exact over any interval of 16-bit years.
  const std::int64_t wholeHours = account.dayCount * 24;
  const double calendarHours = static_cast<double>(wholeHours) + (nowHours - storedHours);
  const double change = offsetChangeHours(account, stored);
  return change == 0.0 ? calendarHours : calendarHours + change;
}

}  // namespace kav::accounting
