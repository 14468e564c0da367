/*
 * Writes one history entry as a single line of text and reads such a line back. formatHistoryLine
 * puts down time, event, status, total and the further fields with single spaces between them,
 * then a CRC-32 over all of that and an LF. parseHistoryLine goes the other way: it checks the
 * line's bytes and checksum first, splits the body at its spaces, reads the four fixed fields by
 * position and hands the rest to takeField one by one. One part that does not fit refuses the
 * whole line, so a caller gets a complete entry or none. Writers and parsers have to change
 * together.
 */
#include "common/history.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "common/float_bits.h"
#include "platform/calendar.h"

namespace kav {

namespace {

// The leading space belongs to the key, so cutting the line here leaves exactly the text that the
// checksum was taken over.
constexpr std::string_view crcKey = " crc=";
constexpr std::size_t crcDigits = 8;
constexpr std::size_t bootIdLength = 36;
// The position in this list is the event's numeric value, in historyEventName as in eventNamed, so
// the order has to follow the enumerators of HistoryEvent.
constexpr std::array<std::string_view, 5> eventNames{"NEU", "AN", "AUS", "NACH", "EDIT"};
constexpr std::string_view hexDigits = "0123456789abcdef";
constexpr std::string_view capitalHexDigits = "0123456789ABCDEF";

// Built at compile time, one entry per byte value, for the bit-reflected CRC-32. Entry 128, for
// example, is shifted down to 1 in seven rounds, and the eighth turns it into 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < table.size(); ++n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
    }
    table[n] = c;
  }
  return table;
}();

// At least `width` digits, "-" in front of a negative number.
std::string paddedNumber(std::int64_t value, std::size_t width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) {
    // The zeros go in before the sign is added, so -7 at width 2 reads "-07" and not "0-7".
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
  // The width counts digits alone, so "-5" fails where two are asked for. Digits beyond the range
  // of int make from_chars report an error, which leaves `text` unmoved and keeps the negation
  // below from overflowing.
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
  // A sign is refused here, so the result lies in 0..99.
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
  // A rest means a fourth part or stray characters: "08:05:09:1" is refused, not cut short.
  if (!text.empty()) {
    return std::nullopt;
  }
  return parts;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Narrower than hexValue, which takes capitals too: a checksum or boot id has just one accepted
// spelling.
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// 8-4-4-4-12 small hex digits.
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

bool isWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

bool isKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    if (!((c >= 'a' && c <= 'z') || isDigit(c) || c == '.' || c == '_')) return false;
  }
  return true;
}

// Whether the value of a known key has its form; any value of another key does.
bool valueFits(std::string_view key, std::string_view value) {
  namespace k = history_key;
  // A key behind wasPrefix is judged by the key it stands for. This holds for total, status, time
  // and date, which are compared through `base`; since, hours, boot and cause are compared as
  // whole keys.
  const std::string_view base =
      key.starts_with(k::wasPrefix) ? key.substr(k::wasPrefix.size()) : key;
  if (key == k::since) return parseIsoTime(value).has_value();
  if (key == k::hours || base == k::total) return parseHistoryHours(value).has_value();
  if (base == k::status) return parseHistoryStatus(value).has_value();
  if (base == k::time) return parseRecordTime(value).has_value();
  if (base == k::date) return parseRecordDate(value).has_value();
  if (key == k::boot) return isBootId(value);
  if (key == k::cause) return isWord(value);
  // An unknown key passes, so a line with further keys stays readable.
  return true;
}

// The value of "key=value" when the token has that key.
std::optional<std::string_view> valueOf(std::string_view token, std::string_view key) {
  // The size test comes first because it keeps token[key.size()] in range. A token that ends at
  // its "=" passes with an empty value, which the parsers of status and total then refuse.
  if (token.size() <= key.size() || !token.starts_with(key) || token[key.size()] != '=') {
    return std::nullopt;
  }
  return token.substr(key.size() + 1);
}

std::vector<std::string_view> splitAtSpaces(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = text.find(' ', start);
    // For the last token `space` is npos and the count is huge; substr stops at the end of the
    // text. Two spaces in a row give an empty token, which makes parseHistoryLine refuse the line.
    // The tokens point into `text` and must not outlive it.
    tokens.push_back(text.substr(start, space - start));
    if (space == std::string_view::npos) {
      return tokens;
    }
    start = space + 1;
  }
}

std::optional<HistoryEvent> eventNamed(std::string_view name) {
  for (std::size_t i = 0; i < eventNames.size(); ++i) {
    if (eventNames[i] == name) {
      return static_cast<HistoryEvent>(i);
    }
  }
  return std::nullopt;
}

