#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/model.h"

namespace kav::viewer {

inline constexpr std::string_view metricsFileName = "kavlor.prom";

// Hours as the history writes them: whole ten-thousandths of an hour, so
// that sums are exact and never drift.
using HourUnits = std::int64_t;
// `hours` at the 4 decimals of a history line.
HourUnits hourUnitsOf(double hours);

// What KAVLOR.LOG adds to the metrics, over all its lines, also those
// before a new log by kavinit.
struct LogSums {
  HourUnits sessions = 0;    // the hours of every AUS and NACH line
  std::uint64_t booked = 0;  // NACH lines
};
LogSums logSumsOf(const HistoryFile& history);

// Everything the metrics are made of; the caller fills it.
struct MetricsInput {
  bool running = false;
  // The record's total with the running session as a switch-off now would
  // book it: what the log says, corrections included.
  double operatingHours = 0.0;
  std::int64_t lastEvent = 0;  // the record's time, seconds since 1970
  std::optional<std::int64_t> signOfLife;
  std::optional<LogSums> log;  // none without a readable KAVLOR.LOG
  // The running session as a booking at its last sign of life counts it,
  // which a power cut now would keep and a switch-off now can only exceed;
  // none when no sign of life came since the switch-on.
  std::optional<double> runningHoursAtSign;
};
MetricsInput metricsInputOf(KavzeigRun& run);

// The Prometheus text exposition format (version 0.0.4).
std::string metricsText(const MetricsInput& input);

// `text` as kavlor.prom in the directory `target`, which must end with
// "/", and is opened exactly as given, through no symbolic link (a link on
// the way ends the run with exit code 5 and a line on standard error);
// replaced in one step: a temporary file in the same directory, synced,
// given mode 0644 and renamed over it. Nothing at all when the directory
// is missing or cannot be opened otherwise.
void writeMetricsFile(KavzeigRun& run, const std::string& target, std::string_view text);

}  // namespace kav::viewer
