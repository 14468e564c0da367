#pragma once

#include "logger/logger.h"

namespace kav::logger {

// Hours from the stored event to the clock: the calendar's hours, corrected
// by any change of the local offset from UTC between the two; negative when
// the clock stands before the stored event on its day. Steps the record's
// date to the clock's.
double elapsedHours(KavlorRun& logger);

// The clock's date lies before the stored one: elapsedHours may ask about
// the clock unless a change of the offset makes up for the days.
bool clockDateBeforeRecord(const KavlorRun& logger);

}  // namespace kav::logger