std::optional<std::uint32_t> parseCrc(std::string_view text) {
  if (text.size() != crcDigits) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    if (!isLowerHex(c)) {
      return std::nullopt;
    }
    // Eight digits of four bits each fill the 32 bits exactly, highest digit first.
    value = value << 4U | static_cast<std::uint32_t>(hexValue(c));
  }
  return value;
}

// The line without its LF and its checksum, when it is printable ASCII
// ending in one LF and the checksum fits; none otherwise.
std::optional<std::string_view> checkedBody(std::string_view line) {
  if (!line.ends_with('\n')) {
    return std::nullopt;
  }
  line.remove_suffix(1);
  // The final LF is off by now, so another one inside the line fails here. Bytes from 0x80 up fail
  // too, whether char is signed or not.
  for (const char c : line) {
    if (c < 0x20 || c > 0x7E) {
      return std::nullopt;
    }
  }
  // The last " crc=" counts; the same text further forward would be part of the body. parseCrc
  // wants exactly eight digits up to the end, so nothing can follow the checksum.
  const std::size_t crcAt = line.rfind(crcKey);
  if (crcAt == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view body = line.substr(0, crcAt);
  const auto crc = parseCrc(line.substr(crcAt + crcKey.size()));
  if (!crc || *crc != crc32(body)) {
    return std::nullopt;
  }
  return body;
}

// One key=value after the fixed fields: a known key, once, with a value
// that fits it; false for anything else.
bool takeField(HistoryEntry& entry, std::string_view token) {
  // The first "=" splits the token, so a value may contain further ones.
  const std::size_t equals = token.find('=');
  if (equals == std::string_view::npos) {
    return false;
  }
  const std::string_view key = token.substr(0, equals);
  const std::string_view value = token.substr(equals + 1);
  // Status and total have their fixed places and may not come again as further fields, though
  // their forms behind wasPrefix may. entry.field finds a key that an earlier token has already
  // set.
  if (!isKey(key) || value.empty() || !valueFits(key, value) || key == history_key::status ||
      key == history_key::total || entry.field(key)) {
    return false;
  }
  entry.fields.push_back({std::string(key), std::string(value)});
  return true;
}

}  // namespace

std::string_view historyEventName(HistoryEvent event) {
  // The index is not checked, so `event` must be one of the enumerators that eventNames covers.
  return eventNames[static_cast<std::size_t>(event)];
}

std::optional<std::string_view> HistoryEntry::field(std::string_view key) const {
  for (const HistoryField& f : fields) {
    if (f.key == key) {
      // The view points into the entry's own string, so it lasts only while the entry and its
      // fields stay unchanged.
      return f.value;
    }
  }
  return std::nullopt;
}

// The register starts with all bits set and is inverted at the end, as in the common CRC-32:
// "123456789" gives 0xCBF43926, and an empty text gives 0.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (const char c : bytes) {
    crc = crcTable[(crc ^ static_cast<std::uint8_t>(c)) & 0xFFU] ^ (crc >> 8U);
  }
  return crc ^ 0xFFFFFFFFU;
}

std::string isoTimeText(const HistoryTime& time) {
  const std::int64_t seconds = wallSeconds(time.wall);
  // Going through a plain count of seconds is what carries a field beyond its range: a second of
  // 60 ends up in the next minute, and if need be in the next day.
  const std::int64_t days = floorDivide(seconds, 86400);
  const std::int64_t ofDay = seconds - days * 86400;
  std::int64_t year = 0;
  int month = 0;
  int day = 0;
  civilFromDays(days, year, month, day);
  // Seconds beyond a whole minute are dropped, so an offset that has them does not come back the
  // same from parseIsoTime.
  const std::int32_t offsetMinutes = time.utcOffset / 60;
  const std::int32_t offset = std::abs(offsetMinutes);
  return paddedNumber(year, 4) + "-" + paddedNumber(month, 2) + "-" + paddedNumber(day, 2) + "T" +
         paddedNumber(ofDay / 3600, 2) + ":" + paddedNumber(ofDay / 60 % 60, 2) + ":" +
         paddedNumber(ofDay % 60, 2) + (offsetMinutes < 0 ? "-" : "+") +
         paddedNumber(offset / 60, 2) + ":" + paddedNumber(offset % 60, 2);
}

