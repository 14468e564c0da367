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

// The stamp of an instant at a given offset from UTC.
Stamp stampAt(std::int64_t instant, std::int32_t utcOffset);

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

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

// The row of a sound line; none for a switch-on, whose session shows at
// its switch-off. The row points to `event`.
std::optional<HistoryRow> rowOf(const LoggedEvent& event);

// The days [from, to] as instants; either bound may be missing.
struct Period {
  std::int64_t first = INT64_MIN;
  std::int64_t after = INT64_MAX;
};
Period periodOf(Clock& clock, const std::optional<CalendarDate>& from,
                const std::optional<CalendarDate>& to);
// A session that overlaps the period, or another row within it.
bool inPeriod(const HistoryRow& row, const Period& period);

enum class Grouping : std::uint8_t { none, day, month, year };

// The hours of a period: a day, a month or a year, by the local calendar.
struct PeriodSum {
  CalendarDate first;  // the day; the month with day 1; the year with month and day 1
  double hours = 0.0;
};

// The sessions' hours summed per period, row by row. A session is split
// at every local midnight in proportion to the time on either side, so the
// parts add up to the hours it counted; only parts within [from, to] count.
// A session takes one step per period it touches within [from, to], so the
// steps are no more than the lines they give; `checkBreak` is called at
// each, to end a long run on a break.
class PeriodSums {
 public:
  PeriodSums(Clock& clock, Grouping grouping, const std::optional<CalendarDate>& from,
             const std::optional<CalendarDate>& to, std::function<void()> checkBreak = {});
  void add(const HistoryRow& row);
  // In the order of the periods; the sums are complete once every row is added.
  const std::vector<PeriodSum>& sums();

 private:
  void addTo(const CalendarDate& day, double hours);
  void split(const HistoryRow& row);
  void addPiece(const CalendarDate& period, double hours);

  Clock& clock_;
  Grouping grouping_;
  std::optional<CalendarDate> from_;
  std::optional<CalendarDate> to_;
  std::function<void()> checkBreak_;
  Period counted_;
  // In the order found, a piece of the same period as the one before
  // added to it: a history in order keeps one entry per line of output.
  std::vector<PeriodSum> sums_;
};

}  // namespace kav::viewer
