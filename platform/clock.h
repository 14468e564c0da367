#pragma once

#include <cstdint>

namespace kav {

struct ClockSnapshot {
  std::uint16_t year = 0;  // four digits
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t dayOfWeek = 0;  // 0 is Sunday
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t hundredths = 0;
  friend constexpr bool operator==(const ClockSnapshot&, const ClockSnapshot&) = default;
};

// A local wall-clock time as the record or the snapshot holds it; fields
// beyond their range count on into the next unit.
struct WallClockTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend constexpr bool operator==(const WallClockTime&, const WallClockTime&) = default;
};

// Which instant a wall-clock time stands for when the clocks went back and
// it occurs twice, or went forward and it does not occur at all.
enum class Occurrence : std::uint8_t { earliest, latest };

// The system clock in local time. Setting is best effort: the caller
// never learns whether it worked.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockSnapshot read() = 0;
  // Keeps the time of day.
  virtual void setDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) = 0;
  // Keeps the date.
  virtual void setTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                       std::uint16_t hundredths) = 0;
  // Seconds east of UTC that the local time zone's rules give at `time`.
  // The time of the last reading has the offset that was in force at it.
  virtual std::int32_t utcOffsetAt(const WallClockTime& time, Occurrence which) = 0;
};

}  // namespace kav
