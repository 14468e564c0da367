#pragma once

#include "logger/logger.h"

namespace kav::logger {

// Asks whether the clock is right; returns only after "N" and the two entries.
void confirmClock(KavlorRun& logger);

}  // namespace kav::logger
