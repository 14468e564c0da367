#pragma once

#include "logger/logger.h"

namespace kav::logger {

// Hours from the stored event to the clock: the calendar's hours, corrected
// by any change of the local offset from UTC between the two; negative when
// the clock stands before the stored event on its day. Steps the record's
// date to the clock's.
double elapsedHours(KavlorRun& logger);

}  // namespace kav::logger
