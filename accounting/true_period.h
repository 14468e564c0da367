#pragma once

#include <cstdint>
#include <optional>

#include "datafiles/record.h"
#include "platform/clock.h"
#include "runtime/session.h"
#include "runtime/terminal.h"
#include "sidefiles/anchor.h"

namespace kav::accounting {

// The hours from `start` to `end` by the boot-time clock: only when both
// are moments of one known boot, and never negative.
std::optional<double> bootHours(const BootMoment& start, const BootMoment& end);

// The seconds from one wall-clock time to another, each with its offset
// from UTC: what the wall clock says passed, set or not.
std::int64_t wallClockSeconds(const ClockSnapshot& from, std::int32_t fromOffset,
                              const ClockSnapshot& to, std::int32_t toOffset);

// The wall clock kept time: its period, 0 or more, lies within 2 s of the
// true one. Then it is counted as ever, to the last bit.
bool keptTime(std::optional<double> wallHours, double trueHours);

// Where a running period ends: the wall clock then; its offset from UTC
// where it is known (a sign of life keeps it), otherwise the zone rules
// tell, of a repeated hour the later pass; and the boot moment, whose id
// is empty when unknown.
struct PeriodEnd {
  ClockSnapshot time;
  std::optional<std::int32_t> utcOffset;
  BootMoment boot;
};

enum class CountedBy : std::uint8_t { calendar, bootClock };

// What a running period came to.
struct PeriodCount {
  // False: the clock stands before the stored event and no boot clock
  // tells the time, so there is no period (hours 0) until it is set.
  bool known = true;
  double hours = 0.0;  // 0 or more
  CountedBy countedBy = CountedBy::calendar;
  // What the wall clock says passed less the true time, in seconds, when
  // counted by the boot clock; 0 by the calendar.
  double clockShiftSeconds = 0.0;
  // The stored event's offset from UTC: which pass of a repeated hour.
  std::int32_t startUtcOffset = 0;
};

// The question about a clock that stands before the stored event.
class ClockDialog {
 public:
  enum class Answer : std::uint8_t { corrected, confirmed };
  virtual ~ClockDialog() = default;
  // Whether anyone is there to answer.
  virtual bool canAsk() = 0;
  // After `corrected`, `end` holds the clock as entered and the boot
  // moment of the answer.
  virtual Answer ask(PeriodEnd& end) = 0;
};

// The hours from the record's stored switch-on to `end`, the one rule for
// every program. The calendar's (elapsedHours) while the clock kept time;
// the boot clock's where `switchOn`, its anchor, lies in the boot of
// `end` and the clock was set. A clock before the switch-on is asked
// about where a dialog is handed in: always when only the calendar can
// count, and where the boot clock knows the period only if someone can
// answer ("J" then takes the true time). Without a dialog nobody is
// asked. Steps the record's date to the end's, as elapsedHours does.
PeriodCount countRunningPeriod(Session& session, HoursRecord& record,
                               const std::optional<Anchor>& switchOn, PeriodEnd& end,
                               ClockDialog* dialog);

// When the wall clock's period and the true one differ by more than 2 s,
// one line says that the clock was set during the session and by how much;
// at the journal's notice priority.
void reportClockSet(Terminal& terminal, const PeriodCount& count);

}  // namespace kav::accounting
