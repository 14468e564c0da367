#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidefiles/field_codecs.h"

// The history KAVLOR.LOG beside the data files, format version 1: one line
// of ASCII per event, ending in LF,
//   <time> <EVENT> status=<s> total=<t> [key=value ...] crc=<8 hex digits>
// where the CRC-32 covers every byte before " crc=". It is derived from
// the record and never read back by the programs that write it.
namespace kav {

enum class HistoryEvent : std::uint8_t {
  created,      // NEU: kavinit made the data files
  switchedOn,   // AN: a switch-on saved after a switch-off
  switchedOff,  // AUS
  booked,       // NACH: kavnach booked a switch-off a power cut left unreported
  edited,       // EDIT: kavedit saved a change
};

// NEU, AN, AUS, NACH, EDIT.
std::string_view historyEventName(HistoryEvent event);

// A key=value pair after total=, the value as it stands in the line.
struct HistoryField {
  std::string key;
  std::string value;
  friend bool operator==(const HistoryField&, const HistoryField&) = default;
};

// Keys of the fields, each at most once in a line.
namespace history_key {
inline constexpr std::string_view status = "status";  // also in EDIT after a change
inline constexpr std::string_view total = "total";
inline constexpr std::string_view since = "since";  // AUS, NACH: the switch-on ended
inline constexpr std::string_view hours = "hours";  // AUS, NACH: the period added
inline constexpr std::string_view cause = "cause";  // AUS: "suspend" from the suspend unit
inline constexpr std::string_view boot = "boot";    // AN, AUS, NACH: the kernel's boot id
inline constexpr std::string_view time = "time";    // EDIT: the stored time of day, HH:MM:SS
inline constexpr std::string_view date = "date";    // EDIT: the stored date, YYYY-MM-DD
inline constexpr std::string_view gap = "gap";      // lines missing before: the total ahead of it
inline constexpr std::string_view uid = "uid";      // EDIT: the user id of who made it
inline constexpr std::string_view user = "user";    // EDIT: that user's login name, where known
// AUS, NACH, NEU: the hours= of every AUS and NACH line of the history up
// to this one, across NEU lines, and the count of its NACH lines.
inline constexpr std::string_view sessions = "sessions";
inline constexpr std::string_view booked = "booked";
// EDIT: "was." and a key gives the value before the change; NEU: was.total
// the total the history ended with.
inline constexpr std::string_view wasPrefix = "was.";
}  // namespace history_key

inline constexpr std::string_view suspendCause = "suspend";

// One line of the history.
struct HistoryEntry {
  HistoryTime time;
  HistoryEvent event = HistoryEvent::created;
  std::string status;  // the record's status after the event: no byte or one
  double total = 0.0;  // the record's hours after the event
  // The fields between total= and crc=, in the order of the line.
  std::vector<HistoryField> fields;

  // The value of `key` among `fields`.
  std::optional<std::string_view> field(std::string_view key) const;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The whole line, its LF included.
std::string formatHistoryLine(const HistoryEntry& entry);
// A line as formatHistoryLine writes it, with its LF and nothing after it;
// nothing for a line that is torn, has a wrong CRC or does not parse
// (an unknown event, a known field with a malformed value, a key twice).
// Unknown keys with a well-formed value are kept.
std::optional<HistoryEntry> parseHistoryLine(std::string_view line);

// What of `entry` a reader would not read back as written, as the line
// would show it (such as "since=32768-01-01T00:00:00+00:00"); empty when
// the whole line reads. What a reader would not read is not written.
std::string unreadablePart(const HistoryEntry& entry);

// CRC-32 of zlib and IEEE 802.3 (reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::string_view bytes);

}  // namespace kav
