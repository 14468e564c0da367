#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "sidefiles/history.h"

namespace kav::viewer {

// A moment as a history line writes it: the local wall-clock time and its
// offset from UTC, and the instant they make.
struct Stamp {
  WallClockTime wall;
  std::int32_t utcOffset = 0;  // seconds east of UTC
  std::int64_t instant = 0;    // seconds since 1970 UTC
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stampOf(const HistoryTime& time);

// One line of KAVLOR.LOG as the reader needs it: the switch-on and the
// hours of a switch-off parsed, the total as the line wrote it.
struct LoggedEvent {
  HistoryEntry entry;
  Stamp time;
  std::string totalText;        // 4 decimals
  std::optional<Stamp> since;   // AUS and NACH: the switch-on
  std::optional<double> hours;  // AUS and NACH: the period added
  std::string cause;            // "suspend" for a switch-off before a suspend
  std::string boot;             // the boot id, where known

  HistoryEvent kind() const { return entry.event; }
  const std::string& status() const { return entry.status; }
  double totalHours() const { return entry.total; }
  std::optional<std::string_view> field(std::string_view key) const { return entry.field(key); }
};

// One line with its line feed; empty for a torn or damaged line, or a
// switch-off without its switch-on and hours.
std::optional<LoggedEvent> loggedEventOf(std::string_view line);

}  // namespace kav::viewer
