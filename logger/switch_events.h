#pragma once

#include "logger/logger.h"

namespace kav::logger {

void switchOnWhileRunning(KavlorRun& logger);
void switchOnAfterSwitchOff(KavlorRun& logger);
void switchOffWhileRunning(KavlorRun& logger);

// Hours since the stored event, corrected for summer time, 0 or more; asks
// about the clock while negative.
double runningPeriod(KavlorRun& logger);

}  // namespace kav::logger
