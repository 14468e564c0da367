// Cost of one elapsedHours call over long stored histories.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "accounting/elapsed_hours.h"
#include "logger/logger.h"
#include "platform/testing/test_platform.h"

namespace {

struct Case {
  const char* name;
  kav::HoursRecord stored;
  kav::ClockSnapshot clock;
};

kav::HoursRecord storedAt(int day, int month, int year) {
  kav::HoursRecord r;
  kav::setStatus(r, kav::statusRunning);
  r.hour = 12;
  r.day = static_cast<std::int16_t>(day);
  r.month = static_cast<std::int16_t>(month);
  r.year = static_cast<std::int16_t>(year);
  return r;
}

kav::ClockSnapshot clockAt(int day, int month, int year) {
  const auto u = [](int v) { return static_cast<std::uint16_t>(v); };
  return kav::ClockSnapshot{u(year), u(month), u(day), 0, 12, 0, 0, 0};
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
  // The cases differ in how elapsedHours can step. From 1 January 1995 it takes 100 whole years.
  // From 15 June it takes 200 single days to 1 January 1996, 99 years, then 164 days to 14 June
  // 2095. The lowest year needs 34867 year steps and 364 days.
  const Case cases[] = {
      {"1 day", storedAt(10, 5, 1995), clockAt(11, 5, 1995)},
      {"100 years from 1 January", storedAt(1, 1, 1995), clockAt(1, 1, 2095)},
      {"100 years from mid-June", storedAt(15, 6, 1995), clockAt(14, 6, 2095)},
      {"from the lowest 16-bit year", storedAt(1, 1, -32768), clockAt(31, 12, 2099)},
  };
  kav::test::TestPlatform platform;
  kav::logger::KavlorRun logger(platform.platform, "kavlor");
  bool allFast = true;
  for (const Case& c : cases) {
    double hours = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) {
      // Both are set afresh on each pass because elapsedHours steps the record's date to the
      // clock's; a second call on the same record would find equal dates and step nothing.
      logger.record = c.stored;
      logger.snapshot = c.clock;
      // An empty result would print as -1 h; no case here has a clock date before the stored one.
      hours = kav::accounting::elapsedHours(logger.account).value_or(-1.0);
    }
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    const double perCall = spent.count() / iterations;
    std::printf("elapsedHours %-30s %12.0f h  %10.3f us per call\n", c.name, hours, perCall);
    // One slow case is enough for exit code 1, but the remaining cases still run and print.
    if (perCall >= 1000.0) allFast = false;
  }
  std::printf("stepping target (< 1 ms per call): %s\n", allFast ? "met" : "MISSED");
  return allFast ? 0 : 1;
}
