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
};

}  // namespace kav
