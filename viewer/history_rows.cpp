/*
 * Turns logged events into rows, tests rows against a range of days, and sums session hours by
 * day, month or year. Days become instants through the clock's offset at each local midnight, and
 * ranges include their first instant but not their last. PeriodSums takes rows through add, which
 * splits a session into one piece per period and collects the pieces in sums_. Call sums() after
 * the last row, since it is what puts the periods in order and joins repeated ones.
 */
#include "viewer/history_rows.h"

#include <algorithm>

#include "platform/calendar.h"

namespace kav::viewer {

namespace {

constexpr std::int64_t secondsPerDay = 86400;

// Gives the first day of the period that holds the date: 2024-03-17 becomes 2024-03-01 by month
// and 2024-01-01 by year. Without grouping, a day stands for itself.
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

Stamp stampAt(std::int64_t instant, std::int32_t utcOffset) {
  const std::int64_t local = instant + utcOffset;
  // Rounded down, so the second of the day stays within 0 to 86399 before 1970 too: local -1 gives
  // day -1 and second 86399, which is 23:59:59.
  const std::int64_t days = floorDivide(local, secondsPerDay);
  const std::int64_t second = local - days * secondsPerDay;
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(days, year, month, day);
  Stamp stamp;
  stamp.wall = {static_cast<int>(year),
                month,
                day,
                static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60),
                static_cast<int>(second % 60)};
  stamp.utcOffset = utcOffset;
  stamp.instant = instant;
  return stamp;
}

CalendarDate dateOf(const WallClockTime& wall) { return {wall.year, wall.month, wall.day}; }

CalendarDate nextDay(const CalendarDate& date) {
  std::int64_t year = 0;
  CalendarDate next;
  civilFromDays(daysFromCivil(date.year, date.month, date.day) + 1, year, next.month, next.day);
  next.year = static_cast<int>(year);
  return next;
}

std::int64_t midnightInstant(Clock& clock, const CalendarDate& date) {
  const WallClockTime midnight{date.year, date.month, date.day, 0, 0, 0};
  // The wall time is counted as if it were UTC, then the offset is taken off: at +3600 the
  // midnight of 1970-01-02 is 86400 - 3600 = 82800.
  return wallSeconds(midnight) - clock.utcOffsetAt(midnight, Occurrence::earliest);
}

std::optional<HistoryRow> rowOf(const LoggedEvent& event) {
  HistoryRow row;
  row.event = &event;
  row.totalText = event.totalText;
  switch (event.kind()) {
    case HistoryEvent::switchedOn:
      return std::nullopt;  // its session shows at the switch-off
    case HistoryEvent::switchedOff:
    case HistoryEvent::booked:
      row.kind = HistoryRow::Kind::session;
      // loggedEventOf yields no switch-off without its switch-on and hours, so both are read
      // unchecked; an event built elsewhere must set them.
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
  return row;
}

Period periodOf(Clock& clock, const std::optional<CalendarDate>& from,
                const std::optional<CalendarDate>& to) {
  // The end is the midnight after the last day, so that day counts whole even when a clock change
  // makes it 23 or 25 hours long. A missing bound becomes the widest value and needs no case of
  // its own.
  return {from ? midnightInstant(clock, *from) : INT64_MIN,
          to ? midnightInstant(clock, nextDay(*to)) : INT64_MAX};
}

bool inPeriod(const HistoryRow& row, const Period& period) {
  const bool inside = row.kind == HistoryRow::Kind::session
                          ? row.end.instant > period.first && row.start.instant < period.after
                          : row.start.instant >= period.first && row.start.instant < period.after;
  // A session of no length counts on the moment it has.
  const bool moment = row.kind == HistoryRow::Kind::session &&
                      row.start.instant >= row.end.instant && row.start.instant >= period.first &&
                      row.start.instant < period.after;
  return inside || moment;
}

namespace {

// The first day of the period after the one that begins on `first`.
CalendarDate nextPeriod(const CalendarDate& first, Grouping grouping) {
  if (grouping == Grouping::year) return {first.year + 1, 1, 1};
  if (grouping == Grouping::month) {
    return first.month == 12 ? CalendarDate{first.year + 1, 1, 1}
                             : CalendarDate{first.year, first.month + 1, 1};
  }
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(daysFromCivil(first.year, first.month, first.day) + 1, year, month, day);
  return {static_cast<int>(year), month, day};
}

}  // namespace

PeriodSums::PeriodSums(Clock& clock, Grouping grouping, const std::optional<CalendarDate>& from,
                       const std::optional<CalendarDate>& to, std::function<void()> checkBreak)
    : clock_(clock),
      grouping_(grouping),
      from_(from),
      to_(to),
      checkBreak_(std::move(checkBreak)),
      counted_{from ? midnightInstant(clock, *from) : INT64_MIN,
               to ? midnightInstant(clock, nextPeriod(*to, Grouping::day)) : INT64_MAX} {}

void PeriodSums::addTo(const CalendarDate& day, double hours) {
  if ((from_ && day < *from_) || (to_ && *to_ < day)) return;
  addPiece(groupOf(day, grouping_), hours);
}

void PeriodSums::add(const HistoryRow& row) {
  if (row.kind != HistoryRow::Kind::session) return;
  // Keeps split from dividing by a length of zero. A session whose end lies before its start also
  // goes to its start day.
  if (row.end.instant > row.start.instant) {
    split(row);
  } else {
    addTo(dateOf(row.start.wall), row.hours);  // a session of no length, on its day
  }
}

// One step per period from the first day counted to the session's last,
// by the calendar's own day count: std::chrono::year wraps at 32768.
void PeriodSums::split(const HistoryRow& row) {
  // The whole session's length, even where only part is counted: 6 hours from 22:00 to 04:00 give
  // 6 * 7200 / 21600 = 2 to the first day and 4 to the second. With from_ on the second day, just
  // the 4 count.
  const double length = static_cast<double>(row.end.instant - row.start.instant);
  const CalendarDate last = dateOf(row.end.wall);
  const CalendarDate start = dateOf(row.start.wall);
  // Starting at from_ skips the periods before it. By month, a from_ of 2024-03-15 gives the
  // period 2024-03-01, while lower keeps out the time before the 15th.
  CalendarDate period = groupOf(from_ && start < *from_ ? *from_ : start, grouping_);
  std::int64_t lower = std::max(row.start.instant, counted_.first);
  while (lower < row.end.instant && lower < counted_.after) {
    if (checkBreak_) checkBreak_();
    const CalendarDate next = nextPeriod(period, grouping_);
    // The period of the last day takes the rest, whatever the clock's
    // midnights say, so the parts add up to the hours.
    const std::int64_t upper = std::min(
        last < next ? row.end.instant : std::min(midnightInstant(clock_, next), row.end.instant),
        counted_.after);
    // A line's own offset can differ from the clock's, so a midnight may fall at or before lower.
    // Such a step adds nothing, and lower does not move back.
    if (upper > lower) {
      addPiece(period, row.hours * static_cast<double>(upper - lower) / length);
    }
    lower = std::max(lower, upper);
    period = next;
    if (last < period) break;
  }
}

void PeriodSums::addPiece(const CalendarDate& period, double hours) {
  if (sums_.empty() || !(sums_.back().first == period)) {
    sums_.push_back({period, 0.0});
  }
  sums_.back().hours += hours;
}

const std::vector<PeriodSum>& PeriodSums::sums() {
  const auto earlier = [](const PeriodSum& a, const PeriodSum& b) { return a.first < b.first; };
  // addPiece leaves no equal neighbours, so a list already in order holds no period twice and
  // needs no joining.
  if (std::is_sorted(sums_.begin(), sums_.end(), earlier)) return sums_;
  // Stable, so the pieces of a period add up in the order they came.
  std::stable_sort(sums_.begin(), sums_.end(), earlier);
  std::size_t kept = 0;
  // Joins in place: kept never passes i, so no unread entry is overwritten. Pieces of 2.0 and 1.0
  // for one day and 3.0 for the next leave two entries of 3.0.
  for (std::size_t i = 0; i < sums_.size(); ++i) {
    if (kept > 0 && sums_[kept - 1].first == sums_[i].first) {
      sums_[kept - 1].hours += sums_[i].hours;
    } else {
      sums_[kept++] = sums_[i];
    }
  }
  sums_.resize(kept);
  return sums_;
}

}  // namespace kav::viewer
