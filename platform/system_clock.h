#pragma once

#include "platform/clock.h"

namespace kav {

// Seconds east of UTC at `time` by the rules of the process's time zone (TZ
// or /etc/localtime). A time that occurs twice or never is resolved to the
// earliest or the latest instant it can stand for.
std::int32_t zoneUtcOffset(const WallClockTime& time, Occurrence which);

// Local time from one reading of the realtime clock.
class SystemClock final : public Clock {
 public:
  ClockSnapshot read() override;
  void setDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) override;
  void setTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
               std::uint16_t hundredths) override;
  std::int32_t utcOffsetAt(const WallClockTime& time, Occurrence which) override;

 private:
  WallClockTime lastReading_{};
  std::int32_t lastReadingOffset_ = 0;
  bool hasRead_ = false;
};

}  // namespace kav
