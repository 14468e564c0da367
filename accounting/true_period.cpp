#include "accounting/true_period.h"

#include <cmath>
#include <string>

#include "accounting/account.h"
#include "accounting/accounting_texts.h"
#include "accounting/elapsed_hours.h"
#include "platform/calendar.h"
#include "runtime/console_text.h"

namespace kav::accounting {

namespace {

// Shared by keptTime and reportClockSet, so both draw the line at the same place; the limit itself
// still counts as kept.
constexpr double clockSetTolerance = 2.0;  // seconds

// The wall clock counts whole seconds and the boot clock whole
// milliseconds, so a difference is whole milliseconds: half a millisecond
// more takes only the rounding of the hours, and 2.000 s lies within.
bool withinTolerance(double seconds) { return std::fabs(seconds) <= clockSetTolerance + 0.0005; }

// 3:00.12 for 3 hours and 12 seconds, as the report writes times of day.
std::string amountText(std::int64_t seconds) {
  // Hours do not wrap at a day: 90000 seconds give 25:00.00.
  return wholeNumber(seconds / 3600) + ":" +
         formatTwoDigits(static_cast<std::uint16_t>(seconds / 60 % 60)) + "." +
         formatTwoDigits(static_cast<std::uint16_t>(seconds % 60));
}

std::int32_t endUtcOffset(Session& session, const PeriodEnd& end) {
  if (end.utcOffset) return *end.utcOffset;
  return session.platform.clock.utcOffsetAt(wallClockOf(end.time), Occurrence::latest);
}

// Of a stored time that occurs twice, the earliest instant, unless the
// anchor knows the pass.
std::int32_t startUtcOffset(Session& session, const HoursRecord& r,
                            const std::optional<Anchor>& switchOn) {
  if (switchOn) return switchOn->utcOffset;
  const WallClockTime stored{r.year, r.month, r.day, r.hour, r.minute, r.second};
  return session.platform.clock.utcOffsetAt(stored, Occurrence::earliest);
}

// What the wall clock says passed since the anchored switch-on.
double wallSecondsSince(Session& session, const Anchor& on, const PeriodEnd& end) {
  return static_cast<double>(
      wallClockSeconds(on.time, on.utcOffset, end.time, endUtcOffset(session, end)));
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
  return wallHours && *wallHours >= 0.0 && withinTolerance((*wallHours - trueHours) * 3600.0);
}

PeriodCount countRunningPeriod(Session& session, HoursRecord& record,
                               const std::optional<Anchor>& switchOn, PeriodEnd& end,
                               ClockDialog* dialog) {
  const std::int32_t startOffset = startUtcOffset(session, record, switchOn);
  Account account(session, record, end.time, end.utcOffset);
  if (switchOn) account.startUtcOffset = switchOn->utcOffset;
  for (;;) {
    const std::optional<double> trueHours =
        switchOn ? bootHours(switchOn->boot, end.boot) : std::nullopt;
    const std::optional<double> wall = elapsedHours(account);
    if (trueHours) {
      if (keptTime(wall, *trueHours)) {
        return {true, *wall, CountedBy::calendar, 0.0, startOffset};
      }
      const double wallPeriod = wallSecondsSince(session, *switchOn, end);
      const PeriodCount count{true, *trueHours, CountedBy::bootClock,
                              wallPeriod - *trueHours * 3600.0, startOffset};
      // "J" is an answer like any other: the true time stands.
      const bool ask = dialog && dialog->canAsk() && wallPeriod < 0.0;
      if (!ask || dialog->ask(end) == ClockDialog::Answer::confirmed) return count;
    } else {
      if (wall && *wall >= 0.0) return {true, *wall, CountedBy::calendar, 0.0, startOffset};
      if (!dialog || dialog->ask(end) == ClockDialog::Answer::confirmed) {
        return {false, 0.0, CountedBy::calendar, 0.0, startOffset};
      }
    }
    // Corrected: counted again to the clock as entered.
  }
}

void reportClockSet(Terminal& terminal, const PeriodCount& count) {
  const double difference = count.clockShiftSeconds;
  if (count.countedBy != CountedBy::bootClock || withinTolerance(difference)) return;
  // Rounded by hand: the maths library stays unloaded (bench/README.md).
  const auto seconds = static_cast<std::int64_t>(std::fabs(difference) + 0.5);
  writeNoticeLine(terminal,
                  std::string(text::clockSetOpening) + amountText(seconds) +
                      std::string(difference > 0 ? text::clockSetForward : text::clockSetBack));
}

}  // namespace kav::accounting
