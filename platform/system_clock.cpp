#include "platform/system_clock.h"

#include <ctime>

namespace kav {

namespace {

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

// Best effort: without the right to set the clock nothing happens.
void setLocal(std::tm calendar, long nanoseconds) {
  calendar.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&calendar);
  if (seconds == static_cast<std::time_t>(-1)) {
    return;
  }
  const timespec target{seconds, nanoseconds};
  static_cast<void>(clock_settime(CLOCK_REALTIME, &target));
}

}  // namespace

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

}  // namespace kav
