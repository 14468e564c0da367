// Elapsed hours over calendar days as accounting counts them for the
// logger, and the clock check of its switch-off before stepping.
#include <gtest/gtest.h>

#include "accounting/elapsed_hours.h"
#include "logger/switch_events.h"
#include "logger_fixture.h"

namespace kav::logger {
namespace {

using namespace kav::test;
using Request = kav::test::TestClock::SetRequest;

// Calls elapsedHours on a bare logger, so the period is checked apart from any report or dialog.
// The result is the days stepped times 24, plus the clock's time of day, minus the stored one:
// from 20:00 on 10.5.1995 to 8:00 on 11.5.1995 that is 24 + 8 - 20 = 12 hours.
TEST(ElapsedHours, StepsCalendarDaysAndAddsTheTimeOfDay) {
  struct Row {
    HoursRecord stored;
    ClockSnapshot clock;
    // Expected account.dayCount. It counts changes of date, not full 24-hour spans: 23:30 to 0:15
    // the next day gives 1 day but 0.75 hours.
    std::int64_t days;
    double hours;
  };
  // The rows fix the calendar rule: February has 29 days in years divisible by four, 1900
  // included, so 28 February to 1 March takes two steps there and one in 1995. Year -5 to 1995
  // spans 2000 years with 500 leap days, 2000 * 365 + 500 = 730500 days. The nonexistent 31 April
  // is one step away from 1 May.
  const std::vector<Row> rows = {
      {makeRecord('a', 20, 0, 0, 10, 5, 1995), clockAt(11, 5, 1995, 8, 0, 0), 1, 12.0},
      {makeRecord('a', 23, 30, 0, 31, 12, 1995), clockAt(1, 1, 1996, 0, 15, 0), 1, 0.75},
      {makeRecord('a', 12, 0, 0, 28, 2, 1996), clockAt(1, 3, 1996, 12, 0, 0), 2, 48.0},
      {makeRecord('a', 12, 0, 0, 28, 2, 1995), clockAt(1, 3, 1995, 12, 0, 0), 1, 24.0},
      {makeRecord('a', 12, 0, 0, 28, 2, 2000), clockAt(1, 3, 2000, 12, 0, 0), 2, 48.0},
      {makeRecord('a', 12, 0, 0, 28, 2, 1900), clockAt(1, 3, 1900, 12, 0, 0), 2, 48.0},
      {makeRecord('a', 9, 0, 0, 31, 1, 1995), clockAt(15, 2, 1995, 9, 0, 0), 15, 360.0},
      {makeRecord('a', 9, 0, 0, 31, 1, 1995), clockAt(1, 2, 1995, 9, 0, 0), 1, 24.0},
      {makeRecord('a', 18, 0, 0, 15, 6, 1995), clockAt(15, 6, 1995, 17, 0, 0), 0, -1.0},
      {makeRecord('a', 8, 5, 9, 3, 1, 1995), clockAt(3, 1, 1995, 8, 5, 9), 0, 0.0},
      {makeRecord('a', 8, 5, 9, 3, 1, 1995), clockAt(3, 1, 1995, 17, 45, 30), 0,
       (17.0 + 45.5 / 60.0) - (8.0 + 5.15 / 60.0)},
      {makeRecord('a', 12, 0, 0, 31, 4, 1995), clockAt(1, 5, 1995, 12, 0, 0), 1, 24.0},
      // Beyond what 16-bit whole hours could hold.
      {makeRecord('a', 12, 0, 0, 28, 2, 1995), clockAt(1, 3, 1999, 12, 0, 0), 1462, 35088.0},
      {makeRecord('a', 12, 0, 0, 10, 5, 1995), clockAt(10, 5, 2095, 12, 0, 0), 36525, 876600.0},
      {makeRecord('a', 0, 0, 0, 1, 1, 1980), clockAt(31, 12, 2099, 23, 59, 59), 43829,
       43829 * 24.0 + 23.0 + 59.0 / 60.0 + 59.0 / 3600.0},
      {makeRecord('a', 0, 0, 0, 1, 1, -5), clockAt(1, 1, 1995, 0, 0, 0), 730500, 730500 * 24.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.stored.day) + "." + std::to_string(row.stored.month) + "." +
                 std::to_string(row.stored.year) + " to " + std::to_string(row.clock.year));
    KavlorParts p;
    p.logger.record = row.stored;
    p.logger.snapshot = row.clock;
    // A wrong start value, so that the rows expecting 0 days prove that the call sets the count
    // itself.
    p.logger.account.dayCount = 99;
    EXPECT_NEAR(accounting::elapsedHours(p.logger.account).value(), row.hours, 1e-9);
    EXPECT_EQ(p.logger.account.dayCount, row.days);
    // Counting moves the record's date to the clock's but leaves its time, status and total alone;
    // the first row ends as 20:00 on 11.5.1995. Code that needs the stored date must therefore use
    // it before counting.
    HoursRecord expected = row.stored;
    expected.day = static_cast<std::int16_t>(row.clock.day);
    expected.month = static_cast<std::int16_t>(row.clock.month);
    expected.year = static_cast<std::int16_t>(row.clock.year);
    EXPECT_EQ(p.logger.record, expected);
    // Holds for the row of -1.0 hours too: elapsedHours hands a negative period back, and the
    // question is put by countPeriodAskingAboutClock.
    EXPECT_TRUE(p.t.console.transcript().empty());
  }
}

TEST(ElapsedHours, YearSkippingMatchesSingleDaySteps) {
  // From 1 January the year is taken at once, from 2 January day by day:
  // the two must be one day apart for every kind of year.
  const auto hoursFrom = [](int day, int year) {
    // Fresh parts for each call, because counting steps the record's date forward.
    KavlorParts p;
    p.logger.record = makeRecord('a', 0, 0, 0, day, 1, year);
    p.logger.snapshot = clockAt(1, 1, 2001, 0, 0, 0);
    return accounting::elapsedHours(p.logger.account).value();
  };
  // 1996, 1900, 2000 and -4 have a leap day under the counting rule, 1995 and -3 do not. The years
  // below zero check that the rule also holds for negative numbers.
  for (int year : {1995, 1996, 1900, 2000, -4, -3}) {
    SCOPED_TRACE(year);
    // An exact comparison works because both ends lie at midnight and the results are whole hours.
    EXPECT_EQ(hoursFrom(1, year) - hoursFrom(2, year), 24.0);
  }
  // The loop compares two results with one another, so an equal error in both would pass it; these
  // two lines pin the length of a leap year itself.
  EXPECT_EQ(hoursFrom(1, 2000), 366 * 24.0);
  EXPECT_EQ(hoursFrom(2, 2000), 365 * 24.0);
}

// The clock starts nine days before the record. The first answer gives 15.3.1994 and an empty
// time, which keeps 9:00; that is still too early, so the question returns. The second gives
// 11.5.1995 and 8:00, and 24 + 8 - 20 = 12 hours are counted.
TEST(ElapsedHours, ClockBeforeStoredDateAsksUntilItIsNoLonger) {
  KavlorParts p;
  p.logger.record = makeRecord('a', 20, 0, 0, 10, 5, 1995);
  p.logger.snapshot = clockAt(1, 5, 1995, 9, 0, 0);
  // First answer moves the date further back: asked again, with that date.
  p.t.console.type("n\r15.3.94\r\rN\r11.5.95\r8\r");

  EXPECT_NEAR(countPeriodAskingAboutClock(p.logger), 12.0, 1e-12);
  EXPECT_EQ(p.logger.record, makeRecord('a', 20, 0, 0, 11, 5, 1995));  // stepped to the clock
  const std::string screen = p.t.console.transcript();
  EXPECT_NE(screen.find("Ist es jetzt wirklich: 9:00:00 am 1.5.1995 ?"), std::string::npos);
  EXPECT_NE(screen.find("Ist es jetzt wirklich: 9:00:00 am 15.3.1994 ?"), std::string::npos);
  // Two dates but one time: the empty time answer sets nothing. The two-digit years arrive as 1994
  // and 1995, and a time typed as 8 means 8:00:00.
  EXPECT_EQ(p.t.clock.requests(), (std::vector<Request>{{Request::Kind::date, 1994, 3, 15, 0},
                                                        {Request::Kind::date, 1995, 5, 11, 0},
                                                        {Request::Kind::time, 8, 0, 0, 0}}));
  // The snapshot is corrected along with the clock, so whatever uses it afterwards works with the
  // answers given.
  EXPECT_EQ(p.logger.snapshot, clockAt(11, 5, 1995, 8, 0, 0));
}

// The rejected clock of 1980 must leave the record untouched, otherwise the second count would not
// start at 31.12.1995. From 22:00 there to 1:30 on 1.1.1996 are 24 + 1.5 - 22 = 3.5 hours.
TEST(ElapsedHours, EarlierYearCorrectedStepsFromTheStoredDate) {
  KavlorParts p;
  p.logger.record = makeRecord('a', 22, 0, 0, 31, 12, 1995);
  p.logger.snapshot = clockAt(2, 1, 1980, 9, 0, 0);
  p.t.console.type("n\r1.1.1996\r1.30\r");
  EXPECT_NEAR(countPeriodAskingAboutClock(p.logger), 3.5, 1e-12);
  EXPECT_EQ(p.logger.record, makeRecord('a', 22, 0, 0, 1, 1, 1996));
}

// The stored fields and the clock are local wall-clock time; what counts is
// the time that really passed between them.
TEST(ElapsedHours, SummerTimeChangesCountTheHoursThatReallyPassed) {
  struct Row {
    const char* what;
    HoursRecord stored;
    ClockSnapshot clock;
    double berlin;  // hours in Europe/Berlin
    double utc;     // hours in UTC: the calendar's
  };
  // Ambiguous and missing local times make the hard rows. A clock of 2:10 in the repeated hour
  // counts as its second pass, so 2:30 to 2:10 is 60 - 20 = 40 minutes. A stored 2:30 that the
  // clocks skipped counts with the summer offset, as 1:30 winter time, which puts it 40 minutes
  // before 3:10.
  const std::vector<Row> rows = {
      {"over the night the clocks go forward", makeRecord('a', 8, 0, 0, 28, 3, 2026),
       clockAt(29, 3, 2026, 8, 0, 0), 23.0, 24.0},
      {"over the night the clocks go back", makeRecord('a', 8, 0, 0, 24, 10, 2026),
       clockAt(25, 10, 2026, 8, 0, 0), 25.0, 24.0},
      {"from before the repeated hour into its second pass",
       makeRecord('a', 2, 30, 0, 25, 10, 2026), clockAt(25, 10, 2026, 2, 10, 0), 40.0 / 60.0,
       -20.0 / 60.0},
      {"from summer time into the repeated hour", makeRecord('a', 1, 50, 0, 25, 10, 2026),
       clockAt(25, 10, 2026, 2, 30, 0), 100.0 / 60.0, 40.0 / 60.0},
      {"from a stored time in the skipped hour", makeRecord('a', 2, 30, 0, 29, 3, 2026),
       clockAt(29, 3, 2026, 3, 10, 0), 40.0 / 60.0, 40.0 / 60.0},
      {"from summer into winter", makeRecord('a', 12, 0, 0, 1, 7, 2026),
       clockAt(1, 12, 2026, 12, 0, 0), 153 * 24.0 + 1.0, 153 * 24.0},
      {"a whole year: the changes cancel", makeRecord('a', 12, 0, 0, 1, 1, 2026),
       clockAt(1, 1, 2027, 12, 0, 0), 365 * 24.0, 365 * 24.0},
      {"no change between", makeRecord('a', 20, 0, 0, 10, 5, 1995), clockAt(11, 5, 1995, 8, 0, 0),
       12.0, 12.0},
      {"a clock truly before the stored event", makeRecord('a', 18, 0, 0, 15, 6, 1995),
       clockAt(15, 6, 1995, 17, 0, 0), -1.0, -1.0},
  };
  // The same rows under UTC show that the corrections come from the zone's rules and vanish where
  // the clocks do not change.
  for (const bool inBerlin : {true, false}) {
    const kav::test::ScopedTimeZone zone(inBerlin ? "Europe/Berlin" : "UTC");
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (inBerlin ? " in Berlin" : " in UTC"));
      KavlorParts p;
      p.t.clock.useZoneRules();
      p.logger.record = row.stored;
      p.logger.snapshot = row.clock;
      EXPECT_NEAR(accounting::elapsedHours(p.logger.account).value(),
                  inBerlin ? row.berlin : row.utc, 1e-9);
      EXPECT_TRUE(p.t.console.transcript().empty());  // no clock question
    }
  }
}

