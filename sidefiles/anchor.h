#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/record.h"
#include "platform/boot_clock.h"
#include "platform/clock.h"

namespace kav {

// A moment pinned to the boot it happened in: the kernel's boot id and the
// boot-time clock, which no one can set. Two moments of one boot differ by
// the time that truly passed, whatever the wall clock did in between.
struct BootMoment {
  std::string bootId;  // 36 characters as the kernel writes it; empty when unknown
  std::int64_t sinceBootMs = 0;
  friend bool operator==(const BootMoment&, const BootMoment&) = default;
};

// What the boot clock says now.
BootMoment bootMomentNow(BootClock& bootClock);

// True when both moments are of one boot that is known.
bool sameBoot(const BootMoment& a, const BootMoment& b);

// What an anchor stands for: the record's status after the event, or a sign
// of life, which names no event.
inline constexpr std::uint8_t anchorSignOfLife = 'L';

// The anchor of an event or a sign of life: the wall-clock time as the
// record holds it (the event's stamp), the offset from UTC in force then
// (which pass of a repeated hour), and the boot moment.
struct Anchor {
  std::uint8_t kind = statusRunning;  // statusRunning, statusSwitchedOff or anchorSignOfLife
  ClockSnapshot time;                 // year to second; weekday and hundredths are not kept
  std::int32_t utcOffset = 0;
  BootMoment boot;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// One line of fixed length, version 2 (version 1 is the sign of life
// without a boot: sidefiles/sign_of_life.h):
// "KAV2 a 2026-03-02 08:00:30 +03600 <boot id> 000000012345.678 1a2b3c4d\n"
// with the nil id for an unknown boot and a checksum of what comes before
// it, so that a line written half over another is no anchor.
inline constexpr std::size_t anchorSize = 97;
// Empty for an anchor that no reader would read back: a time that is no
// clock's reading of a year of four digits, an offset beyond the C
// library's, a boot-time clock beyond 12 digits of seconds.
std::string encodeAnchor(const Anchor& anchor);
// Empty for anything that is not such a line.
std::optional<Anchor> decodeAnchor(std::span<const std::uint8_t> bytes);

// The pieces the sign of life's first line shares: "2026-03-02 08:00:30
// +03600" (empty, and not read, beyond what a reader takes), a field of
// digits at a fixed place.
inline constexpr std::size_t wallTimeSize = 26;
std::string wallTimeText(const ClockSnapshot& time, std::int32_t utcOffset);
bool readWallTime(std::string_view text, std::size_t at, ClockSnapshot& time,
                  std::int32_t& utcOffset);
// `width` characters from `at`, all digits after the sign where `withSign`.
bool readFixedNumber(std::string_view text, std::size_t at, std::size_t width, bool withSign,
                     std::int64_t& value);

// The anchor of the event the record names now: a switch-on or switch-off
// with the record's status and stamp.
bool anchorNames(const Anchor& anchor, const HoursRecord& record);

}  // namespace kav
