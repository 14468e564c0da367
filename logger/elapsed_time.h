#pragma once

#include "logger/logger.h"

namespace kav::logger {

// (h + m/60) + s/3600, in that order.
double hoursOfDay(int hour, int minute, int second);

bool clockDateBeforeRecord(const Logger& logger);

// Hours from the stored event to the clock: the calendar's hours, corrected
// by any change of the local offset from UTC between the two; negative when
// the clock stands before the stored event on its day. Steps the record's
// date to the clock's.
double elapsedHours(Logger& logger);

void nextDay(Logger& logger);
void nextMonth(Logger& logger);
void nextYear(Logger& logger);

}  // namespace kav::logger
