#pragma once

#include "logger/logger.h"

namespace kav::logger {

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
