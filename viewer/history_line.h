#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace kav::viewer {

inline constexpr std::string_view historyFileName = "KAVLOR.LOG";

// A moment as a history line writes it: the local wall-clock time and its
// offset from UTC, and the instant they make.
struct Stamp {
  WallClockTime wall;
  std::int32_t utcOffset = 0;  // seconds east of UTC
  std::int64_t instant = 0;    // seconds since 1970 UTC
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

enum class EventKind : std::uint8_t { created, switchedOn, switchedOff, booked, edited };

// One line of KAVLOR.LOG (version 1):
//   <time> <EVENT> status=<s> total=<t> [key=value ...] crc=<8 hex>
struct HistoryEvent {
  Stamp time;
  EventKind kind = EventKind::created;
  std::string status;     // the bytes of the status after the event
  std::string totalText;  // as written, 4 decimals
  double totalHours = 0.0;
  std::optional<Stamp> since;   // AUS and NACH: the switch-on
  std::optional<double> hours;  // AUS and NACH: the period added
  std::string cause;            // "suspend" for a switch-off before a suspend
  std::string boot;             // the boot id, where known
  // Every key=value after the event, as written, in order.
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of `key` as written; empty when the line has none.
  std::optional<std::string_view> field(std::string_view key) const;
};

// The CRC-32 of zip and PNG (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

// One line without its line feed; empty for a line that is not one of
// this form or whose check sum does not match.
std::optional<HistoryEvent> parseHistoryLine(std::string_view line);

// "2026-12-25T18:20:05+01:00"; empty for anything else.
std::optional<Stamp> parseStamp(std::string_view text);
// A status as a line writes it: "-" for none, %XX for a byte outside
// 0x21..0x7E and for "%" itself.
std::optional<std::string> decodeStatus(std::string_view text);

}  // namespace kav::viewer
