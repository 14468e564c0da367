/*
 * Checks that each line of the history starts from what the line before left, and that the last
 * stamp agrees with the record's. Lines go in file order to follow, or to damaged when one cannot
 * be read, and end comes last. Two states are carried along: the status and total left behind,
 * which a damaged line clears, and the record's stamp, which it leaves alone.
 */
#include "viewer/history_chain.h"

#include <tuple>

namespace kav::viewer {

namespace {

std::string wasKey(std::string_view key) {
  return std::string(history_key::wasPrefix) + std::string(key);
}

// The stamp an EDIT line gives the record, when it changed it.
std::optional<WallClockTime> editedStamp(const LoggedEvent& event, const WallClockTime& before) {
  const auto time = event.field(history_key::time);
  const auto date = event.field(history_key::date);
  if (!time && !date) return std::nullopt;
  // A field that is missing or cannot be parsed keeps its old value: with time= alone, the date
  // stays as before.
  WallClockTime stamp = before;
  if (const auto t = time ? parseRecordTime(*time) : std::nullopt) {
    stamp.hour = t->hour;
    stamp.minute = t->minute;
    stamp.second = t->second;
  }
  if (const auto d = date ? parseRecordDate(*date) : std::nullopt) {
    stamp.year = d->year;
    stamp.month = d->month;
    stamp.day = d->day;
  }
  return stamp;
}

// Whether `event` starts from what the line before left.
bool follows(const LoggedEvent& event, const RecordBefore& left,
             const std::optional<WallClockTime>& stamp) {
  // A NEU without an old total fits after anything; with one, that total must agree with the one
  // left behind.
  if (event.kind() == HistoryEvent::created) {
    const auto replaced = event.field(wasKey(history_key::total));
    const auto total = replaced ? parseHistoryHours(*replaced) : std::nullopt;
    return !replaced || (total && totalsAgree(*total, left.total));
  }
  const auto before = recordBeforeOf(event.entry);
  if (!before || before->status != left.status || !totalsAgree(before->total, left.total)) {
    return false;
  }
  // A switch-off ends the switch-on the record was stamped with.
  return !event.since || !stamp || event.since->wall == *stamp;
}

}  // namespace

std::optional<ChainBreak> HistoryChain::follow(const LoggedEvent& event, std::size_t line) {
  std::optional<ChainBreak> found;
  const auto endedWith = [this] {
    return after_ ? historyHoursText(after_->total) : std::string();
  };
  const auto gap = event.field(history_key::gap);
  // A gap the writer itself noted comes before the check, so that one hole is not reported as
  // unexplained.
  if (gap && event.kind() != HistoryEvent::created) {
    found = ChainBreak{line, BreakKind::noted, endedWith(), std::string(*gap)};
  } else if (after_ && !follows(event, *after_, stamp_)) {
    const auto before = recordBeforeOf(event.entry);
    found = ChainBreak{line, BreakKind::unexplained, endedWith(),
                       before ? historyHoursText(before->total) : std::string()};
  }
  // Taken over even when a break was found, so the next line is measured against this one and the
  // same break is not reported again.
  after_ = RecordBefore{event.status(), event.totalHours()};
  if (event.kind() != HistoryEvent::edited) {
    stamp_ = event.time.wall;
    stampLine_ = line;
  } else if (const auto edited = editedStamp(event, stamp_.value_or(WallClockTime{}))) {
    stamp_ = edited;
    stampLine_ = line;
  }
  return found;
}

ChainBreak HistoryChain::damaged(std::size_t line) {
  ChainBreak found{
      line, BreakKind::damaged, after_ ? historyHoursText(after_->total) : std::string(), {}};
  after_.reset();
  return found;
}

std::optional<ChainBreak> HistoryChain::end(const HoursRecord& record) const {
  const WallClockTime stamp{record.year, record.month,  record.day,
                            record.hour, record.minute, record.second};
  if (!stamp_ || *stamp_ == stamp) return std::nullopt;
  const auto fields = [](const WallClockTime& w) {
    return std::tie(w.year, w.month, w.day, w.hour, w.minute, w.second);
  };
  // The tie compares from year down to second, so a history stamp of 10:00:01 against a record of
  // 10:00:00 is afterRecord, and the reverse is endMissing.
  const bool later = fields(*stamp_) > fields(stamp);
  return ChainBreak{stampLine_, later ? BreakKind::afterRecord : BreakKind::endMissing, {}, {}};
}

}  // namespace kav::viewer
