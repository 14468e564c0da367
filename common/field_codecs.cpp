/*
 * Turns the values of a history line into text and back: times with their UTC offset, status
 * bytes, hours with four decimals, record stamps and boot ids. The parsers of times and stamps eat
 * a string_view from the front through small helpers that take a number, two digits or one
 * character, and they refuse a text with anything left over. The writers of times, stamps and
 * hours share paddedNumber. No function keeps state between calls, and a text of the wrong form is
 * told by an empty optional.
 */
#include "common/field_codecs.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/float_bits.h"
#include "platform/calendar.h"

namespace kav {

namespace {

constexpr std::size_t bootIdLength = 36;
constexpr std::string_view capitalHexDigits = "0123456789ABCDEF";

// At least `width` digits, "-" in front of a negative number.
std::string paddedNumber(std::int64_t value, std::size_t width) {
  // The sign does not count towards the width: -5 at width 2 becomes "-05", while 12345 at width 4
  // keeps all its digits.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) {
    digits.insert(0, width - digits.size(), '0');
  }
  return value < 0 ? "-" + digits : digits;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number of at least `width` digits, perhaps after a "-", at the
// start of `text`, which moves past it.
std::optional<int> takeNumber(std::string_view& text, std::size_t width) {
  const std::size_t sign = !text.empty() && text.front() == '-' ? 1 : 0;
  std::size_t end = sign;
  while (end < text.size() && isDigit(text[end])) {
    ++end;
  }
  int value = 0;
  const char* first = text.data() + sign;
  // Only the digits after the sign are converted, and a number too large for int is refused. The
  // view moves on success alone: with width 4, "2026-12" gives 2026 and leaves "-12".
  if (end - sign < width || std::from_chars(first, text.data() + end, value).ec != std::errc()) {
    return std::nullopt;
  }
  text.remove_prefix(end);
  return sign != 0 ? -value : value;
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
    // The separator is taken before the next number is tried, which keeps a joining "-" apart from
    // a sign: "2026--05-01" gives 2026, -5 and 1.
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

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // -1 marks a character that is no hex digit; parseHistoryStatus relies on it being negative.
  return -1;
}

bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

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
  // Rounding down rather than towards zero keeps the time of day within 0..86399: -1 second is day
  // -1 with 86399 left, written 23:59:59.
  const std::int64_t days = floorDivide(seconds, 86400);
  const std::int64_t ofDay = seconds - days * 86400;
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(days, year, month, day);
  // The sign is taken from the whole minutes, not the seconds, so an offset of -30 seconds reads
  // "+00:00". -19800 seconds are -330 minutes, written "-05:30".
  const std::int32_t offsetMinutes = time.utcOffset / 60;
  const std::int32_t offset = std::abs(offsetMinutes);
  return paddedNumber(year, 4) + "-" + paddedNumber(month, 2) + "-" + paddedNumber(day, 2) + "T" +
         paddedNumber(ofDay / 3600, 2) + ":" + paddedNumber(ofDay / 60 % 60, 2) + ":" +
         paddedNumber(ofDay % 60, 2) + (offsetMinutes < 0 ? "-" : "+") +
         paddedNumber(offset / 60, 2) + ":" + paddedNumber(offset % 60, 2);
}

std::optional<HistoryTime> parseIsoTime(std::string_view text) {
  HistoryTime time;
  WallClockTime& w = time.wall;
  const auto year = takeNumber(text, 4);
  if (!year || !take(text, '-')) return std::nullopt;
  const auto month = takeTwoDigits(text);
  if (!month || !take(text, '-')) return std::nullopt;
  const auto day = takeTwoDigits(text);
  if (!day || !take(text, 'T')) return std::nullopt;
  const auto hour = takeTwoDigits(text);
  if (!hour || !take(text, ':')) return std::nullopt;
  const auto minute = takeTwoDigits(text);
  if (!minute || !take(text, ':')) return std::nullopt;
  const auto second = takeTwoDigits(text);
  // An offset is required and must be numeric; a "Z" in its place is refused.
  if (!second || text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
  const bool west = text.front() == '-';
  text.remove_prefix(1);
  const auto offsetHours = takeTwoDigits(text);
  if (!offsetHours || !take(text, ':')) return std::nullopt;
  const auto offsetMinutes = takeTwoDigits(text);
  if (!offsetMinutes || !text.empty()) return std::nullopt;
  w = {*year, *month, *day, *hour, *minute, *second};
  // takeTwoDigits accepts no sign, so the fields that may be zero need only an upper bound here.
  if (w.month < 1 || w.month > 12 || w.day < 1 || w.day > 31 || w.hour > 23 || w.minute > 59 ||
      w.second > 59 || *offsetHours > 23 || *offsetMinutes > 59) {
    return std::nullopt;
  }
  // "+01:00" gives 3600 seconds, "-05:30" gives -19800.
  const std::int32_t offset = (*offsetHours * 60 + *offsetMinutes) * 60;
  time.utcOffset = west ? -offset : offset;
  return time;
}

std::string historyStatusText(std::string_view status) {
  if (status.empty()) {
    return "-";
  }
  std::string text;
  for (const char c : status) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Spaces must go, as they separate the fields of a line, and "%" must go, as it starts an
    // escape. "A B" becomes "A%20B", and a status that is just "-" becomes "%2D" so that it is not
    // read back as empty.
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
  if (text == "-") {
    return std::string();
  }
  if (text.empty()) {
    return std::nullopt;
  }
  std::string status;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie within the text, so "%4" at the end is refused. In "A%20B" the digits
      // 2 and 0 give 32, a space, and the index then skips them.
      const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
      if (low < 0) {
        return std::nullopt;
      }
      status += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c < 0x21 || c > 0x7E) {
      return std::nullopt;
    } else {
      status += c;
    }
  }
  return status;
}

