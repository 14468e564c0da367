#pragma once

#include "logger/logger.h"

namespace kav::logger {

// The hours of the running period so far (see accounting::elapsedHours),
// after asking about the clock for as long as its date lies before the
// stored one.
double elapsedHours(KavlorRun& logger);

}  // namespace kav::logger
