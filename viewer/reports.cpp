#include "viewer/reports.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "accounting/account.h"
#include "accounting/accounting_texts.h"
#include "accounting/period_report.h"
#include "common/console_text.h"
#include "common/program_end.h"
#include "platform/charset.h"
#include "platform/cp437.h"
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
    quoted += cp437::utf8Glyphs[static_cast<unsigned char>(c)].text();
  }
  return quoted + "\"";
}

// A field of a CSV row (RFC 4180), from code page 437.
std::string csvField(std::string_view cp437) {
  std::string utf8;
  bool quote = false;
  for (const char c : cp437) {
    quote = quote || c == ',' || c == '"';
    if (c == '"') utf8 += '"';
    utf8 += cp437::utf8Glyphs[static_cast<unsigned char>(c)].text();
  }
  return quote ? "\"" + utf8 + "\"" : utf8;
}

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
    if (key.compare(0, history_key::wasPrefix.size(), history_key::wasPrefix) != 0) continue;
    const std::string field = key.substr(history_key::wasPrefix.size());
    Change change{field, value, std::string(event.field(field).value_or("-"))};
    if (change.field == "status") {
      change.before = parseHistoryStatus(change.before).value_or(change.before);
      change.after = event.status();
    } else if (change.field == "total") {
      change.after = event.totalText;
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

std::string_view germanField(const std::string& field) {
  if (field == "status") return text::fieldStatus;
  if (field == "time") return text::fieldTime;
  if (field == "date") return text::fieldDate;
  if (field == "total") return text::fieldTotal;
  return {};
}

std::string line(std::string text) { return text + "\n"; }

// The lines on the history beside the record; skipped lines only where
// the history itself is shown.
std::string historyNotes(const KavzeigRun& run, bool withSkipped) {
  const HistoryFile& history = run.history;
  std::string notes;
  if (withSkipped && history.skipped > 0) {
    notes += line(std::string(text::skippedOpening) +
                  wholeNumber(static_cast<std::int64_t>(history.skipped)) +
                  std::string(history.skipped == 1 ? text::skippedOne : text::skippedMany));
  }
  if (!history.present) {
    notes += line(std::string(text::historyMissing));
  } else if (history.events.empty()) {
    notes += line(std::string(text::historyEmpty));
  } else if (!historyAgrees(run)) {
    notes += line(std::string(text::historyDiffersOpening) + history.events.back().totalText +
                  std::string(text::historyDiffersMiddle) + decimalText(run.totalHours) +
                  std::string(text::historyDiffersClosing));
  }
  return notes;
}

std::string historyJson(const KavzeigRun& run) {
  const HistoryFile& history = run.history;
  std::string json = "{\"present\": ";
  json += history.present ? "true" : "false";
  json += ", \"lines\": " + std::to_string(history.lines);
  json += ", \"skipped_lines\": " + std::to_string(history.skipped);
  json += ", \"last_total_hours\": ";
  json += history.events.empty() ? "null" : decimalText(history.events.back().totalHours());
  json += ", \"agrees_with_record\": ";
  json += history.present && historyAgrees(run) ? "true" : "false";
  return json + "}";
}

std::string optionalDate(const std::optional<CalendarDate>& date) {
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
  HoursRecord stored = run.record;
  const accounting::Account account(run.session, stored, run.snapshot);
  std::string out;
  out += line(std::string(text::since) + accounting::storedDateText(account) +
              std::string(text::afterDate) + accounting::storedTimeText(account) +
              std::string(run.running ? text::running : text::switchedOff));
  if (run.running) {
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
  const std::string status(reinterpret_cast<const char*>(&r.statusCharacter), r.statusLength);
  std::string json = "{\n";
  json += "  \"format_version\": 1,\n";
  json += "  \"now\": \"" + isoText(run.now) + "\",\n";
  json += "  \"running\": " + std::string(run.running ? "true" : "false") + ",\n";
  json += "  \"status\": " + jsonString(status) + ",\n";
  json += "  \"last_event\": \"" + isoText(run.lastEvent) + "\",\n";
  json += "  \"total_hours\": " + decimalText(run.totalHours) + ",\n";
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
};

double totalOf(const HistoryRow& row) { return std::strtod(row.totalText.c_str(), nullptr); }

// The total a row found: a session's less its hours, an edit's old one,
// a new log's the row before had (none for the first).
double totalBefore(const HistoryRow& row, std::optional<double> previous) {
  switch (row.kind) {
    case Kind::session:
      return totalOf(row) - row.hours;
    case Kind::edit:
      if (const auto old = row.event->field(std::string(history_key::wasPrefix) + "total")) {
        return std::strtod(std::string(*old).c_str(), nullptr);
      }
      return totalOf(row);
    case Kind::created:
      break;
  }
  return previous.value_or(totalOf(row));
}

// The total each new log replaced, by the row before it in the history.
std::map<const LoggedEvent*, double> replacedTotals(const std::vector<HistoryRow>& rows) {
  std::map<const LoggedEvent*, double> replaced;
  std::optional<double> previous;
  for (const HistoryRow& row : rows) {
    if (row.kind == Kind::created && previous) replaced[row.event] = *previous;
    previous = totalOf(row);
  }
  return replaced;
}

Reckoning reckon(const std::vector<HistoryRow>& shown,
                 const std::map<const LoggedEvent*, double>& replaced) {
  Reckoning sum;
  for (const HistoryRow& row : shown) {
    std::optional<double> previous;
    if (const auto found = replaced.find(row.event); found != replaced.end()) {
      previous = found->second;
    }
    const double before = totalBefore(row, previous);
    if (!sum.before) sum.before = before;
    if (row.kind == Kind::session) {
      sum.sessions += row.hours;
    } else {
      sum.corrections += totalOf(row) - before;
    }
    sum.after = totalOf(row);
    sum.endsRunning = row.how == SessionEnd::running && row.kind == Kind::session;
  }
  return sum;
}

std::string signedTenths(double hours) {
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
  if (field == "time" && std::sscanf(value.c_str(), "%d:%d:%d%c", &a, &b, &c, &end) == 3) {
    return timeText({0, 0, 0, a, b, c});
  }
  // The year may have a sign, the parts follow it after a '-' each.
  if (field == "date" && std::sscanf(value.c_str(), "%d-%d-%d%c", &a, &b, &c, &end) == 3) {
    return dateText({a, b, c, 0, 0, 0});
  }
  char* rest = nullptr;
  const double hours = std::strtod(value.c_str(), &rest);
  if (field == "total" && !value.empty() && *rest == '\0') return hoursTenthsText(hours);
  return value;
}

constexpr std::size_t lastColumn = 79;  // a row filled to its 80th ends at once

// The changes of a correction, each whole, wrapped under the second column.
std::string correctionText(const HistoryRow& row) {
  std::string out = std::string(text::correction);
  std::size_t column = momentWidth + columnGap.size() + out.size();
  bool first = true;
  for (const Change& change : changesOf(*row.event)) {
    const std::string_view german = germanField(change.field);
    std::string piece = german.empty() ? change.field + " " : std::string(german);
    piece += listValue(change.field, change.before) + std::string(text::changedTo) +
             listValue(change.field, change.after);
    const std::string separator = first ? "" : std::string(text::changeSeparator);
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
  const std::int32_t magnitude = offset < 0 ? -offset : offset;
  return std::string(offset < 0 ? "-" : "+") +
         formatTwoDigits(static_cast<std::uint16_t>(magnitude / 3600)) + ":" +
         formatTwoDigits(static_cast<std::uint16_t>(magnitude / 60 % 60));
}

// A wall-clock time that the clocks show twice, once in each offset.
bool repeated(Clock& clock, const Stamp& stamp) {
  return clock.utcOffsetAt(stamp.wall, Occurrence::earliest) !=
         clock.utcOffsetAt(stamp.wall, Occurrence::latest);
}

std::string sessionText(Clock& clock, const HistoryRow& row) {
  const bool running = row.how == SessionEnd::running;
  std::string out =
      running ? padRight(std::string(text::stillRunning), momentWidth) : momentColumn(row.end);
  out += padLeft(hoursTenthsText(row.hours), hoursWidth) + "  " + std::string(endWord(row.how));
  // Where the wall-clock times alone mislead: across a change of the
  // offset, or in an hour that comes twice.
  if (row.start.utcOffset != row.end.utcOffset || repeated(clock, row.start) ||
      (!running && repeated(clock, row.end))) {
    out += "  " + offsetText(row.start.utcOffset) + std::string(text::changedTo) +
           offsetText(row.end.utcOffset);
  }
  return out;
}

std::string rowText(Clock& clock, const HistoryRow& row,
                    const std::map<const LoggedEvent*, double>& replaced) {
  std::string out = momentColumn(row.start) + std::string(columnGap);
  switch (row.kind) {
    case Kind::session:
      out += sessionText(clock, row);
      break;
    case Kind::edit:
      out += correctionText(row);
      break;
    case Kind::created:
      out += std::string(text::created) + hoursTenthsText(row.hours) +
             std::string(text::createdClosing);
      if (const auto found = replaced.find(row.event); found != replaced.end()) {
        out += std::string(text::replacedOpening) + hoursTenthsText(found->second) +
               std::string(text::replacedClosing);
      }
      break;
  }
  return line(out);
}

std::string rowJson(const HistoryRow& row, const std::map<const LoggedEvent*, double>& replaced) {
  std::string json = "{\"type\": ";
  switch (row.kind) {
    case Kind::session:
      json += "\"session\", \"switched_on\": \"" + isoText(row.start) + "\", \"switched_off\": ";
      json += row.how == SessionEnd::running ? "null" : "\"" + isoText(row.end) + "\"";
      json += ", \"hours\": " + decimalText(row.hours);
      json += ", \"end\": \"" + std::string(endName(row.how)) + "\"";
      json += ", \"boot_id\": ";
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
      break;
    }
    case Kind::created: {
      const auto found = replaced.find(row.event);
      json += "\"new\", \"time\": \"" + isoText(row.start) +
              "\", \"status\": " + jsonString(row.event->status()) +
              ", \"replaced_total_hours\": " +
              (found == replaced.end() ? "null" : decimalText(found->second));
      break;
    }
  }
  return json + ", \"total_hours\": " + row.totalText + "}";
}

std::string rowCsv(const HistoryRow& row, const std::map<const LoggedEvent*, double>& replaced) {
  std::string changes;
  std::string out;
  switch (row.kind) {
    case Kind::session:
      out = "session," + (row.how == SessionEnd::running ? "" : isoText(row.end)) + "," +
            isoText(row.start) + "," + (row.how == SessionEnd::running ? "" : isoText(row.end)) +
            "," + decimalText(row.hours) + "," + std::string(endName(row.how)) + "," +
            (row.event == nullptr ? "" : csvField(row.event->boot));
      break;
    case Kind::edit:
      for (const Change& change : changesOf(*row.event)) {
        changes +=
            (changes.empty() ? "" : ";") + change.field + "=" + change.before + "->" + change.after;
      }
      out = "edit," + isoText(row.start) + ",,,,,";
      break;
    case Kind::created:
      changes = "status=" + row.event->status();
      if (const auto found = replaced.find(row.event); found != replaced.end()) {
        changes += ";total=" + decimalText(found->second) + "->" + row.totalText;
      }
      out = "new," + isoText(row.start) + ",,,,,";
      break;
  }
  return line(out + "," + row.totalText + "," + csvField(changes));
}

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
  if (sum.before && sum.after) {
    out += line(std::string(text::totalsOpening) + hoursTenthsText(*sum.before) +
                std::string(text::totalsMiddle) + hoursTenthsText(*sum.after) +
                std::string(sum.endsRunning ? text::totalsClosingRunning : text::totalsClosing));
  }
  return out;
}

// A break ends the run. The machine-readable forms get no "^C", so what
// they write stays empty rather than invalid.
void stopOnBreak(KavzeigRun& run) {
  if (run.options.form == Form::text) {
    run.session.terminal.checkBreak();
  } else if (run.platform.console.breakRequested()) {
    endProgram(ExitCode::breakOff);
  }
}

std::string listText(KavzeigRun& run, const std::vector<HistoryRow>& rows,
                     const std::map<const LoggedEvent*, double>& replaced) {
  std::string out = line(
      padRight(std::string(text::switchedOnColumn), momentWidth) + std::string(columnGap) +
      padRight(std::string(text::switchedOffColumn), momentWidth) +
      padLeft(std::string(text::hoursColumn), hoursWidth) + "  " + std::string(text::endColumn));
  for (const HistoryRow& row : rows) {
    stopOnBreak(run);
    out += rowText(run.platform.clock, row, replaced);
  }
  out += periodText(run.options, text::periodWholeSessions);
  out += reckoningText(reckon(rows, replaced));
  return out + historyNotes(run, true);
}

std::string sumsText(KavzeigRun& run, const std::vector<PeriodSum>& sums, double corrections) {
  const Grouping grouping = run.options.grouping;
  const std::string_view column = grouping == Grouping::year    ? text::yearColumn
                                  : grouping == Grouping::month ? text::monthColumn
                                                                : text::dayColumn;
  std::string out =
      line(padRight(std::string(column), 10) + padLeft(std::string(text::hoursColumn), hoursWidth));
  double total = 0.0;
  for (const PeriodSum& sum : sums) {
    stopOnBreak(run);
    out += line(padRight(periodKey(sum.first, grouping, true), 10) +
                padLeft(hoursTenthsText(sum.hours), hoursWidth));
    total += sum.hours;
  }
  out += periodText(run.options, text::periodPartsOnly);
  out += line(std::string(text::sumOpening) + hoursTenthsText(total) +
              std::string(text::sumSessionsOnly));
  out += line(std::string(text::correctionsOpening) + signedTenths(corrections) +
              std::string(text::correctionsClosing));
  return out + historyNotes(run, true);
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
    if (c == '\n') {
      out += c;
    } else {
      out += charset.glyph(static_cast<std::uint8_t>(c));
    }
  }
  return out;
}

