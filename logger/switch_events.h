#pragma once

#include <cstdint>
#include <string_view>

#include "logger/logger.h"

namespace kav::logger {

// Whole hours and minutes of a period, minutes 0..59 after the carry.
struct DurationSplit {
  std::int64_t hours;
  int minutes;
  friend bool operator==(const DurationSplit&, const DurationSplit&) = default;
};

DurationSplit splitDuration(double hours);

// The stored event's time (8:05.09) and date (3.1.1995).
std::string storedTimeText(KavlorRun& logger);
std::string storedDateText(const KavlorRun& logger);

void switchOnWhileRunning(KavlorRun& logger);
void switchOnAfterSwitchOff(KavlorRun& logger);
void switchOffWhileRunning(KavlorRun& logger);

// Hours since the stored event, corrected for summer time, 0 or more; asks
// about the clock while negative.
double runningPeriod(KavlorRun& logger);
// Adds `period` to the record's total as the six-byte real holds it; a
// total too large for it ends the run with its runtime error.
void addPeriodToTotal(KavlorRun& logger, double period);

// Writes nothing for a period below half a minute.
void writeDurationSentence(KavlorRun& logger, double hours, std::string_view singularOpening,
                           std::string_view pluralOpening);

}  // namespace kav::logger
