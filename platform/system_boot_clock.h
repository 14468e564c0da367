#pragma once

#include "platform/boot_clock.h"

namespace kav {

// CLOCK_REALTIME, CLOCK_BOOTTIME and the kernel's boot id; only reads.
class SystemBootClock final : public BootClock {
 public:
  std::int64_t bootStart() override;
  std::chrono::nanoseconds sinceBoot() override;
  std::string bootId() override;
};

}  // namespace kav
