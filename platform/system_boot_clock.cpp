/*
 * Derives the moment of boot from two kernel clocks and reads the boot id from procfs, keeping no
 * state between calls.
 */
#include "platform/system_boot_clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace kav {

std::int64_t SystemBootClock::bootStart() {
  timespec real{};
  timespec boot{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  std::int64_t nanoseconds = (std::int64_t{real.tv_sec} - boot.tv_sec) * 1'000'000'000 +
                             (std::int64_t{real.tv_nsec} - boot.tv_nsec);
  // Whole seconds, rounded down also before 1970.
  std::int64_t seconds = nanoseconds / 1'000'000'000;
  // Division truncates toward zero: -1.5 s gives -1 with a negative remainder, so one less makes
  // it -2.
  if (nanoseconds % 1'000'000'000 < 0) --seconds;
  return seconds;
}

std::chrono::nanoseconds SystemBootClock::sinceBoot() {
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  return std::chrono::seconds{boot.tv_sec} + std::chrono::nanoseconds{boot.tv_nsec};
}

std::string SystemBootClock::bootId() {
  constexpr std::size_t idLength = 36;
  const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  // The id and its line end; anything else is no id.
  char buffer[idLength + 2]{};
  // The buffer has room for one byte more than expected, so longer content shows up as a wrong
  // count.
  const ssize_t count = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (count != static_cast<ssize_t>(idLength + 1) || buffer[idLength] != '\n') return {};
  return std::string(buffer, idLength);
}

}  // namespace kav
