// One table of running periods through every program that counts one:
// kavlor AUS at the end, kavnach booking a sign of life written at the end
// (in the next boot), and kavzeig STAND and METRIK at the end. Each gives
// the same hours, to the last digit it shows, as no program composes the
// rule itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "booker/kavnach.h"
#include "logger/kavlor.h"
#include "platform/calendar.h"
#include "platform/float_bits.h"
#include "platform/testing/test_platform.h"
#include "sidefiles/anchor.h"
#include "sidefiles/sign_of_life.h"
#include "support/records.h"
#include "viewer/kavzeig.h"

namespace kav {
namespace {

using kav::test::Bytes;
using kav::test::clockAt;
using kav::test::makeRecord;
using kav::test::recordOf;

const std::string bootA = "48a1a9f2-5538-43e5-9f7c-f2462e6988c5";  // the switch-on's
const std::string bootB = "0b7c3e55-1d2a-4c8e-9f00-6a5b4c3d2e1f";
const std::string bootC = "7d3c2b1a-0f9e-4d8c-b7a6-958473625140";  // kavnach's
constexpr std::int64_t onAtMs = 1'000'000;
constexpr std::int64_t hourMs = 3'600'000;
constexpr double total = 100.0;

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What KAVLOR.LEB holds when kavnach runs.
enum class Sign { atEnd, none, beforeTheSwitchOn };

struct Scenario {
  const char* what;
  const char* zone;  // nullptr: UTC
  ClockSnapshot on;
  std::optional<std::int32_t> anchorOffset;  // none: no anchor
  ClockSnapshot end;                         // the wall clock at the end
  std::int32_t endOffset;
  std::string endBoot;
  std::int64_t endMs;  // since that boot
  Sign sign;
  std::optional<double> hours;  // none: no period, nothing booked
};

// The files of a log whose switch-on is still running.
void storeLog(test::TestPlatform& t, const Scenario& s) {
  if (s.zone) t.clock.useZoneRules();
  const HoursRecord record =
      makeRecord('a', s.on.hour, s.on.minute, s.on.second, s.on.day, s.on.month, s.on.year, total);
  t.memory.putFile("KAVLOR.DAT", test::bytesOf(record));
  t.memory.putFile("KAVLOR.BAK", Bytes(20, 0xEE));
  if (s.anchorOffset) {
    const Anchor anchor{statusRunning, s.on, *s.anchorOffset, {bootA, onAtMs}};
    t.memory.putFile("KAVLOR.ANK", textBytes(encodeAnchor(anchor)));
  }
}

// The clocks at the end.
void clocksAtEnd(test::TestPlatform& t, const Scenario& s) {
  t.clock.set(s.end);
  t.bootClock.setBootId(s.endBoot);
  t.bootClock.setSinceBoot(std::chrono::milliseconds(s.endMs));
}

double totalOf(const test::TestPlatform& t) {
  return decodeSixByteReal(recordOf(t.memory.contents("KAVLOR.DAT").value()).totalHours);
}

// The hours kavlor AUS books, run by the service at the end: no terminal.
std::optional<double> kavlorHours(const Scenario& s) {
  test::TestPlatform t;
  storeLog(t, s);
  clocksAtEnd(t, s);
  t.console.loseTerminal();
  if (logger::runKavlor(t.platform, {"AUS"}) != 0) return std::nullopt;
  return totalOf(t) - total;
}

// The hours kavnach books in the next boot.
std::optional<double> kavnachHours(const Scenario& s) {
  test::TestPlatform t;
  storeLog(t, s);
  const std::int64_t endInstant = wallSeconds(wallClockOf(s.end)) - s.endOffset;
  const std::int64_t endBootStart = endInstant - s.endMs / 1000;
  if (s.sign == Sign::atEnd) {
    const SignOfLife sign{s.end, s.endOffset, endBootStart, BootMoment{s.endBoot, s.endMs}};
    t.memory.putFile("KAVLOR.LEB", textBytes(encodeSignOfLife(sign)));
  } else if (s.sign == Sign::beforeTheSwitchOn) {
    // The last sign of the session before, in the same boot.
    const SignOfLife sign{clockAt(s.on.day, s.on.month, s.on.year, 0, 0, 0), s.endOffset,
                          endBootStart, BootMoment{bootA, onAtMs - hourMs}};
    t.memory.putFile("KAVLOR.LEB", textBytes(encodeSignOfLife(sign)));
  }
  t.clock.set(s.end);
  t.bootClock.setBootId(bootC);
  t.bootClock.setBootStart(endInstant + 600);
  t.bootClock.setSinceBoot(std::chrono::seconds(30));
  t.console.loseTerminal();
  EXPECT_EQ(booker::runKavnach(t.platform, {}), 0);
  if (statusIs(recordOf(t.memory.contents("KAVLOR.DAT").value()), statusRunning)) {
    return std::nullopt;
  }
  return totalOf(t) - total;
}

// What kavzeig prints after `key` in the output of `arguments`.
std::string kavzeigValue(const Scenario& s, const std::vector<std::string>& arguments,
                         const std::string& key) {
  test::TestPlatform t;
  storeLog(t, s);
  clocksAtEnd(t, s);
  EXPECT_EQ(viewer::runKavzeig(t.platform, arguments), 0);
  const std::string out = t.standardOutput.str();
  const auto at = out.find(key);
  if (at == std::string::npos) return "(no " + key + ")";
  const auto from = at + key.size();
  return out.substr(from, out.find_first_of(",\n", from) - from);
}

// As kavzeig writes hours (4 decimals) and seconds (3 decimals).
std::string fourDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}
std::string threeDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

TEST(SameHours, KavlorKavnachAndKavzeigCountEveryRunningPeriodAlike) {
  const ClockSnapshot on = clockAt(2, 3, 2026, 8, 0, 0);
  const auto at = [](int hour, int minute = 0, int second = 0) {
    return clockAt(2, 3, 2026, hour, minute, second);
  };
  const ClockSnapshot autumnOn = clockAt(25, 10, 2026, 2, 30, 0);  // the second pass
  const ClockSnapshot summerOn = clockAt(15, 7, 2026, 8, 0, 0);
  const Scenario rows[] = {
      {"the same boot, the clock kept time", nullptr, on, 0, at(11), 0, bootA, onAtMs + 3 * hourMs,
       Sign::atEnd, 3.0},
      {"the same boot, the clock set forward", nullptr, on, 0, at(14), 0, bootA,
       onAtMs + 3 * hourMs, Sign::atEnd, 3.0},
      {"the same boot, the clock set back", nullptr, on, 0, at(10, 30), 0, bootA,
       onAtMs + 3 * hourMs + 250, Sign::atEnd, 3.0 + 250.0 / hourMs},
      {"the same boot, the clock before the switch-on", nullptr, on, 0, at(7, 59, 58), 0, bootA,
       onAtMs + 3 * hourMs, Sign::atEnd, 3.0},
      {"the same boot, set forward, Berlin in summer", "Europe/Berlin", summerOn, 7200,
       clockAt(15, 7, 2026, 14, 0, 0), 7200, bootA, onAtMs + 3 * hourMs, Sign::atEnd, 3.0},
      {"the same boot, set forward, New York", "America/New_York", on, -18000, at(14), -18000,
       bootA, onAtMs + 3 * hourMs, Sign::atEnd, 3.0},
      {"the second pass of the repeated hour", "Europe/Berlin", autumnOn, 3600,
       clockAt(25, 10, 2026, 2, 50, 0), 3600, bootA, onAtMs + hourMs / 3, Sign::atEnd, 1.0 / 3.0},
      {"an earlier boot with a sign of it", nullptr, on, 0, at(12, 0, 7), 0, bootA,
       onAtMs + 4 * hourMs, Sign::atEnd, 4.0},
      // kavnach books at the switch-on, so the others count to it.
      {"an earlier boot without a sign", nullptr, on, 0, on, 0, bootA, onAtMs, Sign::none, 0.0},
      {"an old sign of life", nullptr, on, 0, on, 0, bootA, onAtMs, Sign::beforeTheSwitchOn, 0.0},
      {"no anchor, the clock kept time", nullptr, on, std::nullopt, at(11), 0, bootA,
       onAtMs + 3 * hourMs, Sign::atEnd, 3.0},
      {"no anchor, the clock set forward", nullptr, on, std::nullopt, at(14), 0, bootA,
       onAtMs + 3 * hourMs, Sign::atEnd, 6.0},
      {"no anchor, the repeated hour", "Europe/Berlin", autumnOn, std::nullopt,
       clockAt(25, 10, 2026, 2, 50, 0), 3600, bootA, onAtMs + hourMs / 3, Sign::atEnd, 4.0 / 3.0},
      {"no anchor, the clock before the switch-on", nullptr, on, std::nullopt, at(7), 0, bootA,
       onAtMs + 3 * hourMs, Sign::atEnd, std::nullopt},
  };
  for (const Scenario& s : rows) {
    SCOPED_TRACE(s.what);
    std::optional<test::ScopedTimeZone> zone;
    if (s.zone) zone.emplace(s.zone);
    const std::optional<double> kavlor = kavlorHours(s);
    const std::optional<double> kavnach = kavnachHours(s);
    ASSERT_EQ(kavlor.has_value(), s.hours.has_value());
    ASSERT_EQ(kavnach.has_value(), s.hours.has_value());
    const double hours = s.hours.value_or(0.0);
    if (s.hours) {
      EXPECT_NEAR(*kavlor, hours, 1e-9);
      EXPECT_NEAR(*kavnach, *kavlor, 1e-9);
    }
    const double counted = kavlor.value_or(0.0);
    EXPECT_EQ(kavzeigValue(s, {"STAND", "--json"}, "\"session_hours\": "), fourDecimals(counted));
    EXPECT_EQ(kavzeigValue(s, {"STAND", "--json"}, "\"clock_before_switch_on\": "),
              s.hours ? "false" : "true");
    EXPECT_EQ(kavzeigValue(s, {"METRIK"}, "\nkavlor_operating_seconds "),
              threeDecimals((total + counted) * 3600.0));
  }
}

// In a later boot than the switch-on's, kavlor AUS counts by the calendar
// to now; kavzeig shows that, whatever kavnach would book.
TEST(SameHours, InALaterBootKavzeigShowsWhatKavlorAusWouldBook) {
  const Scenario s{"a later boot",
                   nullptr,
                   clockAt(2, 3, 2026, 8, 0, 0),
                   0,
                   clockAt(2, 3, 2026, 14, 0, 0),
                   0,
                   bootB,
                   hourMs,
                   Sign::none,
                   6.0};
  EXPECT_NEAR(kavlorHours(s).value_or(-1.0), 6.0, 1e-9);
  EXPECT_EQ(kavzeigValue(s, {"STAND", "--json"}, "\"session_hours\": "), "6.0000");
  EXPECT_EQ(kavzeigValue(s, {"METRIK"}, "\nkavlor_operating_seconds "), "381600.000");
}

}  // namespace
}  // namespace kav