std::string statusReport(KavzeigRun& run) {
  if (run.options.form == Form::json) return statusJson(run);
  return inLocale(run.platform.console, statusText(run));
}

namespace {

std::string sumsReport(KavzeigRun& run, const std::vector<HistoryRow>& rows) {
  const Options& options = run.options;
  const std::vector<PeriodSum> sums =
      sumsPerPeriod(run.platform.clock, rows, options.grouping, options.from, options.to,
                    [&run] { stopOnBreak(run); });
  // The corrections of the period belong to no day; they are named beside.
  std::vector<HistoryRow> corrections;
  for (const HistoryRow& row : rowsInPeriod(run.platform.clock, rows, options.from, options.to)) {
    if (row.kind != Kind::session) corrections.push_back(row);
  }
  Reckoning sum = reckon(corrections, replacedTotals(rows));
  sum.before = sum.after = std::nullopt;  // split sessions have no totals between them
  for (const PeriodSum& period : sums) sum.sessions += period.hours;
  switch (options.form) {
    case Form::text:
      return inLocale(run.platform.console, sumsText(run, sums, sum.corrections));
    case Form::csv: {
      std::string csv = "period,hours\n";
      for (const PeriodSum& period : sums) {
        stopOnBreak(run);
        csv += periodKey(period.first, options.grouping, false) + "," + decimalText(period.hours) +
               "\n";
      }
      return csv;
    }
    case Form::json:
      break;
  }
  std::string json = historyHeadJson(run);
  json += "  \"grouping\": \"" + std::string(groupingName(options.grouping)) + "\",\n";
  json += "  \"sums\": [";
  for (std::size_t i = 0; i < sums.size(); ++i) {
    stopOnBreak(run);
    json += i == 0 ? "\n    " : ",\n    ";
    json += "{\"period\": \"" + periodKey(sums[i].first, options.grouping, false) +
            "\", \"hours\": " + decimalText(sums[i].hours) + "}";
  }
  json += sums.empty() ? "],\n" : "\n  ],\n";
  return json + historyTailJson(run, sum);
}

}  // namespace

std::string historyReport(KavzeigRun& run) {
  const Options& options = run.options;
  const std::vector<HistoryRow> rows = historyRows(run.history, runningSession(run));
  if (options.grouping != Grouping::none) return sumsReport(run, rows);
  const std::vector<HistoryRow> chosen =
      rowsInPeriod(run.platform.clock, rows, options.from, options.to);
  const std::map<const LoggedEvent*, double> replaced = replacedTotals(rows);
  switch (options.form) {
    case Form::text:
      return inLocale(run.platform.console, listText(run, chosen, replaced));
    case Form::csv: {
      std::string csv =
          "type,time,switched_on,switched_off,hours,end,boot_id,total_hours,changes\n";
      for (const HistoryRow& row : chosen) {
        stopOnBreak(run);
        csv += rowCsv(row, replaced);
      }
      return csv;
    }
    case Form::json:
      break;
  }
  std::string json = historyHeadJson(run) + "  \"entries\": [";
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    stopOnBreak(run);
    json += (i == 0 ? "\n    " : ",\n    ") + rowJson(chosen[i], replaced);
  }
  json += chosen.empty() ? "],\n" : "\n  ],\n";
  return json + historyTailJson(run, reckon(chosen, replaced));
}

}  // namespace kav::viewer