// Some zones set their clocks back across midnight: the clock's date then
// lies before the stored one although the clock stands after the event.
TEST(ElapsedHours, ClocksThatWentBackOverMidnightAreNoClockBeforeTheEvent) {
  struct Row {
    const char* zone;
    HoursRecord stored;
    ClockSnapshot clock;
    double hours;  // negative: the clock question comes
  };
  // In the first row the calendar alone gives -1.5 hours, and the three hours the clocks went back
  // turn that into 1.5. In the XST3XDT strings, Jn is day n of the year without counting 29
  // February: J60 is 1 March, J90 is 31 March and J120 is 30 April, with the time of the change
  // after the slash.
  const std::vector<Row> rows = {
      // 2:00 on 5 March went back to 23:00 on 4 March (+11 to +8).
      {"Antarctica/Casey", makeRecord('a', 1, 0, 0, 5, 3, 2010), clockAt(4, 3, 2010, 23, 30, 0),
       1.5},
      {"Antarctica/Casey", makeRecord('a', 1, 59, 0, 5, 3, 2010), clockAt(4, 3, 2010, 23, 0, 0),
       1.0 / 60.0},
      // 0:01 went back to 23:01 the day before.
      {"America/St_Johns", makeRecord('a', 0, 0, 30, 1, 11, 2009), clockAt(31, 10, 2009, 23, 30, 0),
       29.5 / 60.0},
      {"America/Goose_Bay", makeRecord('a', 0, 0, 0, 7, 11, 2010), clockAt(6, 11, 2010, 23, 10, 0),
       10.0 / 60.0},
      {"America/Moncton", makeRecord('a', 0, 0, 0, 29, 10, 2006), clockAt(28, 10, 2006, 23, 59, 0),
       59.0 / 60.0},
      // 0:30 on the last day of a month went back to 23:30 the day before,
      // so the clock's date is the record's day less one.
      {"XST3XDT,J60/0,J90/0:30", makeRecord('a', 0, 10, 0, 31, 3, 2010),
       clockAt(30, 3, 2010, 23, 40, 0), 0.5},
      {"XST3XDT,J60/0,J120/0:30", makeRecord('a', 0, 10, 0, 30, 4, 2010),
       clockAt(29, 4, 2010, 23, 40, 0), 0.5},
      // Before the change, or more than the change makes up for: truly before.
      {"Antarctica/Casey", makeRecord('a', 1, 0, 0, 5, 3, 2010), clockAt(4, 3, 2010, 22, 30, 0),
       -1.0},
      {"Antarctica/Casey", makeRecord('a', 3, 0, 0, 5, 3, 2010), clockAt(4, 3, 2010, 23, 30, 0),
       -1.0},
      {"Antarctica/Casey", makeRecord('a', 1, 0, 0, 6, 3, 2010), clockAt(4, 3, 2010, 23, 30, 0),
       -1.0},
      {"UTC", makeRecord('a', 1, 0, 0, 5, 3, 2010), clockAt(4, 3, 2010, 23, 30, 0), -1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.clock.hour) + ":" +
                 std::to_string(row.clock.minute));
    const kav::test::ScopedTimeZone zone(row.zone);
    KavlorParts p;
    p.t.clock.useZoneRules();
    p.logger.record = row.stored;
    p.logger.snapshot = row.clock;
    // Typed for each row, though just the truly earlier clocks lead to a question. Confirming such
    // a clock ends the program with code 1.
    p.t.console.type("J\r");
    if (row.hours < 0.0) {
      // The call is expected not to return, so endCode picks up the exit code; a plain return
      // would give -1 and fail here.
      EXPECT_EQ(p.endCode([&] { countPeriodAskingAboutClock(p.logger); }), 1);
      EXPECT_NE(p.t.console.transcript().find("Ist es jetzt wirklich"), std::string::npos);
      continue;
    }
    EXPECT_NEAR(countPeriodAskingAboutClock(p.logger), row.hours, 1e-9);
    EXPECT_TRUE(p.t.console.transcript().empty());
    // In these rows the record's date goes backwards, for instance from 5.3.2010 to 4.3.2010,
    // while its time stays as stored.
    HoursRecord expected = row.stored;
    expected.day = static_cast<std::int16_t>(row.clock.day);
    expected.month = static_cast<std::int16_t>(row.clock.month);
    expected.year = static_cast<std::int16_t>(row.clock.year);
    EXPECT_EQ(p.logger.record, expected);
  }
}

}  // namespace
}  // namespace kav::logger
