#pragma once

#include "platform/clock.h"

namespace kav {

// Local time from one reading of the realtime clock.
class SystemClock final : public Clock {
 public:
  ClockSnapshot read() override;
  void setDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) override;
  void setTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
               std::uint16_t hundredths) override;
};

}  // namespace kav
