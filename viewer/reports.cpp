#include "viewer/reports.h"

#include <vector>

#include "accounting/account.h"
#include "accounting/accounting_texts.h"
#include "accounting/period_report.h"
#include "common/console_text.h"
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

double sessionHours(const std::vector<HistoryRow>& rows) {
  double hours = 0.0;
  for (const HistoryRow& row : rows) {
    if (row.kind == Kind::session) hours += row.hours;
  }
  return hours;
}

std::string rowText(const HistoryRow& row) {
  std::string out = momentColumn(row.start) + std::string(columnGap);
  switch (row.kind) {
    case Kind::session:
      out += row.how == SessionEnd::running ? padRight(std::string(text::stillRunning), momentWidth)
                                            : momentColumn(row.end);
      out += padLeft(hoursTenthsText(row.hours), hoursWidth) + "  " + std::string(endWord(row.how));
      break;
    case Kind::edit: {
      out += text::correction;
      bool first = true;
      for (const Change& change : changesOf(*row.event)) {
        if (!first) out += text::changeSeparator;
        first = false;
        const std::string_view german = germanField(change.field);
        out += german.empty() ? change.field + " " : std::string(german);
        out += change.before + std::string(text::changedTo) + change.after;
      }
      break;
    }
    case Kind::created:
      out += std::string(text::created) + hoursTenthsText(row.hours) +
             std::string(text::createdClosing);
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
    case Kind::created:
      json += "\"new\", \"time\": \"" + isoText(row.start) +
              "\", \"status\": " + jsonString(row.event->status());
      break;
  }
  return json + ", \"total_hours\": " + row.totalText + "}";
}

std::string rowCsv(const HistoryRow& row) {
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
      out = "new," + isoText(row.start) + ",,,,,";
      break;
  }
  return line(out + "," + row.totalText + "," + csvField(changes));
}

std::string listText(const KavzeigRun& run, const std::vector<HistoryRow>& rows) {
  std::string out = line(
      padRight(std::string(text::switchedOnColumn), momentWidth) + std::string(columnGap) +
      padRight(std::string(text::switchedOffColumn), momentWidth) +
      padLeft(std::string(text::hoursColumn), hoursWidth) + "  " + std::string(text::endColumn));
  for (const HistoryRow& row : rows) out += rowText(row);
  out += line(std::string(text::sumOpening) + hoursTenthsText(sessionHours(rows)) +
              std::string(text::sumClosing));
  return out + historyNotes(run, true);
}

std::string sumsText(const KavzeigRun& run, const std::vector<PeriodSum>& sums) {
  const Grouping grouping = run.options.grouping;
  const std::string_view column = grouping == Grouping::year    ? text::yearColumn
                                  : grouping == Grouping::month ? text::monthColumn
                                                                : text::dayColumn;
  std::string out =
      line(padRight(std::string(column), 10) + padLeft(std::string(text::hoursColumn), hoursWidth));
  double total = 0.0;
  for (const PeriodSum& sum : sums) {
    out += line(padRight(periodKey(sum.first, grouping, true), 10) +
                padLeft(hoursTenthsText(sum.hours), hoursWidth));
    total += sum.hours;
  }
  out +=
      line(std::string(text::sumOpening) + hoursTenthsText(total) + std::string(text::sumClosing));
  return out + historyNotes(run, true);
}

std::string historyHeadJson(const KavzeigRun& run) {
  std::string json = "{\n  \"format_version\": 1,\n";
  json += "  \"now\": \"" + isoText(run.now) + "\",\n";
  json += "  \"from\": " + optionalDate(run.options.from) + ",\n";
  json += "  \"to\": " + optionalDate(run.options.to) + ",\n";
  return json;
}

std::string historyTailJson(const KavzeigRun& run, double total) {
  return "  \"total_hours\": " + decimalText(total) + ",\n  \"history\": " + historyJson(run) +
         "\n}\n";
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

std::string historyReport(KavzeigRun& run) {
  Clock& clock = run.platform.clock;
  const Options& options = run.options;
  const std::vector<HistoryRow> rows = historyRows(run.history, runningSession(run));
  if (options.grouping != Grouping::none) {
    const std::vector<PeriodSum> sums =
        sumsPerPeriod(clock, rows, options.grouping, options.from, options.to);
    double total = 0.0;
    for (const PeriodSum& sum : sums) total += sum.hours;
    switch (options.form) {
      case Form::text:
        return inLocale(run.platform.console, sumsText(run, sums));
      case Form::csv: {
        std::string csv = "period,hours\n";
        for (const PeriodSum& sum : sums) {
          csv +=
              periodKey(sum.first, options.grouping, false) + "," + decimalText(sum.hours) + "\n";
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
      json += i == 0 ? "\n    " : ",\n    ";
      json += "{\"period\": \"" + periodKey(sums[i].first, options.grouping, false) +
              "\", \"hours\": " + decimalText(sums[i].hours) + "}";
    }
    json += sums.empty() ? "],\n" : "\n  ],\n";
    return json + historyTailJson(run, total);
  }
  const std::vector<HistoryRow> chosen = rowsInPeriod(clock, rows, options.from, options.to);
  switch (options.form) {
    case Form::text:
      return inLocale(run.platform.console, listText(run, chosen));
    case Form::csv: {
      std::string csv =
          "type,time,switched_on,switched_off,hours,end,boot_id,total_hours,changes\n";
      for (const HistoryRow& row : chosen) csv += rowCsv(row);
      return csv;
    }
    case Form::json:
      break;
  }
  std::string json = historyHeadJson(run) + "  \"entries\": [";
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    json += (i == 0 ? "\n    " : ",\n    ") + rowJson(chosen[i]);
  }
  json += chosen.empty() ? "],\n" : "\n  ],\n";
  return json + historyTailJson(run, sessionHours(chosen));
}

}  // namespace kav::viewer
