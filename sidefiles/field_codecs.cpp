#include "sidefiles/field_codecs.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/calendar.h"
#include "platform/float_bits.h"

namespace kav {

namespace {

constexpr std::size_t bootIdLength = 36;
constexpr std::string_view capitalHexDigits = "0123456789ABCDEF";
// The record's fields are signed 16-bit: no stamp of it, and no time it
// counts on to, lies outside these years.
constexpr std::int64_t smallestField = -32768;
constexpr std::int64_t largestField = 32767;
constexpr std::int32_t largestOffsetMinutes = widestUtcOffset / 60;
// 2^127, from which on no total can be stored, has 39 digits.
constexpr std::size_t largestWholeDigits = 39;

// At least `width` digits, "-" in front of a negative number.
std::string paddedNumber(std::int64_t value, std::size_t width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) {
    digits.insert(0, width - digits.size(), '0');
  }
  return value < 0 ? "-" + digits : digits;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// A number of a record's field as paddedNumber writes it, at the start of
// `text`, which moves past it: no further zeros, no "-0".
std::optional<int> takeNumber(std::string_view& text, std::size_t width) {
  const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
  std::size_t end = sign;
  while (end < text.size() && isDigit(text[end]) && end - sign <= width + 5) {
    ++end;
  }
  int value = 0;
  const char* first = text.data() + sign;
  if (std::from_chars(first, text.data() + end, value).ec != std::errc() ||
      value > -smallestField) {
    return std::nullopt;
  }
  value = sign != 0 ? -value : value;
  if (value > largestField || paddedNumber(value, width) != text.substr(0, end)) {
    return std::nullopt;
  }
  text.remove_prefix(end);
  return value;
}

// `text` starts with `c`, which is taken away.
bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

// Exactly two digits.
std::optional<int> takeTwoDigits(std::string_view& text) {
  if (text.size() < 2 || !isDigit(text[0]) || !isDigit(text[1])) {
    return std::nullopt;
  }
  const int value = (text[0] - '0') * 10 + (text[1] - '0');
  text.remove_prefix(2);
  return value;
}

// Three numbers joined by `separator`, the first of at least `firstWidth`
// digits, the others of at least two, and nothing after them.
std::optional<std::array<int, 3>> parseTriple(std::string_view text, std::size_t firstWidth,
                                              char separator) {
  std::array<int, 3> parts{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && !take(text, separator)) {
      return std::nullopt;
    }
    const auto number = takeNumber(text, i == 0 ? firstWidth : 2);
    if (!number) {
      return std::nullopt;
    }
    parts[i] = *number;
  }
  if (!text.empty()) {
    return std::nullopt;
  }
  return parts;
}

// A day that exists, of a year the record can hold: 2026-12-25.
std::optional<WallClockTime> takeDate(std::string_view& text) {
  const auto year = takeNumber(text, 4);
  if (!year || !take(text, '-')) return std::nullopt;
  const auto month = takeTwoDigits(text);
  if (!month || !take(text, '-')) return std::nullopt;
  const auto day = takeTwoDigits(text);
  if (!day || !isCalendarDate(*year, *month, *day)) return std::nullopt;
  return WallClockTime{*year, *month, *day, 0, 0, 0};
}

// The time of day into `time`: 18:20:05.
bool takeTimeOfDay(std::string_view& text, WallClockTime& time) {
  const auto hour = takeTwoDigits(text);
  if (!hour || *hour > 23 || !take(text, ':')) return false;
  const auto minute = takeTwoDigits(text);
  if (!minute || *minute > 59 || !take(text, ':')) return false;
  const auto second = takeTwoDigits(text);
  if (!second || *second > 59) return false;
  time.hour = *hour;
  time.minute = *minute;
  time.second = *second;
  return true;
}

// An offset from UTC in seconds, as +01:00, -03:30; "+00:00" for none.
std::optional<std::int32_t> takeOffset(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
  const bool west = text.front() == '-';
  text.remove_prefix(1);
  const auto hours = takeTwoDigits(text);
  if (!hours || !take(text, ':')) return std::nullopt;
  const auto minutes = takeTwoDigits(text);
  if (!minutes || *minutes > 59) return std::nullopt;
  const std::int32_t offset = *hours * 60 + *minutes;
  if (offset > largestOffsetMinutes || (west && offset == 0)) return std::nullopt;
  return (west ? -offset : offset) * 60;
}

}  // namespace

bool isBootId(std::string_view text) {
  if (text.size() != bootIdLength) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isLowerHex(text[i])) {
      return false;
    }
  }
  return true;
}

std::string isoTimeText(const HistoryTime& time) {
  const std::int64_t seconds = wallSeconds(time.wall);
  const std::int64_t days = floorDivide(seconds, 86400);
  const std::int64_t ofDay = seconds - days * 86400;
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(days, year, month, day);
  const std::int32_t offsetMinutes = time.utcOffset / 60;
  const std::int32_t offset = std::abs(offsetMinutes);
  return paddedNumber(year, 4) + "-" + paddedNumber(month, 2) + "-" + paddedNumber(day, 2) + "T" +
         paddedNumber(ofDay / 3600, 2) + ":" + paddedNumber(ofDay / 60 % 60, 2) + ":" +
         paddedNumber(ofDay % 60, 2) + (offsetMinutes < 0 ? "-" : "+") +
         paddedNumber(offset / 60, 2) + ":" + paddedNumber(offset % 60, 2);
}

