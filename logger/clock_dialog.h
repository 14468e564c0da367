#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "logger/logger.h"

namespace kav::logger {

struct DateEntry {
  std::uint16_t day;
  std::uint16_t month;
  std::uint16_t year;
  friend bool operator==(const DateEntry&, const DateEntry&) = default;
};

struct TimeEntry {
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
  std::uint16_t hundredths;
  friend bool operator==(const TimeEntry&, const TimeEntry&) = default;
};

// A typed date such as 3.1.95 or 03.01.1995; empty when it is no valid date.
std::optional<DateEntry> parseDateEntry(std::string_view line);
// A typed time such as 14, 14.5, 14.05.30 or 14.05.30,75.
std::optional<TimeEntry> parseTimeEntry(std::string_view line);

// Asks whether the clock is right; returns only after "N" and the two entries.
void confirmClock(KavlorRun& logger);
// Ends the run with exit code 1 when the user says the clock is right.
void askClockCorrect(KavlorRun& logger);
void enterNewDate(KavlorRun& logger);
void enterNewTime(KavlorRun& logger);

}  // namespace kav::logger
