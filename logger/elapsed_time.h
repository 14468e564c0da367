#pragma once

#include <array>
#include <cstdint>

#include "logger/kavlor.h"

namespace kav::logger {

// Days of months 1..12 at index 0..11; the leap day comes from isLeapYear.
inline constexpr std::array<std::uint8_t, 12> monthLengths{31, 28, 31, 30, 31, 30,
                                                          31, 31, 30, 31, 30, 31};

// Every fourth year, centuries included: exact for the years the clock dialog accepts.
constexpr bool isLeapYear(int year) { return year % 4 == 0; }

// (h + m/60) + s/3600, in that order.
double hoursOfDay(int hour, int minute, int second);

bool clockDateBeforeRecord(const Logger& logger);

// Hours from the stored event to the clock; negative when the clock stands on
// the stored day before the stored time. Steps the record's date to the clock's.
double elapsedHours(Logger& logger);

void nextDay(Logger& logger);
void nextMonth(Logger& logger);
void nextYear(Logger& logger);

}  // namespace kav::logger
