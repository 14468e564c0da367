#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "viewer/history_line.h"

namespace kav::viewer {

// KAVLOR.LOG as read: its complete, sound lines as events; a line without
// its line feed (torn by a crash), with a wrong check sum or of another
// form is skipped and counted.
struct HistoryFile {
  bool present = false;
  std::size_t lines = 0;  // skipped ones included
  std::size_t skipped = 0;
  std::vector<LoggedEvent> events;
};

HistoryFile parseHistory(std::string_view bytes);

// The stamp of an instant at a given offset from UTC.
Stamp stampAt(std::int64_t instant, std::int32_t utcOffset);

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// "JJJJ-MM-TT", a day the calendar has; empty for anything else.
std::optional<CalendarDate> parseDate(std::string_view text);
CalendarDate dateOf(const WallClockTime& wall);
CalendarDate nextDay(const CalendarDate& date);
// The first instant of a local day: of a midnight that occurs twice, the
// earlier; of one the clocks skip, the first moment after it.
std::int64_t midnightInstant(Clock& clock, const CalendarDate& date);

enum class SessionEnd : std::uint8_t { off, booked, suspend, running };

// One row of the history: a session from its switch-on to its switch-off
// (still running: to now), a correction, or a new log.
struct HistoryRow {
  enum class Kind : std::uint8_t { session, edit, created };
  Kind kind = Kind::session;
  Stamp start;  // the switch-on, or the moment of the correction or new log
  Stamp end;    // the switch-off, or now while running
  double hours = 0.0;
  SessionEnd how = SessionEnd::off;
  std::string totalText;  // the total after it, 4 decimals
  const LoggedEvent* event = nullptr;
};

// Every row in the history's order, and at the end the running session,
// when there is one.
std::vector<HistoryRow> historyRows(const HistoryFile& history,
                                    const std::optional<HistoryRow>& runningSession);

// The rows of a session that overlaps the days [from, to] and the other
// rows within them; either bound may be missing.
std::vector<HistoryRow> rowsInPeriod(Clock& clock, const std::vector<HistoryRow>& rows,
                                     const std::optional<CalendarDate>& from,
                                     const std::optional<CalendarDate>& to);

enum class Grouping : std::uint8_t { none, day, month, year };

// The hours of a period: a day, a month or a year, by the local calendar.
struct PeriodSum {
  CalendarDate first;  // the day; the month with day 1; the year with month and day 1
  double hours = 0.0;
};

// The sessions' hours summed per period. A session is split at every local
// midnight in proportion to the time on either side, so the parts add up
// to the hours it counted; only parts within [from, to] count. The steps
// are the periods a session touches within [from, to]; `checkBreak` is
// called at each, to end a long run on a break.
std::vector<PeriodSum> sumsPerPeriod(Clock& clock, const std::vector<HistoryRow>& rows,
                                     Grouping grouping, const std::optional<CalendarDate>& from,
                                     const std::optional<CalendarDate>& to,
                                     const std::function<void()>& checkBreak = {});

}  // namespace kav::viewer
