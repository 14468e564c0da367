#pragma once

#include <cstdint>
#include <optional>

#include "common/anchor.h"
#include "common/terminal.h"
#include "platform/clock.h"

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

// When the wall clock's period and the true one differ by more than 2 s,
// one line says that the clock was set during the session and by how much;
// at the journal's notice priority.
void reportClockSet(Terminal& terminal, double wallHours, double trueHours);

}  // namespace kav::accounting
