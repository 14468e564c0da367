/*
 * Turns the log's bytes into events, events into display rows, and rows into a period's choice or
 * into sums per day, month or year. parseHistory comes first; historyRows then points into its
 * events, so that history has to outlive the rows. Wall times decide which calendar day something
 * belongs to, while instants decide length and what lies in a period, which keeps days of 23 or 25
 * hours right. A period runs from its first day's midnight up to, but not including, the midnight
 * after its last.
 */
#include "viewer/history.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/calendar.h"

namespace kav::viewer {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

// The first day of a group stands for it: 2026-12-24 becomes 2026-12-01 by month and 2026-01-01 by
// year.
CalendarDate groupOf(const CalendarDate& date, Grouping grouping) {
  switch (grouping) {
    case Grouping::month:
      return {date.year, date.month, 1};
    case Grouping::year:
      return {date.year, 1, 1};
    case Grouping::none:
    case Grouping::day:
      break;
  }
  return date;
}

SessionEnd endOf(const LoggedEvent& event) {
  if (event.kind() == HistoryEvent::booked) return SessionEnd::booked;
  return event.cause == suspendCause ? SessionEnd::suspend : SessionEnd::off;
}

}  // namespace

// Each line lands either in events or in skipped, so lines is the sum of both. A last line without
// its newline is counted as skipped and not parsed.
HistoryFile parseHistory(std::string_view bytes) {
  HistoryFile history;
  history.present = true;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\n', at);
    ++history.lines;
    if (end == bytes.npos) {
      ++history.skipped;  // torn: the rest of the line never came
      break;
    }
    if (auto event = loggedEventOf(bytes.substr(at, end + 1 - at))) {
      history.events.push_back(std::move(*event));
    } else {
      ++history.skipped;
    }
    at = end + 1;
  }
  return history;
}

Stamp stampAt(std::int64_t instant, std::int32_t utcOffset) {
  using namespace std::chrono;
  const std::int64_t local = instant + utcOffset;
  // Rounds down, not toward zero: a local second of -1 gives day -1 and second 86399, which is
  // 31.12.1969 23:59:59.
  const std::int64_t days = floorDivide(local, secondsPerDay);
  const std::int64_t second = local - days * secondsPerDay;
  const year_month_day date{sys_days{std::chrono::days{days}}};
  Stamp stamp;
  stamp.wall = {int{date.year()},
                static_cast<int>(unsigned{date.month()}),
                static_cast<int>(unsigned{date.day()}),
                static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60)};
  stamp.utcOffset = utcOffset;
  stamp.instant = instant;
  return stamp;
}

std::optional<CalendarDate> parseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int fields[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t widths[3] = {4, 2, 2};
  for (std::size_t f = 0; f < 3; ++f) {
    for (std::size_t i = starts[f]; i < starts[f] + widths[f]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      fields[f] = fields[f] * 10 + (text[i] - '0');
    }
  }
  using namespace std::chrono;
  const year_month_day date{year{fields[0]}, month{static_cast<unsigned>(fields[1])},
                            day{static_cast<unsigned>(fields[2])}};
  // Digits in the right places do not make a date: 2026-02-30 gets this far and fails here.
  if (!date.ok()) return std::nullopt;
  return CalendarDate{fields[0], fields[1], fields[2]};
}

CalendarDate dateOf(const WallClockTime& wall) { return {wall.year, wall.month, wall.day}; }

CalendarDate nextDay(const CalendarDate& date) {
  using namespace std::chrono;
  const sys_days day = year{date.year} / month{static_cast<unsigned>(date.month)} /
                       std::chrono::day{static_cast<unsigned>(date.day)};
  // Adding to a count of days carries over months, years and leap days: 2026-12-31 gives
  // 2027-01-01.
  const year_month_day next{day + std::chrono::days{1}};
  return {int{next.year()}, static_cast<int>(unsigned{next.month()}),
          static_cast<int>(unsigned{next.day()})};
}

std::int64_t midnightInstant(Clock& clock, const CalendarDate& date) {
  const WallClockTime midnight{date.year, date.month, date.day, 0, 0, 0};
  // Local time less its offset is UTC: midnight of 2026-12-21 at +01:00 is 23:00 UTC the day
  // before. Where a clock change gives midnight twice, the earliest is asked for.
  return wallSeconds(midnight) - clock.utcOffsetAt(midnight, Occurrence::earliest);
}

