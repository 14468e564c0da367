/*
 * Reads one log line into a HistoryEvent, or refuses it whole. parseHistoryLine checks the CRC
 * over the body first, then splits the body at blanks and hands the words to parseStamp, kindOf,
 * decimal and decodeStatus; an empty result from one of them refuses the line. status and total
 * must come first and in that order, while later keys are looked up by name through
 * HistoryEvent::field. Nothing is kept between calls.
 */
#include "viewer/history_line.h"

#include <array>
#include <charconv>

#include "booker/sign_of_life.h"

namespace kav::viewer {

namespace {

// Entry n is the byte n after eight shift steps, worked out at compile time, so crc32 needs one
// lookup per byte.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

// Exactly `width` decimal digits.
bool digits(std::string_view text, std::size_t at, std::size_t width, int& value) {
  // On false, value may already hold some of the digits, so callers must not use it.
  if (at + width > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number as the lines write it: an optional "-", digits, a point and digits.
std::optional<double> decimal(std::string_view text) {
  // The character test is needed because from_chars alone would also take exponents, inf and nan.
  // "12" and "-1.5" pass; ".5", "5.", "-" and "1.2.3" do not.
  const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t point = text.find('.');
  if (text.size() == start || text.find_first_not_of("0123456789.", start) != text.npos ||
      point == start || point + 1 == text.size() ||
      (point != text.npos && text.find('.', point + 1) != text.npos)) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<EventKind> kindOf(std::string_view word) {
  if (word == "NEU") return EventKind::created;
  if (word == "AN") return EventKind::switchedOn;
  if (word == "AUS") return EventKind::switchedOff;
  if (word == "NACH") return EventKind::booked;
  if (word == "EDIT") return EventKind::edited;
  return std::nullopt;
}

}  // namespace

// Of a repeated key the first value counts. The view points into fields and must not outlive or
// survive a change of that vector.
std::optional<std::string_view> HistoryEvent::field(std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return std::string_view(value);
  }
  return std::nullopt;
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFU;
  for (const char b : bytes) c = crcTable[(c ^ static_cast<unsigned char>(b)) & 0xFFU] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

std::optional<Stamp> parseStamp(std::string_view text) {
  constexpr std::string_view shape = "0000-00-00T00:00:00+00:00";
  if (text.size() != shape.size()) return std::nullopt;
  // The 0 and + in the shape are placeholders for the digit and sign tests below; this loop checks
  // the separators alone.
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] != '0' && shape[i] != '+' && text[i] != shape[i]) return std::nullopt;
  }
  Stamp stamp;
  WallClockTime& w = stamp.wall;
  int offsetHours = 0;
  int offsetMinutes = 0;
  if (!digits(text, 0, 4, w.year) || !digits(text, 5, 2, w.month) || !digits(text, 8, 2, w.day) ||
      !digits(text, 11, 2, w.hour) || !digits(text, 14, 2, w.minute) ||
      !digits(text, 17, 2, w.second) || (text[19] != '+' && text[19] != '-') ||
      !digits(text, 20, 2, offsetHours) || !digits(text, 23, 2, offsetMinutes)) {
    return std::nullopt;
  }
  if (w.month < 1 || w.month > 12 || w.day < 1 || w.day > 31 || w.hour > 23 || w.minute > 59 ||
      w.second > 60 || offsetHours > 23 || offsetMinutes > 59) {
    return std::nullopt;
  }
  // The sign covers the minutes too: -03:30 gives -12600. Local time minus offset is UTC, so
  // 18:20:05+01:00 becomes the instant of 17:20:05 UTC.
  stamp.utcOffset = (text[19] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
  stamp.instant = booker::wallSeconds(w) - stamp.utcOffset;
  return stamp;
}

std::optional<std::string> decodeStatus(std::string_view text) {
  // Compared before decoding, so an encoded "%2D" still gives a real dash.
  if (text == "-") return std::string();
  std::string status;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      status += text[i];
      continue;
    }
    // Both hex digits must be there: "%4" at the end refuses the status, while "%41b" gives "Ab".
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    status += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return status;
}

std::optional<HistoryEvent> parseHistoryLine(std::string_view line) {
  constexpr std::string_view crcKey = " crc=";
  // The last " crc=" counts, and exactly eight characters must follow it; even a trailing carriage
  // return refuses the line.
  const std::size_t crcAt = line.rfind(crcKey);
  if (crcAt == line.npos || line.size() != crcAt + crcKey.size() + 8) return std::nullopt;
  std::uint32_t sum = 0;
  for (const char c : line.substr(crcAt + crcKey.size())) {
    const int v = hexValue(c);
    // hexValue also takes capitals, which the escapes in a status may use, but the check sum must
    // be in lower case.
    if (v < 0 || (c >= 'A' && c <= 'F')) return std::nullopt;
    sum = sum << 4 | static_cast<std::uint32_t>(v);
  }
  const std::string_view body = line.substr(0, crcAt);
  if (crc32(body) != sum) return std::nullopt;

  std::vector<std::string_view> words;
  // The loop also runs at the very end of body, so a trailing blank yields an empty word. Such
  // words, from doubled blanks too, lack an equals sign and refuse the line below.
  for (std::size_t at = 0; at <= body.size();) {
    const std::size_t blank = std::min(body.find(' ', at), body.size());
    words.push_back(body.substr(at, blank - at));
    at = blank + 1;
  }
  if (words.size() < 4) return std::nullopt;
  const auto time = parseStamp(words[0]);
  const auto kind = kindOf(words[1]);
  if (!time || !kind) return std::nullopt;
  HistoryEvent event;
  event.time = *time;
  event.kind = *kind;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::size_t equals = words[i].find('=');
    if (equals == 0 || equals == words[i].npos) return std::nullopt;
    // Split at the first equals sign, so a value may contain further ones.
    event.fields.emplace_back(words[i].substr(0, equals), words[i].substr(equals + 1));
  }
  if (event.fields.size() < 2 || event.fields[0].first != "status" ||
      event.fields[1].first != "total") {
    return std::nullopt;
  }
  const auto status = decodeStatus(event.fields[0].second);
  const auto total = decimal(event.fields[1].second);
  if (!status || !total) return std::nullopt;
  event.status = *status;
  event.totalText = event.fields[1].second;
  event.totalHours = *total;
  // Other kinds may lack since, but a malformed one refuses the line whatever its kind.
  if (const auto since = event.field("since")) {
    event.since = parseStamp(*since);
    if (!event.since) return std::nullopt;
  }
  if (const auto hours = event.field("hours")) {
    event.hours = decimal(*hours);
    if (!event.hours) return std::nullopt;
  }
  // historyRows dereferences since and hours for these two kinds without a test of its own, so it
  // depends on this check.
  const bool closes = event.kind == EventKind::switchedOff || event.kind == EventKind::booked;
  if (closes && (!event.since || !event.hours)) return std::nullopt;
  // An absent cause becomes an empty string, which endOf treats as an ordinary switch-off.
  event.cause = event.field("cause").value_or("");
  event.boot = event.field("boot").value_or("");
  return event;
}

}  // namespace kav::viewer
