/*
 * Turns an anchor into a text line of fixed length and back, and compares anchors with boots and
 * records. encodeAnchor() refuses values out of range, then joins wall time, boot id and boot
 * clock and appends a checksum of all before it. decodeAnchor() goes the other way: length and
 * separators first, then the checksum, then each field, giving nothing at the first mismatch.
 * Writer and reader share the wallFields ranges, so a wall time that one refuses is refused by the
 * other too.
 */
#include "sidefiles/anchor.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "platform/calendar.h"
#include "sidefiles/field_codecs.h"

namespace kav {

namespace {

// Only the length of this line is checked by the compiler; the offsets below must be kept in step
// by hand. The boot id starts at 7 + 26 + 1 = 34, the boot clock at 34 + 36 + 1 = 71 and the
// checksum at 71 + 12 + 1 + 3 + 1 = 88.
constexpr std::string_view pattern =
    "KAV2 a 0000-00-00 00:00:00 +00000 00000000-0000-0000-0000-000000000000 000000000000.000 "
    "00000000\n";
static_assert(pattern.size() == anchorSize);
constexpr std::string_view magic = "KAV2 ";
constexpr std::size_t kindAt = 5;
constexpr std::size_t wallAt = 7;
constexpr std::size_t bootIdAt = 34;
constexpr std::size_t bootIdSize = 36;
constexpr std::size_t sinceBootAt = 71;
constexpr std::size_t checksumAt = 88;
constexpr std::string_view nilBootId = "00000000-0000-0000-0000-000000000000";
// The most that 12 digits hold; one second more would widen the field and shift the checksum.
constexpr std::int64_t largestSeconds = 999'999'999'999;

// FNV-1a: enough to tell a whole line from a torn or edited one.
std::uint32_t checksumOf(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    // The cast keeps a negative char from spreading its sign into the upper bits; the product
    // wraps modulo 2^32 by intent of the unsigned type.
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
  }
  return hash;
}

// The fields of "2026-03-02 08:00:30 +03600" and the values each may hold:
// a clock's reading of a year of four digits, the C library's offsets.
struct WallField {
  // `at` counts from the start of the wall time, not of the anchor line; `width` includes the
  // sign.
  std::size_t at, width;
  bool withSign;
  std::int64_t low, high;
};
// The order is that of the values arrays: year, month, day, hour, minute, second, offset.
// fitsWallTime() and readWallTime() go by these indexes, so the two must change together. A second
// of 60 is refused.
constexpr std::array<WallField, 7> wallFields{{{0, 4, false, 1, 9999},
                                               {5, 2, false, 1, 12},
                                               {8, 2, false, 1, 31},
                                               {11, 2, false, 0, 23},
                                               {14, 2, false, 0, 59},
                                               {17, 2, false, 0, 59},
                                               {20, 6, true, -widestUtcOffset, widestUtcOffset}}};

// Every field within its range and the day one that exists.
bool fitsWallTime(const std::array<std::int64_t, 7>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] < wallFields[i].low || values[i] > wallFields[i].high) return false;
  }
  // 30 February passes the ranges above and is caught only here.
  return isCalendarDate(values[0], static_cast<int>(values[1]), static_cast<int>(values[2]));
}

}  // namespace

bool readFixedNumber(std::string_view text, std::size_t at, std::size_t width, bool withSign,
                     std::int64_t& value) {
  // substr() throws for a start beyond the end, but merely shortens a field that runs over it; the
  // size check below catches the latter.
  if (at > text.size()) return false;
  std::string_view field = text.substr(at, width);
  if (field.size() != width) return false;
  bool negative = false;
  if (withSign) {
    if (field.empty() || (field[0] != '+' && field[0] != '-')) return false;
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  // from_chars() accepts a minus sign of its own, so "+-0360" would pass without this test for
  // digits.
  if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc{} || end != field.data() + field.size()) return false;
  if (negative) value = -value;
  return true;
}

std::string wallTimeText(const ClockSnapshot& t, std::int32_t utcOffset) {
  if (!fitsWallTime({t.year, t.month, t.day, t.hour, t.minute, t.second, utcOffset})) return {};
  char text[64];
  // The width in %+06d counts the sign: 3600 becomes "+03600" and -3600 "-03600".
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u %+06d", unsigned{t.year},
                unsigned{t.month}, unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute},
                unsigned{t.second}, static_cast<int>(utcOffset));
  return std::string(text, wallTimeSize);
}

