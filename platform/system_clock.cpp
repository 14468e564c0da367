#include "platform/system_clock.h"

#include <array>
#include <ctime>

#include "platform/calendar.h"

namespace kav {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

struct LocalInstant {
  std::tm calendar{};
  long nanoseconds = 0;
};

LocalInstant readLocalInstant() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalInstant instant;
  localtime_r(&now.tv_sec, &instant.calendar);
  instant.nanoseconds = now.tv_nsec;
  return instant;
}

std::int32_t offsetAtInstant(std::int64_t instant) {
  const auto seconds = static_cast<std::time_t>(instant);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return 0;
  }
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

WallClockTime wallClockOf(const std::tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
          t.tm_hour,        t.tm_min,     t.tm_sec > 59 ? 59 : t.tm_sec};
}

// Best effort: without the right to set the clock nothing happens. The
// entered time is now, so of two instants it is the later.
void setLocal(const std::tm& calendar, long nanoseconds) {
  const WallClockTime wall = wallClockOf(calendar);
  const std::int64_t instant = wallSeconds(wall) - zoneUtcOffset(wall, Occurrence::latest);
  const timespec target{static_cast<std::time_t>(instant), nanoseconds};
  static_cast<void>(clock_settime(CLOCK_REALTIME, &target));
}

}  // namespace

// The offsets in force a day before, at and a day after the wall-clock time
// read as UTC cover every change of the rules near it; each offset that
// maps back onto the wall-clock time gives one instant it stands for. None
// does in a gap, where the offsets on either side of it decide.
std::int32_t zoneUtcOffset(const WallClockTime& time, Occurrence which) {
  const std::int64_t wall = wallSeconds(time);
  const std::array<std::int32_t, 3> nearby{offsetAtInstant(wall - secondsPerDay),
                                           offsetAtInstant(wall),
                                           offsetAtInstant(wall + secondsPerDay)};
  // The earliest instant has the largest offset.
  const auto better = [which](std::int32_t a, std::int32_t b) {
    return which == Occurrence::earliest ? a > b : a < b;
  };
  bool found = false;
  std::int32_t chosen = 0;
  for (const std::int32_t offset : nearby) {
    if (offsetAtInstant(wall - offset) == offset && (!found || better(offset, chosen))) {
      chosen = offset;
      found = true;
    }
  }
  if (!found) {
    chosen = nearby[0];
    for (const std::int32_t offset : nearby) {
      if (better(offset, chosen)) chosen = offset;
    }
  }
  return chosen;
}

ClockSnapshot SystemClock::read() {
  const LocalInstant instant = readLocalInstant();
  const std::tm& t = instant.calendar;
  ClockSnapshot snapshot;
  snapshot.year = static_cast<std::uint16_t>(t.tm_year + 1900);
  snapshot.month = static_cast<std::uint16_t>(t.tm_mon + 1);
  snapshot.day = static_cast<std::uint16_t>(t.tm_mday);
  snapshot.dayOfWeek = static_cast<std::uint16_t>(t.tm_wday);
  snapshot.hour = static_cast<std::uint16_t>(t.tm_hour);
  snapshot.minute = static_cast<std::uint16_t>(t.tm_min);
  // A leap second reads as the last ordinary one.
  snapshot.second = static_cast<std::uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
  snapshot.hundredths = static_cast<std::uint16_t>(instant.nanoseconds / 10'000'000);
  lastReading_ = wallClockOf(t);
  lastReadingOffset_ = static_cast<std::int32_t>(t.tm_gmtoff);
  hasRead_ = true;
  return snapshot;
}

void SystemClock::setDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  LocalInstant instant = readLocalInstant();
  instant.calendar.tm_year = year - 1900;
  instant.calendar.tm_mon = month - 1;
  instant.calendar.tm_mday = day;
  setLocal(instant.calendar, instant.nanoseconds);
}

void SystemClock::setTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                          std::uint16_t hundredths) {
  LocalInstant instant = readLocalInstant();
  instant.calendar.tm_hour = hour;
  instant.calendar.tm_min = minute;
  instant.calendar.tm_sec = second;
  setLocal(instant.calendar, static_cast<long>(hundredths) * 10'000'000L);
}

std::int32_t SystemClock::utcOffsetAt(const WallClockTime& time, Occurrence which) {
  if (hasRead_ && time == lastReading_) {
    return lastReadingOffset_;
  }
  return zoneUtcOffset(time, which);
}

}  // namespace kav
