#pragma once

#include <cstdint>

namespace kav::booker {

// When the current boot began, as the real-time clock sees it now: its
// reading less the time since boot, in seconds since 1970 UTC. Moves with
// every setting of the clock.
class BootClock {
 public:
  virtual ~BootClock() = default;
  virtual std::int64_t bootStart() = 0;
};

// CLOCK_REALTIME less CLOCK_BOOTTIME; only reads.
class SystemBootClock final : public BootClock {
 public:
  std::int64_t bootStart() override;
};

}  // namespace kav::booker
