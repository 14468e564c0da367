/*
 * Repeats the elapsed-hours calculation, with the clock dialog after each empty result, until
 * there is a value to return.
 */
#include "logger/elapsed_time.h"

#include <optional>

#include "accounting/elapsed_hours.h"
#include "logger/clock_dialog.h"

namespace kav::logger {

double elapsedHours(KavlorRun& logger) {
  std::optional<double> hours;
  while (!(hours = accounting::elapsedHours(logger.account))) {
    confirmClock(logger);
  }
  return *hours;
}

}  // namespace kav::logger