std::string historyHoursText(double hours) {
  // In whole ten-thousandths while a double holds them exactly: no
  // floating-point conversion of the C++ library, which would double the
  // size of every program.
  constexpr double exactLimit = 9007199254740992.0 / 10000.0;  // 2^53 ten-thousandths
  const double magnitude = hours < 0.0 ? -hours : hours;
  // The negated test also sends NaN this way, which a plain >= would let through to the integer
  // conversion. The buffer holds the longest double: 309 digits, a sign, the point and four
  // decimals.
  if (!(magnitude < exactLimit)) {
    std::array<char, 400> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.4f", hours);
    return std::string(buffer.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  // 1243.8 becomes 12438000, then 1243 before the point and 8000 after it; the padding turns a
  // remainder of 5 into "0005".
  const auto scaled = static_cast<std::uint64_t>(roundHalfAwayFromZero(magnitude * 10000.0));
  std::string digits = std::to_string(scaled / 10000) + "." +
                       paddedNumber(static_cast<std::int64_t>(scaled % 10000), 4);
  // No "-0.0000".
  return hours < 0.0 && scaled != 0 ? "-" + digits : digits;
}

std::optional<double> parseHistoryHours(std::string_view text) {
  const std::size_t sign = text.starts_with('-') ? 1 : 0;
  const std::size_t point = text.find('.');
  // At least one digit before the point and exactly four after it. The npos test comes first
  // because point + 5 would wrap around otherwise.
  if (point == std::string_view::npos || point == sign || text.size() != point + 5) {
    return std::nullopt;
  }
  // Exact in ten-thousandths up to 15 digits before the point, else close.
  constexpr std::size_t exactDigits = 15;
  double whole = 0.0;
  std::uint64_t scaled = 0;
  for (std::size_t i = sign; i < text.size(); ++i) {
    if (i == point) {
      continue;
    }
    if (!isDigit(text[i])) {
      return std::nullopt;
    }
    const auto digit = static_cast<unsigned>(text[i] - '0');
    if (i < point) {
      whole = whole * 10.0 + digit;
    }
    scaled = scaled * 10 + digit;
  }
  // With 15 digits before the point and four after it `scaled` still fits 64 bits. "1243.8000"
  // gathers 12438000, and the single division gives 1243.8.
  const double value = point - sign <= exactDigits
                           ? static_cast<double>(scaled) / 10000.0
                           : whole + static_cast<double>(scaled % 10000) / 10000.0;
  return sign != 0 ? -value : value;
}

std::string recordTimeText(const RecordTime& time) {
  return paddedNumber(time.hour, 2) + ":" + paddedNumber(time.minute, 2) + ":" +
         paddedNumber(time.second, 2);
}

std::optional<RecordTime> parseRecordTime(std::string_view text) {
  // The numbers are checked for form only, not for range: "25:61:00" is accepted, so a stamp can
  // be kept just as stored.
  const auto parts = parseTriple(text, 2, ':');
  if (!parts) return std::nullopt;
  return RecordTime{(*parts)[0], (*parts)[1], (*parts)[2]};
}

std::string recordDateText(const RecordDate& date) {
  return paddedNumber(date.year, 4) + "-" + paddedNumber(date.month, 2) + "-" +
         paddedNumber(date.day, 2);
}

std::optional<RecordDate> parseRecordDate(std::string_view text) {
  // The year may have more than four digits but not fewer; month and day need two each.
  const auto parts = parseTriple(text, 4, '-');
  if (!parts) return std::nullopt;
  return RecordDate{(*parts)[0], (*parts)[1], (*parts)[2]};
}

}  // namespace kav
