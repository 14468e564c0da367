/*
 * Checks the boot clock against the running kernel: the boot id's form and stability, and the time
 * since boot against the wall clock.
 */
#include "platform/system_boot_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <regex>

namespace kav {
namespace {

TEST(SystemBootClock, ReadsTheKernelsBootIdTheSameEachTime) {
  SystemBootClock boot;
  const std::string id = boot.bootId();
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                              "[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(boot.bootId(), id);
}

TEST(SystemBootClock, TheTimeSinceBootRunsOnAndAgreesWithTheBootStart) {
  SystemBootClock boot;
  const std::chrono::nanoseconds first = boot.sinceBoot();
  EXPECT_GT(first.count(), 0);
  const std::chrono::nanoseconds second = boot.sinceBoot();
  EXPECT_GE(second, first);

  timespec real{};
  clock_gettime(CLOCK_REALTIME, &real);
  const std::chrono::nanoseconds since = boot.sinceBoot();
  const std::int64_t start = boot.bootStart();
  // Both readings drop their fractions, so one second of difference is allowed: real 1000.1 and
  // since 100.9 put the boot at 899.2, but 1000 - 100 gives 900.
  const std::int64_t fromSince =
      std::int64_t{real.tv_sec} - std::chrono::duration_cast<std::chrono::seconds>(since).count();
  EXPECT_LE(std::llabs(start - fromSince), 1) << start << " " << fromSince;
}

}  // namespace
}  // namespace kav
