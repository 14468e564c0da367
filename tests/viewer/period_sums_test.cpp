// The sums per day, month and year: split at local midnights in every
// zone, bounded by the period asked for, stepping no more often than they
// have lines, and stopped by a break.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "platform/testing/test_platform.h"
#include "support/records.h"
#include "viewer/history_rows.h"
#include "viewer/kavzeig.h"

namespace kav::viewer {
namespace {

constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* newYork = "EST5EDT,M3.2.0,M11.1.0";

Stamp at(int year, int month, int day, int hour, int minute, int offsetHours) {
  const std::int32_t offset = offsetHours * 3600;
  return stampAt(wallSeconds({year, month, day, hour, minute, 0}) - offset, offset);
}

HistoryRow session(const Stamp& on, const Stamp& off) {
  HistoryRow row;
  row.start = on;
  row.end = off;
  row.hours = static_cast<double>(off.instant - on.instant) / 3600.0;
  return row;
}

using Sums = std::vector<std::pair<CalendarDate, double>>;

std::vector<PeriodSum> sumsOf(Clock& clock, const HistoryRow& row, Grouping grouping,
                              const std::optional<CalendarDate>& from,
                              const std::optional<CalendarDate>& to,
                              std::function<void()> checkBreak = {}) {
  PeriodSums sums(clock, grouping, from, to, std::move(checkBreak));
  sums.add(row);
  return sums.sums();
}

TEST(PeriodSums, SplitAtLocalMidnightsInEveryZone) {
  const struct {
    const char* name;
    const char* zone;
    HistoryRow row;
    Grouping grouping;
    std::optional<CalendarDate> from, to;
    Sums sums;
  } cases[] = {
      {"UTC over midnight",
       "UTC0",
       session(at(2026, 12, 21, 22, 0, 0), at(2026, 12, 22, 2, 0, 0)),
       Grouping::day,
       {},
       {},
       {{{2026, 12, 21}, 2.0}, {{2026, 12, 22}, 2.0}}},
      {"Berlin in winter",
       berlin,
       session(at(2026, 1, 20, 22, 0, 1), at(2026, 1, 21, 2, 0, 1)),
       Grouping::day,
       {},
       {},
       {{{2026, 1, 20}, 2.0}, {{2026, 1, 21}, 2.0}}},
      // 11 hours truly run across the spring change: 4 before midnight.
      {"Berlin, the clocks go forward",
       berlin,
       session(at(2026, 3, 28, 20, 0, 1), at(2026, 3, 29, 8, 0, 2)),
       Grouping::day,
       {},
       {},
       {{{2026, 3, 28}, 4.0}, {{2026, 3, 29}, 7.0}}},
      {"Berlin in summer, a month's end",
       berlin,
       session(at(2026, 7, 31, 23, 0, 2), at(2026, 8, 1, 1, 0, 2)),
       Grouping::month,
       {},
       {},
       {{{2026, 7, 1}, 1.0}, {{2026, 8, 1}, 1.0}}},
      // 13 hours across the autumn change: 4 before midnight.
      {"New York, the clocks go back",
       newYork,
       session(at(2026, 10, 31, 20, 0, -4), at(2026, 11, 1, 8, 0, -5)),
       Grouping::day,
       {},
       {},
       {{{2026, 10, 31}, 4.0}, {{2026, 11, 1}, 9.0}}},
      {"New York, a year's end",
       newYork,
       session(at(2026, 12, 31, 23, 0, -5), at(2027, 1, 1, 1, 0, -5)),
       Grouping::year,
       {},
       {},
       {{{2026, 1, 1}, 1.0}, {{2027, 1, 1}, 1.0}}},
      {"ten days, two asked for",
       "UTC0",
       session(at(2026, 3, 1, 0, 0, 0), at(2026, 3, 11, 0, 0, 0)),
       Grouping::day,
       CalendarDate{2026, 3, 4},
       CalendarDate{2026, 3, 5},
       {{{2026, 3, 4}, 24.0}, {{2026, 3, 5}, 24.0}}},
      {"ten days, two asked for, per month",
       berlin,
       session(at(2026, 3, 1, 0, 0, 1), at(2026, 3, 11, 0, 0, 1)),
       Grouping::month,
       CalendarDate{2026, 3, 4},
       CalendarDate{2026, 3, 5},
       {{{2026, 3, 1}, 48.0}}},
      {"ended at the first midnight asked for",
       berlin,
       session(at(2026, 12, 20, 20, 0, 1), at(2026, 12, 21, 0, 0, 1)),
       Grouping::day,
       CalendarDate{2026, 12, 21},
       {},
       {}},
      {"began at the midnight after the last day",
       newYork,
       session(at(2026, 12, 22, 0, 0, -5), at(2026, 12, 22, 3, 0, -5)),
       Grouping::day,
       {},
       CalendarDate{2026, 12, 21},
       {}},
      {"no length",
       berlin,
       session(at(2026, 12, 20, 20, 0, 1), at(2026, 12, 20, 20, 0, 1)),
       Grouping::day,
       {},
       {},
       {{{2026, 12, 20}, 0.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedTimeZone zone(c.zone);
    test::TestClock clock;
    clock.useZoneRules();
    const std::vector<PeriodSum> sums = sumsOf(clock, c.row, c.grouping, c.from, c.to);
    ASSERT_EQ(sums.size(), c.sums.size());
    for (std::size_t i = 0; i < sums.size(); ++i) {
      EXPECT_EQ(sums[i].first, c.sums[i].first) << i;
      EXPECT_NEAR(sums[i].hours, c.sums[i].second, 1e-9) << i;
    }
  }
}

// A history out of order (a clock set back) sums the same as in order.
TEST(PeriodSums, RowsOutOfOrderAddUpPerPeriod) {
  test::TestClock clock;
  PeriodSums sums(clock, Grouping::month, {}, {});
  sums.add(session(at(2026, 3, 2, 8, 0, 0), at(2026, 3, 2, 10, 0, 0)));
  sums.add(session(at(2026, 1, 5, 8, 0, 0), at(2026, 1, 5, 9, 0, 0)));
  sums.add(session(at(2026, 3, 1, 8, 0, 0), at(2026, 3, 1, 11, 0, 0)));
  sums.add(session(at(2026, 1, 31, 23, 0, 0), at(2026, 2, 1, 1, 0, 0)));
  const std::vector<PeriodSum>& result = sums.sums();
  ASSERT_EQ(result.size(), 3U);
  EXPECT_EQ(result[0].first, (CalendarDate{2026, 1, 1}));
  EXPECT_DOUBLE_EQ(result[0].hours, 2.0);
  EXPECT_EQ(result[1].first, (CalendarDate{2026, 2, 1}));
  EXPECT_DOUBLE_EQ(result[1].hours, 1.0);
  EXPECT_EQ(result[2].first, (CalendarDate{2026, 3, 1}));
  EXPECT_DOUBLE_EQ(result[2].hours, 5.0);
}

// From the first day of the record's earliest year to the last of its
// latest: std::chrono::year wrapped at 32768 and stepped forever.
TEST(PeriodSums, TheWidestSpanTheRecordAllowsIsQuick) {
  test::TestClock clock;
  const HistoryRow row = session(at(-32768, 1, 1, 0, 0, 0), at(32767, 12, 31, 23, 59, 0));
  const auto started = std::chrono::steady_clock::now();
  const std::vector<PeriodSum> years = sumsOf(clock, row, Grouping::year, {}, {});
  ASSERT_EQ(years.size(), 65536U);
  EXPECT_EQ(years.front().first, (CalendarDate{-32768, 1, 1}));
  EXPECT_EQ(years.back().first, (CalendarDate{32767, 1, 1}));
  double total = 0.0;
  for (const PeriodSum& sum : years) total += sum.hours;
  EXPECT_NEAR(total, row.hours, row.hours * 1e-12);
  // A week asked for costs a week of steps, wherever the session began.
  const std::vector<PeriodSum> week =
      sumsOf(clock, row, Grouping::day, CalendarDate{2026, 3, 1}, CalendarDate{2026, 3, 7});
  ASSERT_EQ(week.size(), 7U);
  EXPECT_DOUBLE_EQ(week.back().hours, 24.0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(PeriodSums, EveryStepLooksForABreak) {
  test::TestClock clock;
  const HistoryRow row = session(at(-32768, 1, 1, 0, 0, 0), at(32767, 12, 31, 23, 59, 0));
  struct Break {};
  int steps = 0;
  EXPECT_THROW(sumsOf(clock, row, Grouping::day, {}, {},
                      [&steps] {
                        if (++steps == 1000) throw Break{};
                      }),
               Break);
  EXPECT_EQ(steps, 1000);
}

// The longest run kavzeig can be given: a record switched on in the year
// -32768, the sums per day up to now. A break ends it with its exit code.
TEST(PeriodSums, ABreakEndsTheLongestRunOfKavzeig) {
  test::TestPlatform t;
  t.clock.set(test::clockAt(24, 12, 2026, 12, 35, 9));
  t.memory.putFile("KAVLOR.DAT", test::bytesOf(test::makeRecord('a', 8, 0, 0, 1, 1, -32768, 5.0)));
  t.console.requestBreak();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(runKavzeig(t.platform, {"VERLAUF", "--tag"}), 255);
  // At the first step: the 12.7 million days alone take seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(t.standardOutput.str(), "");
  EXPECT_EQ(t.console.transcript(), "<error ^C>");  // the break's mark on standard error

  // So JSON and CSV stay empty rather than invalid.
  for (const char* form : {"--json", "--csv"}) {
    test::TestPlatform machine;
    machine.clock.set(test::clockAt(24, 12, 2026, 12, 35, 9));
    machine.memory.putFile("KAVLOR.DAT",
                           test::bytesOf(test::makeRecord('a', 8, 0, 0, 1, 1, -32768, 5.0)));
    machine.console.requestBreak();
    EXPECT_EQ(runKavzeig(machine.platform, {"VERLAUF", "--tag", form}), 255);
    EXPECT_EQ(machine.standardOutput.str(), "");
    EXPECT_EQ(machine.console.transcript(), "<error ^C>");
  }
}

}  // namespace
}  // namespace kav::viewer
