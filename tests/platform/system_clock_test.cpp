#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include "platform/testing/test_clock.h"

namespace kav {
namespace {

using kav::test::ScopedTimeZone;

TEST(ZoneUtcOffset, FollowsTheZoneRulesAndResolvesRepeatedAndSkippedTimes) {
  struct Row {
    const char* zone;
    WallClockTime time;
    std::int32_t earliest;
    std::int32_t latest;
  };
  const Row rows[] = {
      {"Europe/Berlin", {2026, 1, 15, 12, 0, 0}, 3600, 3600},
      {"Europe/Berlin", {2026, 7, 15, 12, 0, 0}, 7200, 7200},
      // 2:00 to 3:00 on 25 October comes twice, first in summer time.
      {"Europe/Berlin", {2026, 10, 25, 2, 30, 0}, 7200, 3600},
      {"Europe/Berlin", {2026, 10, 25, 1, 59, 59}, 7200, 7200},
      {"Europe/Berlin", {2026, 10, 25, 3, 0, 0}, 3600, 3600},
      // 2:00 to 3:00 on 29 March does not occur.
      {"Europe/Berlin", {2026, 3, 29, 2, 30, 0}, 7200, 3600},
      {"Europe/Berlin", {2026, 3, 29, 3, 0, 0}, 7200, 7200},
      // Fields beyond their range count on, as a hand-edited record may hold them.
      {"Europe/Berlin", {2026, 6, 31, 24, 0, 0}, 7200, 7200},
      {"Europe/Berlin", {2025, 13, 1, 0, 0, 0}, 3600, 3600},
      {"UTC", {2026, 10, 25, 2, 30, 0}, 0, 0},
      {"UTC", {-5, 1, 1, 0, 0, 0}, 0, 0},
  };
  for (const Row& row : rows) {
    const ScopedTimeZone zone(row.zone);
    const WallClockTime& t = row.time;
    SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(t.day) + "." +
                 std::to_string(t.month) + "." + std::to_string(t.year) + " " +
                 std::to_string(t.hour) + ":" + std::to_string(t.minute));
    EXPECT_EQ(zoneUtcOffset(t, Occurrence::earliest), row.earliest);
    EXPECT_EQ(zoneUtcOffset(t, Occurrence::latest), row.latest);
  }
}

}  // namespace
}  // namespace kav
