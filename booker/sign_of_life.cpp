/*
 * Turns a sign of life into a line of text and back, and does the time arithmetic this needs. A
 * boot moment picks the form when writing, the number of bytes when reading, so the two lengths
 * must stay different. instantOf builds on wallSeconds, and decoding uses it to work out the boot
 * start, which an anchor does not store.
 */
#include "booker/sign_of_life.h"

#include <chrono>
#include <cstdio>

namespace kav::booker {

std::string encodeSignOfLife(const SignOfLife& sign) {
  if (sign.boot) {
    return encodeAnchor({anchorSignOfLife, sign.time, sign.utcOffset, *sign.boot});
  }
  // Every field within its width, so the line keeps its length.
  const std::int64_t bootStart = sign.bootStart < 0                 ? 0
                                 : sign.bootStart > 999'999'999'999 ? 999'999'999'999
                                                                    : sign.bootStart;
  char digits[16];
  std::snprintf(digits, sizeof digits, " %012lld\n", static_cast<long long>(bootStart));
  return wallTimeText(sign.time, sign.utcOffset) + digits;
}

std::optional<SignOfLife> decodeSignOfLife(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  SignOfLife sign;
  if (bytes.size() == anchorSize) {
    const auto anchor = decodeAnchor(bytes);
    if (!anchor || anchor->kind != anchorSignOfLife) return std::nullopt;
    sign.time = anchor->time;
    sign.utcOffset = anchor->utcOffset;
    sign.boot = anchor->boot;
    // The milliseconds are cut to whole seconds: 12345678 ms puts the boot start 12345 s before
    // the sign of life.
    sign.bootStart = instantOf(sign) - anchor->boot.sinceBootMs / 1000;
    return sign;
  }
  // The size is tested first, so that the fixed places 26 and 39 exist before they are read.
  if (bytes.size() != signOfLifeSize || text[wallTimeSize] != ' ' || text.back() != '\n' ||
      !readWallTime(text, 0, sign.time, sign.utcOffset) ||
      !readFixedNumber(text, wallTimeSize + 1, 12, false, sign.bootStart)) {
    return std::nullopt;
  }
  return sign;
}

std::int64_t wallSeconds(const WallClockTime& time) {
  using namespace std::chrono;
  const sys_days first = year{time.year} / month{static_cast<unsigned>(time.month)} / day{1};
  // Day 31 of February 1995 is 30 days after the 1st and so counts as 3 March.
  const std::int64_t days = first.time_since_epoch().count() + time.day - 1;
  return days * 86400 + std::int64_t{time.hour} * 3600 + std::int64_t{time.minute} * 60 +
         time.second;
}

WallClockTime wallClockOf(const ClockSnapshot& s) {
  return {s.year, s.month, s.day, s.hour, s.minute, s.second};
}

std::int64_t instantOf(const SignOfLife& sign) {
  return wallSeconds(wallClockOf(sign.time)) - sign.utcOffset;
}

std::int32_t SignOfLifeClock::utcOffsetAt(const WallClockTime& time, Occurrence which) {
  // The stored offset holds whichever pass is asked for, as it already tells the two apart.
  if (time == wallClockOf(sign_.time)) return sign_.utcOffset;
  return real_.utcOffsetAt(time, which);
}

}  // namespace kav::booker
