#pragma once

#include "logger/logger.h"

namespace kav::logger {

void switchOnWhileRunning(KavlorRun& logger);
void switchOnAfterSwitchOff(KavlorRun& logger);
void switchOffWhileRunning(KavlorRun& logger);

// The hours since the stored switch-on as accounting counts them, 0 or
// more. Runs the clock dialog where the clock stands before the switch-on
// and says when the clock was set; a clock confirmed in the dialog where
// no boot clock knows the period ends the run.
double countPeriodAskingAboutClock(KavlorRun& logger);

}  // namespace kav::logger
