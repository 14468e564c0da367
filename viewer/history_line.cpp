#include "viewer/history_line.h"

#include "platform/calendar.h"

namespace kav::viewer {

Stamp stampOf(const HistoryTime& time) {
  return {time.wall, time.utcOffset, wallSeconds(time.wall) - time.utcOffset};
}

std::optional<LoggedEvent> loggedEventOf(std::string_view line) {
  auto entry = parseHistoryLine(line);
  if (!entry) return std::nullopt;
  LoggedEvent event;
  event.time = stampOf(entry->time);
  event.totalText = historyHoursText(entry->total);
  if (const auto since = entry->field(history_key::since)) {
    const auto time = parseIsoTime(*since);
    if (!time) return std::nullopt;
    event.since = stampOf(*time);
  }
  if (const auto hours = entry->field(history_key::hours)) {
    event.hours = parseHistoryHours(*hours);
    if (!event.hours) return std::nullopt;
  }
  const bool closes =
      entry->event == HistoryEvent::switchedOff || entry->event == HistoryEvent::booked;
  if (closes && (!event.since || !event.hours)) return std::nullopt;
  event.cause = entry->field(history_key::cause).value_or("");
  event.boot = entry->field(history_key::boot).value_or("");
  event.entry = std::move(*entry);
  return event;
}

}  // namespace kav::viewer
