#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/anchor.h"
#include "platform/clock.h"

namespace kav::booker {

inline constexpr std::string_view signOfLifeFileName = "KAVLOR.LEB";

// When the computer was last known to run: the local time as the logger
// would have read it, the offset from UTC in force then (which pass of a
// repeated hour), and the start of that boot as the real-time clock saw it;
// since version 2 also the boot moment, which tells the boot whatever the
// clock said.
struct SignOfLife {
  ClockSnapshot time;
  std::int32_t utcOffset = 0;
  std::int64_t bootStart = 0;
  std::optional<BootMoment> boot;
  friend bool operator==(const SignOfLife&, const SignOfLife&) = default;
};

// Version 1, without a boot moment: one line of fixed length,
// "1995-01-03 16:00:00 +03600 000788799600\n", so that each write covers
// the one before entirely. Version 2 is an anchor (common/anchor.h) of
// the kind anchorSignOfLife, written when the boot moment is known.
inline constexpr std::size_t signOfLifeSize = 40;
inline constexpr std::size_t largestSignOfLifeSize = anchorSize;
std::string encodeSignOfLife(const SignOfLife& sign);
// Either version; empty for anything else.
std::optional<SignOfLife> decodeSignOfLife(std::span<const std::uint8_t> bytes);

// The wall-clock time read as if it were UTC, in seconds since 1970; the
// month must lie in 1..12, a day beyond the month counts on.
std::int64_t wallSeconds(const WallClockTime& time);
WallClockTime wallClockOf(const ClockSnapshot& snapshot);
// The moment of the sign of life, in seconds since 1970 UTC.
std::int64_t instantOf(const SignOfLife& sign);

// The clock as the sign of life saw it: reads its time, gives its offset
// for its own wall-clock time and asks the real clock's zone rules for any
// other; it never sets anything.
class SignOfLifeClock final : public Clock {
 public:
  explicit SignOfLifeClock(Clock& real) : real_(real) {}
  void show(const SignOfLife& sign) { sign_ = sign; }

  ClockSnapshot read() override { return sign_.time; }
  void setDate(std::uint16_t, std::uint16_t, std::uint16_t) override {}
  void setTime(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override {}
  std::int32_t utcOffsetAt(const WallClockTime& time, Occurrence which) override;

 private:
  Clock& real_;
  SignOfLife sign_;
};

}  // namespace kav::booker
