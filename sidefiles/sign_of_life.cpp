/*
 * Turns the moment the computer was last known to run into one line and back, keeping no state
 * between calls. A known boot moment selects the anchor form, otherwise the line carries the boot
 * start itself; decoding picks the form by length. A missing, refused or malformed file gives the
 * same empty result.
 */
#include "sidefiles/sign_of_life.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/calendar.h"
#include "sidefiles/side_file.h"

namespace kav {

std::string encodeSignOfLife(const SignOfLife& sign) {
  if (sign.boot) {
    return encodeAnchor({anchorSignOfLife, sign.time, sign.utcOffset, *sign.boot});
  }
  const std::string wall = wallTimeText(sign.time, sign.utcOffset);
  // The reader takes exactly twelve digits, so a sign or a thirteenth digit would spoil the fixed
  // length.
  if (wall.empty() || sign.bootStart < 0 || sign.bootStart > 999'999'999'999) return {};
  char digits[32];
  std::snprintf(digits, sizeof digits, " %012lld\n", static_cast<long long>(sign.bootStart));
  return wall + digits;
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
    // An anchor holds no boot start, so it is derived: 90000 ms since boot puts it 90 seconds
    // before the instant. Needs time and offset set first.
    sign.bootStart = instantOf(sign) - anchor->boot.sinceBootMs / 1000;
    return sign;
  }
  // The length is tested first, which keeps the indexing after it within the text.
  if (bytes.size() != signOfLifeSize || text[wallTimeSize] != ' ' || text.back() != '\n' ||
      !readWallTime(text, 0, sign.time, sign.utcOffset) ||
      !readFixedNumber(text, wallTimeSize + 1, 12, false, sign.bootStart)) {
    return std::nullopt;
  }
  return sign;
}

SignOfLife signOfLifeNow(Clock& clock, BootClock& bootClock) {
  SignOfLife sign;
  sign.time = clock.read();
  sign.utcOffset = clock.utcOffsetAt(wallClockOf(sign.time), Occurrence::latest);
  sign.bootStart = bootClock.bootStart();
  // Of a boot that cannot be told, the first version, as before.
  BootMoment boot = bootMomentNow(bootClock);
  if (!boot.bootId.empty()) sign.boot = std::move(boot);
  return sign;
}

std::int64_t instantOf(const SignOfLife& sign) {
  // Local 16:00:00 at offset 3600 is 15:00:00 UTC.
  return wallSeconds(wallClockOf(sign.time)) - sign.utcOffset;
}

std::string signOfLifeName(std::string_view dataPath) {
  return sideFileName(dataPath, signOfLifeFileName);
}

std::optional<SignOfLife> readSignOfLife(DataFiles& files, std::string_view dataPath,
                                         SideFileUse use) {
  // One byte more than the longest sign of life: a longer file is none.
  std::array<std::uint8_t, largestSignOfLifeSize + 1> bytes{};
  std::size_t count = 0;
  if (!readSideFile(files, signOfLifeName(dataPath), bytes, count, use)) {
    return std::nullopt;
  }
  return decodeSignOfLife(std::span(bytes).first(count));
}

}  // namespace kav
