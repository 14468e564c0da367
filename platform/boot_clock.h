#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kav {

// The clock of the current boot and which boot it is.
class BootClock {
 public:
  virtual ~BootClock() = default;
  // When the current boot began, as the real-time clock sees it now: its
  // reading less the time since boot, in seconds since 1970 UTC. Moves with
  // every setting of the clock.
  virtual std::int64_t bootStart() = 0;
  // The time since boot, suspend included; no one can set or step it.
  virtual std::chrono::nanoseconds sinceBoot() = 0;
  // The kernel's id of this boot (36 characters, 8-4-4-4-12 hex digits);
  // empty when it cannot be read.
  virtual std::string bootId() = 0;
};

}  // namespace kav
