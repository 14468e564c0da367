#pragma once

#include <cstdint>

#include "logger/logger.h"

namespace kav::logger {

// Asks whether the clock is right; returns only after "N" and the two entries.
void confirmClock(KavlorRun& logger);

// The same question where the period is known whatever the answer: "J"
// returns at once instead of ending the run.
enum class ClockAnswer : std::uint8_t { corrected, confirmed };
ClockAnswer askAboutClock(KavlorRun& logger);

}  // namespace kav::logger
