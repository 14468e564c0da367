// Thousands of switch-on/switch-off cycles against an independent sum.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "logger_fixture.h"
#include "runtime/console_text.h"

namespace kav::logger {
namespace {

using namespace kav::test;
using namespace std::chrono;

// Splits the moment into its day and the time since that midnight, then narrows each part to 16
// bits. The weekday counts from Sunday as 0, so 1995-01-03 08:00 gives 1995, 1, 3, weekday 2, 8,
// 0, 0, and a last field fixed at 0.
ClockSnapshot snapshotOf(sys_seconds moment) {
  const auto day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss time{moment - day};
  const auto u = [](auto v) { return static_cast<std::uint16_t>(v); };
  return ClockSnapshot{u(int{date.year()}),       u(unsigned{date.month()}),
                       u(unsigned{date.day()}),   u(weekday{day}.c_encoding()),
                       u(time.hours().count()),   u(time.minutes().count()),
                       u(time.seconds().count()), 0};
}

// Files and the time last from run to run, while each run gets a new console and new clocks. What
// one command leaves for the next therefore goes through the files.
struct Machine {
  kav::test::MemoryFileSystem files;
  sys_seconds now = sys_days{year{1995} / 1 / 3} + hours{8};

  struct Outcome {
    int exitCode;
    std::string screen;
  };
  Outcome run(const std::string& command) {
    kav::test::TestConsole console;
    kav::test::TestClock clock(snapshotOf(now));
    kav::test::TestBootClock bootClock;
    kav::test::TestStandardOutput standardOutput;
    kav::test::TestStandardOutput standardError;
    Platform platform{console, clock, bootClock, files, standardOutput, standardError};
    const int code = runKavlor(platform, {command});
    return {code, console.transcript()};
  }
  // A missing file reads as no bytes, the same as an empty one.
  Bytes file(const std::string& name) const { return files.contents(name).value_or(Bytes{}); }
};

TEST(KavlorSoak, ThousandsOfCyclesAddUpAndKeepTheBackupOneSaveBehind) {
  constexpr int cycles = 3000;
  Machine machine;
  const HoursRecord initial = makeRecord('l', 8, 0, 0, 3, 1, 1995, 0.0);
  machine.files.putFile("KAVLOR.DAT", bytesOf(initial));
  machine.files.putFile("KAVLOR.BAK", bytesOf(initial));

  // A fixed seed, so a failing cycle comes back on the next run of the same build.
  std::mt19937 random(20240611);
  const auto pick = [&](std::int64_t most) {
    return std::uniform_int_distribution<std::int64_t>(0, most)(random);
  };
  // Of the ten kinds, 0 and 1 stay within two minutes, 2 to 8 within twelve hours, and 9 within
  // sixty days.
  const auto runningTime = [&]() -> std::int64_t {
    const std::int64_t kind = pick(9);
    if (kind < 2) return pick(120);        // seconds: often no sentence
    if (kind < 9) return pick(12 * 3600);  // a working day
    return pick(60LL * 24 * 3600);         // left running for weeks
  };

  std::int64_t runningSeconds = 0;
  std::string lastTotalLine;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    // The time switched off moves the clock but is not added to runningSeconds.
    machine.now += seconds{pick(3 * 24 * 3600)};
    Bytes before = machine.file("KAVLOR.DAT");
    ASSERT_EQ(machine.run("AN").exitCode, 0);
    ASSERT_EQ(machine.file("KAVLOR.BAK"), before);
    ASSERT_TRUE(statusIs(recordOf(machine.file("KAVLOR.DAT")), statusRunning));

    const std::int64_t running = runningTime();
    // About one cycle in five. The second AN must leave both files alone: had it stamped a new
    // switch-on, the seconds in part would be missing from the total. The two steps, part and
    // running - part, still add up to running.
    if (pick(4) == 0) {  // switched on again without a switch-off in between
      const std::int64_t part = pick(running);
      machine.now += seconds{part};
      before = machine.file("KAVLOR.DAT");
      const Bytes backup = machine.file("KAVLOR.BAK");
      ASSERT_EQ(machine.run("AN").exitCode, 0);
      ASSERT_EQ(machine.file("KAVLOR.DAT"), before);
      ASSERT_EQ(machine.file("KAVLOR.BAK"), backup);
      machine.now += seconds{running - part};
    } else {
      machine.now += seconds{running};
    }
    runningSeconds += running;

    before = machine.file("KAVLOR.DAT");
    const auto off = machine.run("AUS");
    ASSERT_EQ(off.exitCode, 0);
    ASSERT_EQ(machine.file("KAVLOR.BAK"), before);
    ASSERT_EQ(recordOf(machine.file("KAVLOR.DAT")).hour, snapshotOf(machine.now).hour);
    lastTotalLine = off.screen.substr(off.screen.rfind("Bis jetzt"));
  }

  const HoursRecord last = recordOf(machine.file("KAVLOR.DAT"));
  EXPECT_TRUE(statusIs(last, statusSwitchedOff));
  const double total = decodeSixByteReal(last.totalHours);
  // The seconds are summed as integers, so the expected value gathers no rounding. For 228,000
  // hours the tolerance below is 3000 * 228,000 / 2^40, about 0.0006 hours or two seconds.
  const double expected = static_cast<double>(runningSeconds) / 3600.0;
  // Each addition is rounded to 40 significant bits.
  EXPECT_NEAR(total, expected, cycles * expected * std::ldexp(1.0, -40));
  // Shows that the draws made a long sum: a cycle averages about 76 hours.
  EXPECT_GT(expected, 100000.0);
  EXPECT_EQ(lastTotalLine,
            "Bis jetzt insgesamt " + hoursTenthsText(total) + " Betriebsstunden.\r\n\r\n");
}

}  // namespace
}  // namespace kav::logger