std::optional<HistoryTime> parseIsoTime(std::string_view text) {
  auto date = takeDate(text);
  if (!date || !take(text, 'T') || !takeTimeOfDay(text, *date)) return std::nullopt;
  const auto offset = takeOffset(text);
  if (!offset || !text.empty()) return std::nullopt;
  return HistoryTime{*date, *offset};
}

std::string historyStatusText(std::string_view status) {
  if (status.empty()) {
    return "-";
  }
  std::string text;
  for (const char c : status) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x21 || byte > 0x7E || c == '%' || status == "-") {
      text += '%';
      text += capitalHexDigits[byte >> 4U];
      text += capitalHexDigits[byte & 0xFU];
    } else {
      text += c;
    }
  }
  return text;
}

std::optional<std::string> parseHistoryStatus(std::string_view text) {
  // The record holds one byte at most.
  std::string status;
  if (text.size() == 1 && text != "-") {
    status = std::string(text);
  } else if (text.size() == 3 && text[0] == '%') {
    const std::size_t high = capitalHexDigits.find(text[1]);
    const std::size_t low = capitalHexDigits.find(text[2]);
    if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
    status = std::string(1, static_cast<char>(high * 16 + low));
  } else if (text != "-") {
    return std::nullopt;
  }
  // Each byte in one form only.
  if (historyStatusText(status) != text) return std::nullopt;
  return status;
}

std::string historyHoursText(double hours) {
  // In whole ten-thousandths while a double holds them exactly: no
  // floating-point conversion of the C++ library, which would double the
  // size of every program.
  constexpr double exactLimit = 9007199254740992.0 / 10000.0;  // 2^53 ten-thousandths
  const double magnitude = hours < 0.0 ? -hours : hours;
  if (!(magnitude < exactLimit)) {
    std::array<char, 400> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.4f", hours);
    return std::string(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  const auto scaled = static_cast<std::uint64_t>(roundHalfAwayFromZero(magnitude * 10000.0));
  std::string digits = std::to_string(scaled / 10000) + "." +
                       paddedNumber(static_cast<std::int64_t>(scaled % 10000), 4);
  // No "-0.0000".
  return hours < 0.0 && scaled != 0 ? "-" + digits : digits;
}

std::optional<double> parseHistoryHours(std::string_view text) {
  const std::size_t sign = text.starts_with('-') ? 1 : 0;
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || point == sign || point - sign > largestWholeDigits ||
      text.size() != point + 5) {
    return std::nullopt;
  }
  for (std::size_t i = sign; i < text.size(); ++i) {
    if (i != point && !isDigit(text[i])) return std::nullopt;
  }
  // The C library's conversion rounds correctly, as the record's own parser
  // relies on; the programs set no locale, so the point is a point.
  const double value = std::strtod(std::string(text).c_str(), nullptr);
  const double magnitude = value < 0.0 ? -value : value;
  // Within what a total can be, and in the one form the writer gives that
  // value: no further zeros, no "-0.0000", no digits a double cannot hold.
  if (!(magnitude < powerOfTwo(127)) || historyHoursText(value) != text) {
    return std::nullopt;
  }
  return value;
}

std::string historyUnitsText(std::int64_t units) {
  const std::uint64_t magnitude =
      units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  std::string digits = std::to_string(magnitude / 10000) + ".";
  const std::string fraction = std::to_string(magnitude % 10000);
  digits += std::string(4 - fraction.size(), '0') + fraction;
  return units < 0 ? "-" + digits : digits;
}

std::optional<std::int64_t> parseHistoryUnits(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos || text.size() != point + 5) return std::nullopt;
  const auto whole = parseHistoryCount(text.substr(0, point));
  std::int64_t fraction = 0;
  for (const char c : text.substr(point + 1)) {
    if (!isDigit(c)) return std::nullopt;
    fraction = fraction * 10 + (c - '0');
  }
  std::int64_t units = 0;
  if (!whole || __builtin_mul_overflow(*whole, std::int64_t{10000}, &units) ||
      __builtin_add_overflow(units, fraction, &units) || (negative && units == 0)) {
    return std::nullopt;  // beyond 64 bits, or "-0.0000"
  }
  return negative ? -units : units;
}

std::string historyCountText(std::int64_t count) { return std::to_string(count); }

std::optional<std::int64_t> parseHistoryCount(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || !isDigit(text.front()) || error != std::errc() || at != end ||
      (text.size() > 1 && text.front() == '0')) {
    return std::nullopt;
  }
  return value;
}

std::string recordTimeText(const RecordTime& time) {
  return paddedNumber(time.hour, 2) + ":" + paddedNumber(time.minute, 2) + ":" +
         paddedNumber(time.second, 2);
}

std::optional<RecordTime> parseRecordTime(std::string_view text) {
  const auto parts = parseTriple(text, 2, ':');
  if (!parts) return std::nullopt;
  return RecordTime{(*parts)[0], (*parts)[1], (*parts)[2]};
}

std::string recordDateText(const RecordDate& date) {
  return paddedNumber(date.year, 4) + "-" + paddedNumber(date.month, 2) + "-" +
         paddedNumber(date.day, 2);
}

std::optional<RecordDate> parseRecordDate(std::string_view text) {
  const auto parts = parseTriple(text, 4, '-');
  if (!parts) return std::nullopt;
  return RecordDate{(*parts)[0], (*parts)[1], (*parts)[2]};
}

}  // namespace kav