std::optional<HistoryTime> parseIsoTime(std::string_view text) {
  HistoryTime time;
  // `w` refers to the wall time inside `time`, so filling it below fills the result.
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
  if (!second || text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
  const bool west = text.front() == '-';
  text.remove_prefix(1);
  const auto offsetHours = takeTwoDigits(text);
  if (!offsetHours || !take(text, ':')) return std::nullopt;
  const auto offsetMinutes = takeTwoDigits(text);
  if (!offsetMinutes || !text.empty()) return std::nullopt;
  w = {*year, *month, *day, *hour, *minute, *second};
  // Out-of-range fields are refused here, not carried over as isoTimeText does. The year has no
  // bound beyond that of int.
  if (w.month < 1 || w.month > 12 || w.day < 1 || w.day > 31 || w.hour > 23 || w.minute > 59 ||
      w.second > 59 || *offsetHours > 23 || *offsetMinutes > 59) {
    return std::nullopt;
  }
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
    // The test of the whole status against "-" matters for that one case only: unescaped it would
    // read back as an empty status. A byte 0xE4 becomes "%E4", its high half first.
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
  // This has to come before the loop, which would take "-" for an ordinary character.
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
      // When the first digit is bad, `low` becomes -1 as well, so the one test below covers both.
      // Small hex digits are accepted here although the writer uses capitals.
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
  // Infinity and NaN end up here as well as large numbers, because no comparison with NaN is true.
  // Their text has no point, so parseHistoryHours refuses it.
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
  // ".5000", "5" and "5.25" are all refused; a second point fails the digit test in the loop.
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
  // Gathering an integer and dividing once rounds only once for ordinary values: "0.1000" gives
  // 1000 / 10000, the same double as 0.1.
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

// Keys and values of the further fields are written as they stand, so the caller has to supply
// what takeField accepts. An empty value makes the line unreadable, and a space in a value would
// split it on reading. The literal "status=" and "total=" have to match the keys in history_key.
std::string formatHistoryLine(const HistoryEntry& entry) {
  std::string line = isoTimeText(entry.time);
  line += ' ';
  line += historyEventName(entry.event);
  line += " status=" + historyStatusText(entry.status);
  line += " total=" + historyHoursText(entry.total);
  for (const HistoryField& f : entry.fields) {
    line += ' ' + f.key + '=' + f.value;
  }
  // Taken before the key and the LF are added, since checkedBody sums the body without them.
  const std::uint32_t crc = crc32(line);
  line += crcKey;
  // From the top four bits down, with leading zeros kept, as parseCrc insists on eight digits.
  for (int shift = 28; shift >= 0; shift -= 4) {
    line += hexDigits[(crc >> static_cast<unsigned>(shift)) & 0xFU];
  }
  line += '\n';
  return line;
}

std::optional<HistoryEntry> parseHistoryLine(std::string_view line) {
  // Nothing is interpreted before the checksum fits, so a line that was cut off or altered is
  // normally dropped here. `body` and the tokens are views into `line`; the entry gets copies.
  const auto body = checkedBody(line);
  if (!body) {
    return std::nullopt;
  }
  const std::vector<std::string_view> tokens = splitAtSpaces(*body);
  // Time, event, status and total are required, which also keeps the indexes below in range.
  if (tokens.size() < 4) {
    return std::nullopt;
  }
  HistoryEntry entry;
  const auto time = parseIsoTime(tokens[0]);
  const auto event = eventNamed(tokens[1]);
  const auto statusValue = valueOf(tokens[2], history_key::status);
  const auto totalValue = valueOf(tokens[3], history_key::total);
  // A wrong key in the third or fourth place gives no value and then no result, so all failures
  // meet in the one test below.
  const auto status = statusValue ? parseHistoryStatus(*statusValue) : std::nullopt;
  const auto total = totalValue ? parseHistoryHours(*totalValue) : std::nullopt;
  if (!time || !event || !status || !total) {
    return std::nullopt;
  }
  entry.time = *time;
  entry.event = *event;
  entry.status = *status;
  entry.total = *total;
  // The fields keep the order of the line, which lets formatHistoryLine write them back in the
  // same order.
  for (std::size_t i = 4; i < tokens.size(); ++i) {
    if (!takeField(entry, tokens[i])) {
      return std::nullopt;
    }
  }
  // A switch-off says which period it ends.
  const bool endsPeriod =
      entry.event == HistoryEvent::switchedOff || entry.event == HistoryEvent::booked;
  // Presence is enough here, because takeField has already refused a value that is no time or no
  // number of hours.
  if (endsPeriod && (!entry.field(history_key::since) || !entry.field(history_key::hours))) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace kav
