/*
 * Writes what kavzeig shows: the status as one finished string, the history piece by piece while
 * its lines are read. Small functions shape a row, a break or a sum as text, JSON or CSV, and
 * HistoryWriter picks among them by form and grouping. Its calls must come as head, then rows and
 * breaks, then tail, since the tail closes the JSON that the head opened. Ungrouped rows are
 * printed at once, grouped ones only added up for the tail. Text stays in code page 437 until
 * inLocale converts it for printing; JSON and CSV are made in UTF-8.
 */
#include "viewer/reports.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "accounting/account.h"
#include "accounting/accounting_texts.h"
#include "accounting/period_report.h"
#include "platform/charset.h"
#include "platform/cp437.h"
#include "runtime/console_text.h"
#include "viewer/format_helpers.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {

namespace {

using Kind = HistoryRow::Kind;

// Code page 437 text in UTF-8, with what JSON must escape escaped.
std::string jsonString(std::string_view cp437) {
  std::string quoted = "\"";
  for (const char c : cp437) {
    if (c == '"' || c == '\\') quoted += '\\';
    // The cast matters where char is signed: without it, codes from 128 up would become negative
    // indexes.
    quoted += cp437::utf8Glyphs[static_cast<unsigned char>(c)].text();
  }
  return quoted + "\"";
}

// A field of a CSV row (RFC 4180), from code page 437.
std::string csvField(std::string_view cp437) {
  // Quotes inside are doubled on the way, and the field is enclosed only if it holds a comma or a
  // quote: a,b becomes "a,b" and a"b becomes "a""b".
  std::string utf8;
  bool quote = false;
  for (const char c : cp437) {
    quote = quote || c == ',' || c == '"';
    if (c == '"') utf8 += '"';
    utf8 += cp437::utf8Glyphs[static_cast<unsigned char>(c)].text();
  }
  return quote ? "\"" + utf8 + "\"" : utf8;
}

// The width counts bytes. These are columns only while the text is in code page 437, one byte a
// character, so padding has to come before inLocale. A text that is too long is kept whole.
std::string padLeft(std::string text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string padRight(std::string text, std::size_t width) {
  return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

// As the logger writes an event: 3.1.1995 and 8:05.09.
std::string dateText(const WallClockTime& w) {
  return wholeNumber(w.day) + "." + wholeNumber(w.month) + "." + wholeNumber(w.year);
}

std::string timeText(const WallClockTime& w) {
  return wholeNumber(w.hour) + ":" + formatTwoDigits(static_cast<std::uint16_t>(w.minute)) + "." +
         formatTwoDigits(static_cast<std::uint16_t>(w.second));
}

// 10 for the date, a blank and 8 for the time, as 25.12.2026 and 18:20.05 need; shorter ones are
// filled up on the left by momentColumn.
constexpr std::size_t momentWidth = 19;
constexpr std::size_t hoursWidth = 10;
constexpr std::string_view columnGap = "   ";

std::string momentColumn(const Stamp& stamp) {
  return padLeft(dateText(stamp.wall), 10) + " " + padLeft(timeText(stamp.wall), 8);
}

std::string_view endWord(SessionEnd how) {
  switch (how) {
    case SessionEnd::booked:
      return text::endBooked;
    case SessionEnd::suspend:
      return text::endSuspend;
    case SessionEnd::running:
      return text::endRunning;
    case SessionEnd::off:
      break;
  }
  return text::endOff;
}

// These words go into JSON and CSV, where programs read them, so they are kept apart from the
// words endWord has for people.
std::string_view endName(SessionEnd how) {
  switch (how) {
    case SessionEnd::booked:
      return "booked";
    case SessionEnd::suspend:
      return "suspend";
    case SessionEnd::running:
      return "running";
    case SessionEnd::off:
      break;
  }
  return "off";
}

std::string_view groupingName(Grouping grouping) {
  switch (grouping) {
    case Grouping::month:
      return "month";
    case Grouping::year:
      return "year";
    // none is here only to complete the switch: sumsTail, the one caller, runs for grouped
    // histories alone.
    case Grouping::none:
    case Grouping::day:
      break;
  }
  return "day";
}

// One changed field of a correction: its name and the old and new values
// as the history wrote them, a status decoded.
struct Change {
  std::string field;
  std::string before;
  std::string after;
};

std::vector<Change> changesOf(const LoggedEvent& event) {
  std::vector<Change> changes;
  for (const auto& [key, value] : event.entry.fields) {
    // A changed field is recognized by its old value: the key with the prefix holds that, the key
    // without it the new value. A line without the new value gives "-".
    if (key.compare(0, history_key::wasPrefix.size(), history_key::wasPrefix) != 0) continue;
    const std::string field = key.substr(history_key::wasPrefix.size());
    Change change{field, value, std::string(event.field(field).value_or("-"))};
    if (change.field == "status") {
      // An old status that cannot be decoded stays as the history wrote it.
      change.before = parseHistoryStatus(change.before).value_or(change.before);
      change.after = event.status();
    } else if (change.field == "total") {
      change.after = event.totalText;
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

// The total a NEU line says it replaced.
std::optional<double> replacedTotal(const LoggedEvent& event) {
  const auto was =
      event.field(std::string(history_key::wasPrefix) + std::string(history_key::total));
  // Empty in two cases: the line names no old total, or the one it names cannot be read as hours.
  return was ? parseHistoryHours(*was) : std::nullopt;
}

std::string_view germanField(const std::string& field) {
  if (field == "status") return text::fieldStatus;
  if (field == "time") return text::fieldTime;
  if (field == "date") return text::fieldDate;
  if (field == "total") return text::fieldTotal;
  // An empty name makes correctionText fall back on the field's own.
  return {};
}

std::string line(std::string text) { return text + "\n"; }

// The lines on the history beside the record; skipped lines and breaks
// only where the history itself is shown.
std::string historyNotes(const KavzeigRun& run, bool withSkipped) {
  const HistoryFile& history = run.history;
  std::string notes;
  if (withSkipped && history.skipped > 0) {
    notes += line(std::string(text::skippedOpening) +
                  wholeNumber(static_cast<std::int64_t>(history.skipped)) +
                  std::string(history.skipped == 1 ? text::skippedOne : text::skippedMany));
  }
  // Damaged lines have the note above, so they are taken out of the count of breaks: 5 breaks with
  // 2 skipped lines leave 3. The subtraction is unsigned and relies on breakCount being no smaller
  // than skipped.
  const std::size_t unskipped = history.breakCount - history.skipped;
  if (withSkipped && history.wholly && unskipped > 0) {
    // Stays 0 when every break in the list is a damaged line; the note then gives the count
    // without a line number.
    std::size_t first = 0;
    for (const ChainBreak& found : history.breaks) {
      if (found.kind != BreakKind::damaged) {
        first = found.line;
        break;
      }
    }
    notes +=
        line(std::string(text::breaksOpening) + wholeNumber(static_cast<std::int64_t>(unskipped)) +
             std::string(unskipped == 1 ? text::breaksOne : text::breaksMany) +
             (first == 0 ? std::string()
                         : std::string(text::breaksFirstLine) +
                               wholeNumber(static_cast<std::int64_t>(first))) +
             ".");
  }
  if (run.recordBad) {
    notes += line(std::string(text::recordBad));
  }
  // At most one of these notes is given. The order matters: the totals can be compared only once
  // the history was read and has a last total.
  if (history.access == HistoryAccess::missing) {
    notes += line(std::string(text::historyMissing));
  } else if (history.access == HistoryAccess::unreadable) {
    notes += line(std::string(text::historyUnreadable));
  } else if (!history.last) {
    notes += line(std::string(text::historyEmpty));
  } else if (!historyAgrees(run)) {
    notes += line(std::string(text::historyDiffersOpening) + history.last->totalText +
                  std::string(text::historyDiffersMiddle) + decimalText(run.totalHours) +
                  std::string(text::historyDiffersClosing));
  }
  return notes;
}

std::string_view accessName(HistoryAccess access) {
  switch (access) {
    case HistoryAccess::read:
      return "read";
    case HistoryAccess::unreadable:
      return "unreadable";
    case HistoryAccess::missing:
      break;
  }
  return "missing";
}

std::string_view breakName(BreakKind kind) {
  switch (kind) {
    case BreakKind::damaged:
      return "damaged";
    case BreakKind::noted:
      return "lines_missing";
    case BreakKind::afterRecord:
      return "after_record";
    case BreakKind::endMissing:
      return "end_missing";
    case BreakKind::unexplained:
      break;
  }
  return "does_not_follow";
}

std::string countOrNull(bool known, std::size_t value) {
  return known ? std::to_string(value) : "null";
}

// The text is put into the JSON without quotes, as a number, so an empty one has to become null.
std::string hoursOrNull(const std::string& text) { return text.empty() ? "null" : text; }

// The history beside the record: what was read of it, and whether it
// tells one unbroken story that ends with the record. Counts of what only
// a reading of every line finds are null where only the end was read.
std::string historyJson(const KavzeigRun& run) {
  const HistoryFile& history = run.history;
  const bool counted = history.wholly;
  std::string json = "{\"present\": ";
  json += history.present ? "true" : "false";
  json += ", \"access\": \"" + std::string(accessName(history.access)) + "\"";
  json += ", \"lines\": " + countOrNull(counted, history.lines);
  json += ", \"skipped_lines\": " + countOrNull(counted, history.skipped);
  json += ", \"breaks\": " + countOrNull(counted, history.breakCount);
  json += ", \"break_lines\": ";
  if (!counted) {
    json += "null";
  } else {
    json += "[";
    for (std::size_t i = 0; i < history.breaks.size(); ++i) {
      json += (i == 0 ? "" : ", ") + std::to_string(history.breaks[i].line);
    }
    json += "]";
  }
  json += ", \"last_total_hours\": ";
  json += history.last ? decimalText(history.last->totalHours()) : "null";
  json += ", \"agrees_with_record\": ";
  // historyAgrees also returns true when there is nothing to compare. Here that has to read as
  // false, hence the conditions before it.
  json +=
      history.present && history.last && !run.recordBad && historyAgrees(run) ? "true" : "false";
  return json + "}";
}

// A break as a row of the list, where it is.
std::string breakText(const ChainBreak& found) {
  std::string out =
      std::string(text::breakLine) + wholeNumber(static_cast<std::int64_t>(found.line));
  switch (found.kind) {
    case BreakKind::damaged:
      out += text::breakDamaged;
      break;
    case BreakKind::noted:
      out += text::breakNoted;
      break;
    case BreakKind::unexplained:
      out += text::breakUnexplained;
      break;
    case BreakKind::afterRecord:
      out += text::breakAfterRecord;
      break;
    case BreakKind::endMissing:
      out += text::breakEndMissing;
      break;
  }
  // The step from one total to the other is shown only when both are known; otherwise the line
  // ends with the kind of break.
  if (!found.endedWith.empty() && !found.startsFrom.empty()) {
    out += ", " + found.endedWith + std::string(text::changedTo) + found.startsFrom;
  }
  return line(out);
}

std::string breakJson(const ChainBreak& found) {
  return "{\"type\": \"break\", \"line\": " + std::to_string(found.line) + ", \"kind\": \"" +
         std::string(breakName(found.kind)) +
         "\", \"ended_with_hours\": " + hoursOrNull(found.endedWith) +
         ", \"starts_from_hours\": " + hoursOrNull(found.startsFrom) + "}";
}

// The same on standard error, where CSV has no room for it.
std::string breakWarning(const std::string& path, const ChainBreak& found) {
  // Gives for example KAVLOR.LOG:12: does_not_follow: 100.5000 -> 101.0000.
  std::string out =
      path + ":" + std::to_string(found.line) + ": " + std::string(breakName(found.kind));
  if (!found.endedWith.empty() && !found.startsFrom.empty()) {
    out += ": " + found.endedWith + " -> " + found.startsFrom;
  }
  return out;
}

std::string optionalDate(const std::optional<CalendarDate>& date) {
  // The quotes are part of the value below, so that a date not given can be a bare null.
  if (!date) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "\"%04d-%02d-%02d\"", date->year, date->month, date->day);
  return text;
}

// The period of a sum: 2026-12-25, 2026-12 or 2026; 25.12.2026, 12.2026
// or 2026 in German.
std::string periodKey(const CalendarDate& date, Grouping grouping, bool german) {
  char text[32];
  if (grouping == Grouping::year) {
    std::snprintf(text, sizeof text, "%d", date.year);
  } else if (grouping == Grouping::month) {
    // The arguments change places together with the format: month before year for 12.2026, year
    // before month for 2026-12.
    std::snprintf(text, sizeof text, german ? "%d.%d" : "%04d-%02d",
                  german ? date.month : date.year, german ? date.year : date.month);
  } else if (german) {
    std::snprintf(text, sizeof text, "%d.%d.%d", date.day, date.month, date.year);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  }
  return text;
}

// --- the status ---------------------------------------------------------

std::string statusText(KavzeigRun& run) {
  // The account gets a copy, so that whatever it does with the record leaves run.record as it was
  // read.
  HoursRecord stored = run.record;
  const accounting::Account account(run.session, stored, run.snapshot);
  std::string out;
  out += line(std::string(text::since) + accounting::storedDateText(account) +
              std::string(text::afterDate) + accounting::storedTimeText(account) +
              std::string(run.running ? text::running : text::switchedOff));
  if (run.running) {
    // With the clock before the switch-on there is no session length worth showing, so a line
    // saying this takes its place.
    out += line(run.clockBeforeSwitchOn
                    ? std::string(text::clockBeforeSwitchOn)
                    : std::string(text::sessionOpening) + hoursTenthsText(run.sessionHours) +
                          std::string(text::sessionClosing));
  }
  out += line(std::string(accounting::text::totalOpening) + hoursTenthsText(run.totalHours) +
              std::string(accounting::text::totalClosing));
  if (run.running) {
    out +=
        line(std::string(text::withSessionOpening) +
             hoursTenthsText(run.totalHours + run.sessionHours) + std::string(text::hoursClosing));
  }
  return out + historyNotes(run, false);
}

std::string statusJson(const KavzeigRun& run) {
  const HoursRecord& r = run.record;
  // The record's own length decides how many bytes are taken; a length of 0 gives an empty string.
  const std::string status(reinterpret_cast<const char*>(&r.statusCharacter), r.statusLength);
  std::string json = "{\n";
  json += "  \"format_version\": 1,\n";
  json += "  \"now\": \"" + isoText(run.now) + "\",\n";
  json += "  \"running\": " + std::string(run.running ? "true" : "false") + ",\n";
  json += "  \"status\": " + jsonString(status) + ",\n";
  json += "  \"last_event\": \"" + isoText(run.lastEvent) + "\",\n";
  json += "  \"total_hours\": " + decimalText(run.totalHours) + ",\n";
  // null tells "no session" apart from a session of 0 hours.
  json += "  \"session_hours\": " + (run.running ? decimalText(run.sessionHours) : "null") + ",\n";
  json +=
      "  \"clock_before_switch_on\": " + std::string(run.clockBeforeSwitchOn ? "true" : "false") +
      ",\n";
  json +=
      "  \"total_with_session_hours\": " + decimalText(run.totalHours + run.sessionHours) + ",\n";
  json += "  \"history\": " + historyJson(run) + "\n";
  return json + "}\n";
}

// --- the history --------------------------------------------------------

// What the rows shown add up to: their sessions, their corrections (an
// edit's jump, a new log's reset) and the totals before and after them.
// Before plus sessions plus corrections is after, unless the chain breaks.
struct Reckoning {
  double sessions = 0.0;
  double corrections = 0.0;
  std::optional<double> before;
  std::optional<double> after;
  bool endsRunning = false;

  void count(const HistoryRow& row);
};

// Text that does not begin with a number counts as 0.
double totalOf(const HistoryRow& row) { return std::strtod(row.totalText.c_str(), nullptr); }

// The total a row found: a session's less its hours, an edit's old one, a
// new log's the one it replaced; its own where the line names none.
double totalBefore(const HistoryRow& row) {
  switch (row.kind) {
    case Kind::session:
      return totalOf(row) - row.hours;
    case Kind::edit:
      // An edit that changed only the time or date names no old total. It falls through to its own
      // total below and so adds 0 to the corrections.
      if (const auto old = row.event->field(std::string(history_key::wasPrefix) +
                                            std::string(history_key::total))) {
        if (const auto hours = parseHistoryHours(*old)) return *hours;
      }
      break;
    case Kind::created:
      if (const auto replaced = replacedTotal(*row.event)) return *replaced;
      break;
  }
  return totalOf(row);
}

void Reckoning::count(const HistoryRow& row) {
  // A session of 2.5 hours with the total 102.5 found 100; an edit from 102.5 to 90 then adds
  // -12.5. This leaves before 100, sessions 2.5, corrections -12.5 and after 90, and 100 + 2.5 -
  // 12.5 is 90.
  const double found = totalBefore(row);
  // Only the first row counted sets this, while `after` moves on with each row.
  if (!before) before = found;
  if (row.kind == Kind::session) {
    sessions += row.hours;
  } else {
    corrections += totalOf(row) - found;
  }
  after = totalOf(row);
  // Set anew by each row, so the last one decides which closing words reckoningText takes.
  endsRunning = row.kind == Kind::session && row.how == SessionEnd::running;
}

std::string signedTenths(double hours) {
  // The sign is read from the finished text and not from the number, so that it fits what is shown
  // after rounding. Whatever has no minus gets a plus.
  const std::string text = hoursTenthsText(hours);
  return text[0] == '-' ? text : "+" + text;
}

// A value of a correction in the list's own forms: 3.1.1995, 7:05.03 and
// hours to one decimal; a value of another form as the history wrote it.
std::string listValue(const std::string& field, const std::string& value) {
  int a = 0;
  int b = 0;
  int c = 0;
  char end = 0;
  // The %c catches anything after the seconds: 7:05:03 fills three values and becomes 7:05.03,
  // while 7:05:03x fills four and stays as written.
  if (field == "time" && std::sscanf(value.c_str(), "%d:%d:%d%c", &a, &b, &c, &end) == 3) {
    return timeText({0, 0, 0, a, b, c});
  }
  // The year may have a sign, the parts follow it after a '-' each.
  if (field == "date" && std::sscanf(value.c_str(), "%d-%d-%d%c", &a, &b, &c, &end) == 3) {
    return dateText({a, b, c, 0, 0, 0});
  }
  char* rest = nullptr;
  const double hours = std::strtod(value.c_str(), &rest);
  // The value must be a number to its very end. An empty one would also leave *rest at '\0', so it
  // is tested for itself.
  if (field == "total" && !value.empty() && *rest == '\0') return hoursTenthsText(hours);
  return value;
}

constexpr std::size_t lastColumn = 79;  // a row filled to its 80th ends at once

// The changes of a correction, each whole, wrapped under the second column.
std::string correctionText(const HistoryRow& row) {
  std::string out = std::string(text::correction);
  // rowText puts the moment and the gap in front of this text, so their 19 + 3 = 22 columns are
  // counted from the start.
  std::size_t column = momentWidth + columnGap.size() + out.size();
  bool first = true;
  for (const Change& change : changesOf(*row.event)) {
    const std::string_view german = germanField(change.field);
    std::string piece = german.empty() ? change.field + " " : std::string(german);
    piece += listValue(change.field, change.before) + std::string(text::changedTo) +
             listValue(change.field, change.after);
    const std::string separator = first ? "" : std::string(text::changeSeparator);
    // At column 60 a separator of 2 and a piece of 17 still fit, as 79 is not beyond the limit; a
    // piece of 18 goes to a new line at column 22. The first change is never moved, however long
    // it is.
    if (!first && column + separator.size() + piece.size() > lastColumn) {
      out += ",\n" + std::string(momentWidth + columnGap.size(), ' ');
      column = momentWidth + columnGap.size();
    } else {
      out += separator;
      column += separator.size();
    }
    out += piece;
    column += piece.size();
    first = false;
  }
  return out;
}

std::string offsetText(std::int32_t offset) {
  // The sign is taken off first, because the quotient and remainder of a negative offset would be
  // negative too: -12600 seconds give 3 and 30 and are written as -03:30.
  const std::int32_t magnitude = offset < 0 ? -offset : offset;
  return std::string(offset < 0 ? "-" : "+") +
         formatTwoDigits(static_cast<std::uint16_t>(magnitude / 3600)) + ":" +
         formatTwoDigits(static_cast<std::uint16_t>(magnitude / 60 % 60));
}

// Which wall-clock times the clocks show twice, once in each offset. Only
// a day whose offset changes has any; the day last asked about is kept,
// as the rows come in order and asking the zone's rules costs.
class RepeatedTimes {
 public:
  explicit RepeatedTimes(Clock& clock) : clock_(clock) {}
  bool at(const WallClockTime& wall) {
    const CalendarDate day = dateOf(wall);
    // known_ keeps the first question from being answered out of a day_ that no question has set.
    if (!known_ || !(day == day_)) {
      day_ = day;
      known_ = true;
      // The first second of the day at its earliest offset and the last at its latest enclose
      // every change between them. On a day that goes back from +02:00 to +01:00 they differ; on
      // an ordinary day they are equal, and no further question is asked for its rows.
      changes_ =
          clock_.utcOffsetAt({day.year, day.month, day.day, 0, 0, 0}, Occurrence::earliest) !=
          clock_.utcOffsetAt({day.year, day.month, day.day, 23, 59, 59}, Occurrence::latest);
    }
    // A time that comes only once has the same offset as its earliest and as its latest
    // occurrence.
    return changes_ && clock_.utcOffsetAt(wall, Occurrence::earliest) !=
                           clock_.utcOffsetAt(wall, Occurrence::latest);
  }

 private:
  Clock& clock_;
  CalendarDate day_;
  bool known_ = false;
  bool changes_ = false;
};

std::string sessionText(RepeatedTimes& repeated, const HistoryRow& row) {
  const bool running = row.how == SessionEnd::running;
  // A running session has no switch-off to show. Its words are padded to the width of a moment, so
  // that the hours stay in their column.
  std::string out =
      running ? padRight(std::string(text::stillRunning), momentWidth) : momentColumn(row.end);
  out += padLeft(hoursTenthsText(row.hours), hoursWidth) + "  " + std::string(endWord(row.how));
  // Where the wall-clock times alone mislead: across a change of the
  // offset, or in an hour that comes twice.
  if (row.start.utcOffset != row.end.utcOffset || repeated.at(row.start.wall) ||
      (!running && repeated.at(row.end.wall))) {
    // Both offsets are written even when they are equal, as for a session that lies wholly within
    // one pass of a repeated hour.
    out += "  " + offsetText(row.start.utcOffset) + std::string(text::changedTo) +
           offsetText(row.end.utcOffset);
  }
  return out;
}

std::string rowText(RepeatedTimes& repeated, const HistoryRow& row) {
  // Edits and new logs carry their time in row.start too, so the first column is the same for all
  // kinds.
  std::string out = momentColumn(row.start) + std::string(columnGap);
  switch (row.kind) {
    case Kind::session:
      out += sessionText(repeated, row);
      break;
    case Kind::edit:
      out += correctionText(row);
      break;
    case Kind::created:
      out += std::string(text::created) + hoursTenthsText(row.hours) +
             std::string(text::createdClosing);
      if (const auto replaced = replacedTotal(*row.event)) {
        out += std::string(text::createdReplaced) + hoursTenthsText(*replaced);
      }
      break;
  }
  return line(out);
}

std::string rowJson(const HistoryRow& row) {
  std::string json = "{\"type\": ";
  switch (row.kind) {
    case Kind::session:
      json += "\"session\", \"switched_on\": \"" + isoText(row.start) + "\", \"switched_off\": ";
      json += row.how == SessionEnd::running ? "null" : "\"" + isoText(row.end) + "\"";
      json += ", \"hours\": " + decimalText(row.hours);
      json += ", \"end\": \"" + std::string(endName(row.how)) + "\"";
      json += ", \"boot_id\": ";
      // The running session is made by runningSession, which sets no event, so the pointer is
      // tested here. Rows of the other kinds use theirs untested and must have one.
      json +=
          row.event == nullptr || row.event->boot.empty() ? "null" : jsonString(row.event->boot);
      break;
    case Kind::edit: {
      json += "\"edit\", \"time\": \"" + isoText(row.start) + "\", \"changes\": [";
      bool first = true;
      for (const Change& change : changesOf(*row.event)) {
        json += first ? "" : ", ";
        first = false;
        json += "{\"field\": " + jsonString(change.field) +
                ", \"old\": " + jsonString(change.before) +
                ", \"new\": " + jsonString(change.after) + "}";
      }
      json += "]";
      // Who made it, as the line says.
      const auto uid = row.event->field(history_key::uid);
      const auto user = row.event->field(history_key::user);
      // The uid is written as a bare JSON number, so only 1 to 10 digits pass, enough for the
      // highest 32-bit value, 4294967295. Anything else becomes null.
      const bool number = uid && !uid->empty() && uid->size() <= 10 &&
                          uid->find_first_not_of("0123456789") == std::string_view::npos;
      json += ", \"uid\": " + (number ? std::string(*uid) : std::string("null"));
      json += ", \"user\": " + (user ? jsonString(*user) : std::string("null"));
      break;
    }
    case Kind::created:
      json += "\"new\", \"time\": \"" + isoText(row.start) +
              "\", \"status\": " + jsonString(row.event->status());
      json += ", \"replaced_total_hours\": ";
      json += replacedTotal(*row.event) ? decimalText(*replacedTotal(*row.event)) : "null";
      break;
  }
  // totalText goes in without quotes, digit for digit as the row has it, so it must be a valid
  // JSON number.
  return json + ", \"total_hours\": " + row.totalText + "}";
}

std::string rowCsv(const HistoryRow& row) {
  std::string changes;
  std::string out;
  switch (row.kind) {
    case Kind::session:
      // The first seven of the nine columns that head names; the total and the changes are added
      // for all kinds at the end. The time of a session is its switch-off, so it repeats
      // switched_off and is empty while the session runs.
      out = "session," + (row.how == SessionEnd::running ? "" : isoText(row.end)) + "," +
            isoText(row.start) + "," + (row.how == SessionEnd::running ? "" : isoText(row.end)) +
            "," + decimalText(row.hours) + "," + std::string(endName(row.how)) + "," +
            (row.event == nullptr ? "" : csvField(row.event->boot));
      break;
    case Kind::edit:
      for (const Change& change : changesOf(*row.event)) {
        // All changes share one field, as in time=7:05:03->7:10:00;total=102.5000->90.0000.
        changes +=
            (changes.empty() ? "" : ";") + change.field + "=" + change.before + "->" + change.after;
      }
      // The five commas after the time leave switched_on to boot_id empty, so that the total and
      // the changes land in columns 8 and 9.
      out = "edit," + isoText(row.start) + ",,,,,";
      break;
    case Kind::created:
      changes = "status=" + row.event->status();
      if (const auto replaced = replacedTotal(*row.event)) {
        changes += ";total=" + decimalText(*replaced) + "->" + row.totalText;
      }
      out = "new," + isoText(row.start) + ",,,,,";
      break;
  }
  return line(out + "," + row.totalText + "," + csvField(changes));
}

std::string listHead() {
  return line(padRight(std::string(text::switchedOnColumn), momentWidth) + std::string(columnGap) +
              padRight(std::string(text::switchedOffColumn), momentWidth) +
              padLeft(std::string(text::hoursColumn), hoursWidth) + "  " +
              std::string(text::endColumn));
}

// The closing words come from the caller, because the list counts a session whole while the sums
// count only its part within the period.
std::string periodText(const Options& options, std::string_view closing) {
  if (!options.from && !options.to) return {};
  const auto german = [](const CalendarDate& d) { return periodKey(d, Grouping::day, true); };
  std::string out = std::string(text::periodOpening);
  if (options.from) out += std::string(text::periodFrom) + german(*options.from);
  if (options.from && options.to) out += " ";
  if (options.to) out += std::string(text::periodTo) + german(*options.to);
  return line(out + std::string(closing));
}

std::string reckoningText(const Reckoning& sum) {
  std::string out = line(std::string(text::sumOpening) + hoursTenthsText(sum.sessions) +
                         std::string(text::sumSessions) + signedTenths(sum.corrections) +
                         std::string(text::sumCorrections));
  // Both are empty when no row was counted, and the line with the totals is then left out.
  if (sum.before && sum.after) {
    out += line(std::string(text::totalsOpening) + hoursTenthsText(*sum.before) +
                std::string(text::totalsMiddle) + hoursTenthsText(*sum.after) +
                std::string(sum.endsRunning ? text::totalsClosingRunning : text::totalsClosing));
  }
  return out;
}

std::string listTail(const KavzeigRun& run, const Reckoning& sum) {
  return periodText(run.options, text::periodWholeSessions) + reckoningText(sum) +
         historyNotes(run, true);
}

std::string sumsHead(Grouping grouping) {
  const std::string_view column = grouping == Grouping::year    ? text::yearColumn
                                  : grouping == Grouping::month ? text::monthColumn
                                                                : text::dayColumn;
  return line(padRight(std::string(column), 10) +
              padLeft(std::string(text::hoursColumn), hoursWidth));
}

std::string sumText(const PeriodSum& sum, Grouping grouping) {
  return line(padRight(periodKey(sum.first, grouping, true), 10) +
              padLeft(hoursTenthsText(sum.hours), hoursWidth));
}

std::string sumsFoot(const KavzeigRun& run, const Reckoning& sum) {
  return periodText(run.options, text::periodPartsOnly) +
         line(std::string(text::sumOpening) + hoursTenthsText(sum.sessions) +
              std::string(text::sumSessionsOnly)) +
         line(std::string(text::correctionsOpening) + signedTenths(sum.corrections) +
              std::string(text::correctionsClosing)) +
         historyNotes(run, true);
}

std::string sumJson(const PeriodSum& sum, Grouping grouping) {
  return "{\"period\": \"" + periodKey(sum.first, grouping, false) +
         "\", \"hours\": " + decimalText(sum.hours) + "}";
}

std::string historyHeadJson(const KavzeigRun& run) {
  // 2: the sums have names of their own, total_hours is always a total.
  std::string json = "{\n  \"format_version\": 2,\n";
  json += "  \"now\": \"" + isoText(run.now) + "\",\n";
  json += "  \"from\": " + optionalDate(run.options.from) + ",\n";
  json += "  \"to\": " + optionalDate(run.options.to) + ",\n";
  return json;
}

std::string optionalDecimal(const std::optional<double>& value) {
  return value ? decimalText(*value) : "null";
}

// Ends the object that historyHeadJson began, for the list and the sums alike. The caller must
// have closed its array, with a comma after it, before this is printed.
std::string historyTailJson(const KavzeigRun& run, const Reckoning& sum) {
  return "  \"session_hours_sum\": " + decimalText(sum.sessions) +
         ",\n  \"correction_hours_sum\": " + decimalText(sum.corrections) +
         ",\n  \"total_hours_before\": " + optionalDecimal(sum.before) +
         ",\n  \"total_hours_after\": " + optionalDecimal(sum.after) +
         ",\n  \"history\": " + historyJson(run) + "\n}\n";
}

}  // namespace

std::string inLocale(const Console& console, std::string_view cp437) {
  const Charset& charset = console.charset();
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    // In code page 437 code 10 also has a picture, so a line break sent through the charset could
    // come out as a glyph instead of a new line.
    if (c == '\n') {
      out += c;
    } else {
      out += charset.glyph(static_cast<std::uint8_t>(c));
    }
  }
  return out;
}

std::string statusReport(KavzeigRun& run) {
  // The JSON is UTF-8 already; inLocale would take each of its bytes for a character of code page
  // 437.
  if (run.options.form == Form::json) return statusJson(run);
  return inLocale(run.platform.console, statusText(run));
}

namespace {

// Standard output in pieces of a size that keeps the memory flat.
class Printer {
 public:
  explicit Printer(StandardOutput& out) : out_(out) {}
  void operator()(std::string_view text) {
    // The text is added whole before the size is looked at, so a piece may be larger than
    // pieceSize: 65,000 bytes waiting and 1,000 more go out as 66,000.
    buffer_ += text;
    if (buffer_.size() >= pieceSize) flush();
  }
  void flush() {
    if (!buffer_.empty()) out_.write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t pieceSize = 64 * 1024;
  StandardOutput& out_;
  std::string buffer_;
};

// One VERLAUF run as it writes: the rows and breaks as the history is
// read, the sums and notes at the end.
struct HistoryWriter {
  KavzeigRun& run;
  Printer print;
  RepeatedTimes repeated;
  Period period;
  PeriodSums sums;
  Reckoning listed;       // the rows listed
  Reckoning corrections;  // beside the sums: the corrections of their days
  bool firstEntry = true;

  explicit HistoryWriter(KavzeigRun& kavzeig)
      : run(kavzeig),
        print(kavzeig.platform.standardOutput),
        repeated(kavzeig.platform.clock),
        period(periodOf(kavzeig.platform.clock, kavzeig.options.from, kavzeig.options.to)),
        sums(kavzeig.platform.clock, kavzeig.options.grouping, kavzeig.options.from,
             kavzeig.options.to, [&kavzeig] { kavzeig.session.terminal.checkBreak(); }) {}

  bool grouped() const { return run.options.grouping != Grouping::none; }
  // Breaks show where they are only in the whole list.
  bool whole() const { return !grouped() && !run.options.from && !run.options.to; }
  void entry(const std::string& json) {
    // The comma stands before each entry but the first, since nothing tells while reading whether
    // another one will follow.
    print((firstEntry ? "\n    " : ",\n    ") + json);
    firstEntry = false;
  }

  void head() {
    if (grouped()) return;  // the sums come at the end
    switch (run.options.form) {
      case Form::text:
        print(inLocale(run.platform.console, listHead()));
        break;
      case Form::csv:
        print("type,time,switched_on,switched_off,hours,end,boot_id,total_hours,changes\n");
        break;
      case Form::json:
        // Leaves the object and its array open; tail closes both.
        print(historyHeadJson(run) + "  \"entries\": [");
        break;
    }
  }

  void row(const HistoryRow& row) {
    run.session.terminal.checkBreak();
    if (grouped()) {
      // The sums get the row before any test of the period, as a session from outside may reach
      // into it; they were given both ends when they were built. Corrections have a single moment,
      // so for them inPeriod is enough.
      sums.add(row);
      if (row.kind != Kind::session && inPeriod(row, period)) corrections.count(row);
      return;
    }
    if (!inPeriod(row, period)) return;
    // Only rows that are shown are counted, so the totals before and after belong to the first and
    // last row of the list.
    listed.count(row);
    switch (run.options.form) {
      case Form::text:
        print(inLocale(run.platform.console, rowText(repeated, row)));
        break;
      case Form::csv:
        print(rowCsv(row));
        break;
      case Form::json:
        entry(rowJson(row));
        break;
    }
  }

  void broken(const ChainBreak& found) {
    // CSV reports breaks in each run, also with a grouping or a period, since standard error does
    // not disturb the rows. The other forms show them in place only in the whole list; for the
    // rest, the notes or the history object at the end count them.
    if (run.options.form == Form::csv) {
      writeStandardErrorLine(run.session, Priority::warning, breakWarning(historyName(), found));
    } else if (whole() && run.options.form == Form::text) {
      print(inLocale(run.platform.console, breakText(found)));
    } else if (whole()) {
      entry(breakJson(found));
    }
  }

  // run.dataFiles must still hold a value whenever a break or a note is written.
  std::string historyName() const { return run.dataFiles->historyName(); }

  void tail() {
    if (grouped()) {
      sumsTail();
    } else if (run.options.form == Form::text) {
      print(inLocale(run.platform.console, listTail(run, listed)));
    } else if (run.options.form == Form::json) {
      // An empty array closes right behind its bracket, as "entries": []; otherwise the bracket
      // gets a line of its own.
      print(firstEntry ? "],\n" : "\n  ],\n");
      print(historyTailJson(run, listed));
    }
    // Stands outside the branches because rows and sums in CSV both need the notes.
    if (run.options.form == Form::csv) csvNotes();
    // Whatever is below the size of a piece, often the whole report, is still in the buffer here
    // and would be lost without this.
    print.flush();
  }

  // The sums line by line, as many as the days, months or years.
  void sumsTail() {
    const std::vector<PeriodSum>& periods = sums.sums();
    const Grouping grouping = run.options.grouping;
    // row counts no session into corrections, so the sessions start at 0 here and grow by the
    // periods in the loop.
    Reckoning sum = corrections;
    sum.before = sum.after = std::nullopt;  // split sessions have no totals between them
    const Form form = run.options.form;
    if (form == Form::text) print(inLocale(run.platform.console, sumsHead(grouping)));
    if (form == Form::csv) print("period,hours\n");
    if (form == Form::json) {
      print(historyHeadJson(run) + "  \"grouping\": \"" + std::string(groupingName(grouping)) +
            "\",\n  \"sums\": [");
    }
    for (std::size_t i = 0; i < periods.size(); ++i) {
      run.session.terminal.checkBreak();
      // Adding up the periods and not the rows makes the foot the sum of the lines above it, also
      // where a session was cut at the edge of the period.
      sum.sessions += periods[i].hours;
      if (form == Form::text) print(inLocale(run.platform.console, sumText(periods[i], grouping)));
      if (form == Form::csv) {
        print(periodKey(periods[i].first, grouping, false) + "," + decimalText(periods[i].hours) +
              "\n");
      }
      if (form == Form::json)
        print((i == 0 ? "\n    " : ",\n    ") + sumJson(periods[i], grouping));
    }
    // The foot and the JSON tail have to wait for the loop, since only then is sum complete.
    if (form == Form::text) print(inLocale(run.platform.console, sumsFoot(run, sum)));
    if (form == Form::json) {
      print((periods.empty() ? "],\n" : "\n  ],\n") + historyTailJson(run, sum));
    }
  }

  // What the text says under the list, on standard error.
  void csvNotes() {
    const auto note = [this](const std::string& text) {
      writeStandardErrorLine(run.session, Priority::warning, text);
    };
    const HistoryFile& history = run.history;
    if (run.recordBad) note(run.dataFiles->dataName() + ": damaged");
    if (history.access == HistoryAccess::missing) {
      note(historyName() + ": missing");
    } else if (history.access == HistoryAccess::read && !history.last) {
      note(historyName() + ": no sound line");
    } else if (history.access == HistoryAccess::read && !historyAgrees(run)) {
      note(historyName() + ": ends with " + history.last->totalText + " hours, " +
           run.dataFiles->dataName() + " has " + decimalText(run.totalHours));
    }
  }
};

}  // namespace

void writeHistoryReport(KavzeigRun& run) {
  HistoryWriter writer(run);
  writer.head();
  if (run.history.access == HistoryAccess::read) {
    // A bad record is withheld as nullptr, so that nothing in the history is judged by it.
    readHistoryLines(run.historyFile, run.recordBad ? nullptr : &run.record, run.history,
                     {[&writer](const LoggedEvent& event) {
                        // An event that rowOf makes no row of is left out of the report.
                        if (const auto row = rowOf(event)) writer.row(*row);
                      },
                      [&writer](const ChainBreak& found) { writer.broken(found); }});
  }
  // The running session is the newest row, so it follows the lines read, and its total becomes the
  // last one counted. It is shown even when the history could not be read.
  if (const auto running = runningSession(run)) writer.row(*running);
  // Has to come last: it writes the sums of all the rows and the notes on run.history, which was
  // handed to the reader above.
  writer.tail();
}

}  // namespace kav::viewer
