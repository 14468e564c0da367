/*
 * Sets the time the wall clock says passed against the time measured since boot. A caller takes
 * the true period from bootHours, lets keptTime decide whether the calendar's figure may stand,
 * and otherwise has reportClockSet put the difference into words.
 */
#include "accounting/true_period.h"

#include <cmath>
#include <string>

#include "accounting/accounting_texts.h"
#include "common/console_text.h"
#include "platform/calendar.h"

namespace kav::accounting {

namespace {

// Shared by keptTime and reportClockSet, so both draw the line at the same place; the limit itself
// still counts as kept.
constexpr double clockSetTolerance = 2.0;  // seconds

// 3:00.12 for 3 hours and 12 seconds, as the report writes times of day.
std::string amountText(std::int64_t seconds) {
  // Hours do not wrap at a day: 90000 seconds give 25:00.00.
  return wholeNumber(seconds / 3600) + ":" +
         formatTwoDigits(static_cast<std::uint16_t>(seconds / 60 % 60)) + "." +
         formatTwoDigits(static_cast<std::uint16_t>(seconds % 60));
}

}  // namespace

std::optional<double> bootHours(const BootMoment& start, const BootMoment& end) {
  if (!sameBoot(start, end) || end.sinceBootMs < start.sinceBootMs) return std::nullopt;
  return static_cast<double>(end.sinceBootMs - start.sinceBootMs) / 3'600'000.0;
}

std::int64_t wallClockSeconds(const ClockSnapshot& from, std::int32_t fromOffset,
                              const ClockSnapshot& to, std::int32_t toOffset) {
  // Each local time less its offset is UTC, so from 12:00 at +3600 to 13:00 at +7200 is 0 seconds.
  return (wallSeconds(wallClockOf(to)) - toOffset) - (wallSeconds(wallClockOf(from)) - fromOffset);
}

bool keptTime(std::optional<double> wallHours, double trueHours) {
  // The first test guards the dereferences; a negative period fails even when it is within the
  // tolerance.
  return wallHours && *wallHours >= 0.0 &&
         std::fabs(*wallHours - trueHours) * 3600.0 <= clockSetTolerance;
}

void reportClockSet(Terminal& terminal, double wallHours, double trueHours) {
  // Positive when the clock was set forward: 4 wall hours against 1 true hour give 10800 seconds,
  // written as 3:00.00.
  const double difference = (wallHours - trueHours) * 3600.0;
  if (std::fabs(difference) <= clockSetTolerance) return;
  // Rounded by hand: the maths library stays unloaded (bench/README.md).
  const auto seconds = static_cast<std::int64_t>(std::fabs(difference) + 0.5);
  writeNoticeLine(terminal,
                  std::string(text::clockSetOpening) + amountText(seconds) +
                      std::string(difference > 0 ? text::clockSetForward : text::clockSetBack));
}

}  // namespace kav::accounting