bool readWallTime(std::string_view text, std::size_t at, ClockSnapshot& time,
                  std::int32_t& utcOffset) {
  if (at > text.size() || text.size() - at < wallTimeSize) return false;
  constexpr std::string_view separators = "0000-00-00 00:00:00 +00000";
  // '0' and '+' mark places that readFixedNumber() checks later; only the dashes, colons and
  // spaces are compared here.
  for (std::size_t i = 0; i < separators.size(); ++i) {
    const char s = separators[i];
    if (s != '0' && s != '+' && text[at + i] != s) return false;
  }
  std::array<std::int64_t, 7> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const WallField& f = wallFields[i];
    if (!readFixedNumber(text, at + f.at, f.width, f.withSign, values[i])) return false;
  }
  // No day a clock never shows; no "-00000", which the writer never gives.
  if (!fitsWallTime(values) || text.substr(at + wallFields[6].at, 6) == "-00000") return false;
  const auto u = [&values](std::size_t i) { return static_cast<std::uint16_t>(values[i]); };
  // The results are set only after every check, so a failed read leaves the caller's values as
  // they were. Weekday and hundredths are not in the text and become 0.
  time = ClockSnapshot{u(0), u(1), u(2), 0, u(3), u(4), u(5), 0};
  utcOffset = static_cast<std::int32_t>(values[6]);
  return true;
}

BootMoment bootMomentNow(BootClock& bootClock) {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(bootClock.sinceBoot());
  return {bootClock.bootId(), since.count()};
}

bool sameBoot(const BootMoment& a, const BootMoment& b) {
  // Two unknown boots both have an empty id, and that equality must not count as the same boot.
  return !a.bootId.empty() && a.bootId == b.bootId;
}

std::string encodeAnchor(const Anchor& anchor) {
  const std::string wall = wallTimeText(anchor.time, anchor.utcOffset);
  const std::int64_t ms = anchor.boot.sinceBootMs;
  const bool known = anchor.kind == statusRunning || anchor.kind == statusSwitchedOff ||
                     anchor.kind == anchorSignOfLife;
  // The upper limit is the last millisecond that still prints in 12 digits and three decimals,
  // 999999999999.999.
  if (!known || wall.empty() || ms < 0 || ms > largestSeconds * 1000 + 999) return {};
  std::string line(magic);
  line += static_cast<char>(anchor.kind);
  line += ' ';
  line += wall;
  line += ' ';
  // An id in any other form is written as the nil id, which keeps the line's length and reads back
  // as unknown.
  line += isBootId(anchor.boot.bootId) ? anchor.boot.bootId : std::string(nilBootId);
  char numbers[48];
  // 12345678 ms becomes " 000000012345.678 ", both spaces included.
  std::snprintf(numbers, sizeof numbers, " %012lld.%03d ", static_cast<long long>(ms / 1000),
                static_cast<int>(ms % 1000));
  line += numbers;
  // The sum covers the line so far, up to and including the space before the checksum;
  // decodeAnchor() takes the same first 88 characters.
  std::snprintf(numbers, sizeof numbers, "%08x\n", static_cast<unsigned>(checksumOf(line)));
  line += numbers;
  return line;
}

std::optional<Anchor> decodeAnchor(std::span<const std::uint8_t> bytes) {
  // The exact size makes every fixed index below valid.
  if (bytes.size() != anchorSize) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text.starts_with(magic) || text[kindAt + 1] != ' ' || text[bootIdAt - 1] != ' ' ||
      text[sinceBootAt - 1] != ' ' || text[sinceBootAt + 12] != '.' ||
      text[checksumAt - 1] != ' ' || text.back() != '\n') {
    return std::nullopt;
  }
  // 64 bits hold any eight hex digits, up to ffffffff, without overflow. Capitals are refused, as
  // the writer gives small letters.
  std::int64_t checksum = 0;
  std::string_view hex = text.substr(checksumAt, 8);
  if (hex.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
      std::from_chars(hex.data(), hex.data() + hex.size(), checksum, 16).ptr !=
          hex.data() + hex.size() ||
      static_cast<std::uint32_t>(checksum) != checksumOf(text.substr(0, checksumAt))) {
    return std::nullopt;
  }
  Anchor anchor;
  anchor.kind = static_cast<std::uint8_t>(text[kindAt]);
  if (anchor.kind != statusRunning && anchor.kind != statusSwitchedOff &&
      anchor.kind != anchorSignOfLife) {
    return std::nullopt;
  }
  const std::string_view id = text.substr(bootIdAt, bootIdSize);
  std::int64_t seconds = 0;
  std::int64_t ms = 0;
  if (!readWallTime(text, wallAt, anchor.time, anchor.utcOffset) || !isBootId(id) ||
      !readFixedNumber(text, sinceBootAt, 12, false, seconds) ||
      !readFixedNumber(text, sinceBootAt + 13, 3, false, ms)) {
    return std::nullopt;
  }
  // The nil id becomes the empty string again, so sameBoot() matches it with nothing.
  if (id != nilBootId) anchor.boot.bootId = std::string(id);
  anchor.boot.sinceBootMs = seconds * 1000 + ms;
  return anchor;
}

// Weekday and hundredths are left out of the comparison: an anchor read back holds 0 for both.
bool anchorNames(const Anchor& anchor, const HoursRecord& r) {
  const ClockSnapshot& t = anchor.time;
  return anchor.kind != anchorSignOfLife && statusIs(r, anchor.kind) && r.year == t.year &&
         r.month == t.month && r.day == t.day && r.hour == t.hour && r.minute == t.minute &&
         r.second == t.second;
}

}  // namespace kav
