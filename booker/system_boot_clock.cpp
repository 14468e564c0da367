/*
 * Works out when the system booted by taking the time since boot from the wall clock, in whole
 * seconds since 1970.
 */
#include <ctime>

#include "booker/boot_clock.h"

namespace kav::booker {

std::int64_t SystemBootClock::bootStart() {
  timespec real{};
  timespec boot{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  std::int64_t nanoseconds = (std::int64_t{real.tv_sec} - boot.tv_sec) * 1'000'000'000 +
                             (std::int64_t{real.tv_nsec} - boot.tv_nsec);
  // Whole seconds, rounded down also before 1970.
  std::int64_t seconds = nanoseconds / 1'000'000'000;
  // Division cuts towards zero: -1.5 s gives -1 and is lowered to -2.
  if (nanoseconds % 1'000'000'000 < 0) --seconds;
  return seconds;
}

}  // namespace kav::booker
