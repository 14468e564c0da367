#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datafiles/data_directory.h"
#include "platform/boot_clock.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "sidefiles/anchor.h"
#include "sidefiles/own_file.h"

namespace kav {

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
// the one before entirely. Version 2 is an anchor (sidefiles/anchor.h) of
// the kind anchorSignOfLife, written when the boot moment is known.
inline constexpr std::size_t signOfLifeSize = 40;
inline constexpr std::size_t largestSignOfLifeSize = anchorSize;
// Empty for one that no reader would read back, as for an anchor.
std::string encodeSignOfLife(const SignOfLife& sign);
// Either version; empty for anything else.
std::optional<SignOfLife> decodeSignOfLife(std::span<const std::uint8_t> bytes);

// The clocks' reading now, with the offset from UTC in force at it.
SignOfLife signOfLifeNow(Clock& clock, BootClock& bootClock);
// The moment of the sign of life, in seconds since 1970 UTC.
std::int64_t instantOf(const SignOfLife& sign);

// KAVLOR.LEB as formed from dataPath; empty when the cut to 79 characters
// leaves it the name of a data file.
std::string signOfLifeName(std::string_view dataPath);
// What the sign of life in the open directory of `files` holds, opened
// for `use` by the rules of every file beside the record (sidefiles/own_file.h);
// empty when it is missing, refused, unreadable or not a sign of life.
std::optional<SignOfLife> readSignOfLife(DataFiles& files, std::string_view dataPath,
                                         SideFileUse use);

}  // namespace kav