std::vector<HistoryRow> historyRows(const HistoryFile& history,
                                    const std::optional<HistoryRow>& runningSession) {
  std::vector<HistoryRow> rows;
  for (const LoggedEvent& event : history.events) {
    HistoryRow row;
    // A pointer into history.events, not a copy; a change to that vector could leave it dangling.
    row.event = &event;
    row.totalText = event.totalText;
    switch (event.kind()) {
      case HistoryEvent::switchedOn:
        continue;  // its session shows at the switch-off
      case HistoryEvent::switchedOff:
      case HistoryEvent::booked:
        row.kind = HistoryRow::Kind::session;
        row.start = *event.since;
        row.end = event.time;
        row.hours = *event.hours;
        row.how = endOf(event);
        break;
      case HistoryEvent::edited:
        row.kind = HistoryRow::Kind::edit;
        row.start = row.end = event.time;
        break;
      case HistoryEvent::created:
        row.kind = HistoryRow::Kind::created;
        row.start = row.end = event.time;
        row.hours = event.totalHours();
        break;
    }
    rows.push_back(row);
  }
  if (runningSession) rows.push_back(*runningSession);
  return rows;
}

std::vector<HistoryRow> rowsInPeriod(Clock& clock, const std::vector<HistoryRow>& rows,
                                     const std::optional<CalendarDate>& from,
                                     const std::optional<CalendarDate>& to) {
  if (!from && !to) return rows;
  const std::int64_t first = from ? midnightInstant(clock, *from) : INT64_MIN;
  const std::int64_t after = to ? midnightInstant(clock, nextDay(*to)) : INT64_MAX;
  std::vector<HistoryRow> chosen;
  for (const HistoryRow& row : rows) {
    // A session counts when it reaches into the period at all, other rows by their one moment.
    // Ending exactly at first is too early, and starting exactly at after is too late.
    const bool inside = row.kind == HistoryRow::Kind::session
                            ? row.end.instant > first && row.start.instant < after
                            : row.start.instant >= first && row.start.instant < after;
    // A session of no length counts on the moment it has.
    const bool moment = row.kind == HistoryRow::Kind::session &&
                        row.start.instant >= row.end.instant && row.start.instant >= first &&
                        row.start.instant < after;
    // A session that starts and ends exactly at first fails the test for inside, which wants an
    // end past first; moment lets it in.
    if (inside || moment) chosen.push_back(row);
  }
  return chosen;
}

std::vector<PeriodSum> sumsPerPeriod(Clock& clock, const std::vector<HistoryRow>& rows,
                                     Grouping grouping, const std::optional<CalendarDate>& from,
                                     const std::optional<CalendarDate>& to) {
  std::map<CalendarDate, double> sums;
  const auto add = [&](const CalendarDate& day, double hours) {
    // Filters by day before grouping, so a month cut by the period sums only its days inside.
    if ((from && day < *from) || (to && *to < day)) return;
    sums[groupOf(day, grouping)] += hours;
  };
  for (const HistoryRow& row : rows) {
    if (row.kind != HistoryRow::Kind::session) continue;
    const std::int64_t span = row.end.instant - row.start.instant;
    CalendarDate day = dateOf(row.start.wall);
    // There is no span to share out or to divide by, so all hours go to the day of the start.
    if (span <= 0) {
      add(day, row.hours);
      continue;
    }
    const CalendarDate last = dateOf(row.end.wall);
    std::int64_t start = row.start.instant;
    while (start < row.end.instant) {
      const CalendarDate next = nextDay(day);
      // On the end's own day the piece runs to the end itself, else to the next midnight, but
      // never past the end.
      const std::int64_t midnight =
          last < next ? row.end.instant : std::min(midnightInstant(clock, next), row.end.instant);
      const std::int64_t piece = midnight - start;
      if (piece > 0) {
        // Shares the logged hours by time: a session of 4.0 hours from 22:00 to 2:00 gives each
        // day 7200 of 14400 seconds, 2.0 hours.
        add(day, row.hours * static_cast<double>(piece) / static_cast<double>(span));
      }
      start = std::max(midnight, start);
      day = next;
      if (last < day) break;
    }
  }
  std::vector<PeriodSum> result;
  for (const auto& [first, hours] : sums) result.push_back({first, hours});
  return result;
}

}  // namespace kav::viewer
