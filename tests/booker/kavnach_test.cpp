// Whole runs of kavnach on the test doubles: the booking of a missed
// switch-off and the reasons for booking none, and the sign of life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>

#include <string>
#include <vector>

#include "booker/kavnach.h"

#include "platform/calendar.h"
#include "platform/testing/test_platform.h"
#include "runtime/texts.h"
#include "sidefiles/history.h"
#include "sidefiles/sign_of_life.h"
#include "support/history.h"
#include "support/log_files.h"
#include "support/records.h"

namespace kav::booker {
namespace {

using kav::test::Bytes;
using kav::test::bytesOf;
using kav::test::clockAt;
using kav::test::makeRecord;
using kav::test::recordOf;

// Seconds since 1970 of a UTC time, for the boot starts the tests give.
std::int64_t utc(int day, int month, int year, int hour, int minute = 0) {
  // wallSeconds takes the year first, so the day-first arguments are turned round here. No zone is
  // applied: the fields are read as UTC as they stand.
  return wallSeconds({year, month, day, hour, minute, 0});
}

Bytes bytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The test console writes a pause into its transcript as text, so the comparison covers the bells
// and the pause as well as the words.
const std::string pathMessage =
    "\r\n\a" + std::string(kav::text::invalidPathWithExample) + "\a<pause 3000>\r\n";

// The code is padded to three digits: 5 becomes "005", while 201 stays as it is.
std::string runtimeErrorLine(int code, const std::string& location) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.\n", code, location.c_str());
  return line;
}

// One run's whole world: files in memory, settable clocks and recorded output. A test stores the
// files, sets the boot clock, calls run, and then compares files, screen and exit code. Later runs
// on the same object find the files the earlier one left and add to the same transcript.
struct KavnachTest {
  kav::test::TestPlatform t;

  void store(const HoursRecord& record) { kav::test::storeRecord(t.memory, record); }
  // Writes the first version of the line, which names no boot. Left at its default, bootStart is
  // the beginning of 1970.
  void storeSign(const ClockSnapshot& time, std::int32_t offset = 0, std::int64_t bootStart = 0) {
    t.memory.putFile("KAVLOR.LEB",
                     bytesOfText(encodeSignOfLife({time, offset, bootStart, std::nullopt})));
  }
  int run(const std::vector<std::string>& arguments = {}) {
    return runKavnach(t.platform, arguments);
  }
  // A file that does not exist reads as empty bytes, so a comparison cannot tell the two apart.
  Bytes file(const std::string& name) const { return t.memory.contents(name).value_or(Bytes{}); }
  std::string screen() const { return t.console.transcript(); }
};

TEST(KavnachBooking, ASignOfLifeInTheSecondTheBootBeganIsBeforeIt) {
  KavnachTest k;
  k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
  k.storeSign(clockAt(3, 1, 1995, 16, 0, 0));
  // The sign of life and the start of the boot fall on the same whole second, 16:00:00. The upper
  // limit takes that second in, so the period from 8:00 counts its 8 hours.
  k.t.bootClock.setBootStart(utc(3, 1, 1995, 16));
  EXPECT_EQ(k.run(), 0);
  EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), makeRecord('l', 16, 0, 0, 3, 1, 1995, 8.0));
}

TEST(KavnachBooking, BooksTheSwitchOffAtTheSignOfLife) {
  KavnachTest k;
  k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995, 12.5));
  // This start belongs to the boot the computer ran in, a minute before the switch-on. The next
  // line sets the start of the boot in which kavnach runs.
  k.storeSign(clockAt(3, 1, 1995, 16, 0, 0), 0, utc(3, 1, 1995, 7, 59));
  k.t.bootClock.setBootStart(utc(4, 1, 1995, 7));
  // Kept because the booking replaces the record, and the backup must then hold exactly these
  // bytes.
  const Bytes before = k.file("KAVLOR.DAT");

  EXPECT_EQ(k.run(), 0);
  const HoursRecord booked = recordOf(k.file("KAVLOR.DAT"));
  // 12.5 hours stored and 8 from 8:00 to 16:00 make 20.5. The status turns from a to l, with the
  // time of the sign of life, not that of the run.
  EXPECT_EQ(booked, makeRecord('l', 16, 0, 0, 3, 1, 1995, 20.5));
  EXPECT_EQ(k.file("KAVLOR.BAK"), before);  // one save behind
  EXPECT_EQ(
      k.screen(),
      "\r\nDas Ausschalten am 3.1.1995 um 16:00.00 war nicht gemeldet und wurde nachgebucht.\r\n"
      "\r\nDas sind glatte 8 Stunden !\r\n\r\n"
      "\r\nBis jetzt insgesamt 20.5 Betriebsstunden.\r\n\r\n");
  // Neither asked nor read nor set.
  EXPECT_EQ(k.t.clock.reads(), 0);
  EXPECT_TRUE(k.t.clock.requests().empty());
  EXPECT_FALSE(k.t.memory.lockHeld("KAVLOR.SPR"));
  // What `kavlor AN` then finds is a switch-off; a second run books nothing.
  EXPECT_EQ(k.run(), 0);
  EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), booked);
}

// The period as a switch-off at the sign of life would count it: a period
// across a change of the clocks is its real length, and of the repeated
// hour the sign of life's own offset says which pass it was.
TEST(KavnachBooking, CountsRealHoursAcrossSummerTime) {
  kav::test::ScopedTimeZone zone("Europe/Berlin");
  struct Row {
    const char* what;
    HoursRecord on;
    ClockSnapshot sign;
    std::int32_t offset;
    double total;
    std::string sentence;
  };
  // The switch-on has no offset of its own and is taken as the first pass. 1:00 at +1 to 4:00 at
  // +2 is 0:00 to 2:00 UTC, 2 hours. From 2:30 at +2, which is 0:30 UTC, to 2:45 is 15 minutes
  // with the sign at +2, and 75 minutes with it at +1.
  const std::vector<Row> rows = {
      {"clocks forward", makeRecord('a', 1, 0, 0, 26, 3, 1995), clockAt(26, 3, 1995, 4, 0, 0), 7200,
       2.0, "Das sind glatte 2 Stunden !"},
      {"clocks back, first pass", makeRecord('a', 2, 30, 0, 24, 9, 1995),
       clockAt(24, 9, 1995, 2, 45, 0), 7200, 0.25, "Nachgebucht werden 15 Minuten !"},
      {"clocks back, second pass", makeRecord('a', 2, 30, 0, 24, 9, 1995),
       clockAt(24, 9, 1995, 2, 45, 0), 3600, 1.25, "Nachgebucht werden 1 Stunde und 15 Minuten !"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KavnachTest k;
    k.t.clock.useZoneRules();
    k.store(row.on);
    k.storeSign(row.sign, row.offset);
    // Later than the signs in the rows, so each of them comes from before this boot.
    k.t.bootClock.setBootStart(utc(1, 10, 1995, 0));
    EXPECT_EQ(k.run(), 0);
    EXPECT_DOUBLE_EQ(decodeSixByteReal(recordOf(k.file("KAVLOR.DAT")).totalHours), row.total);
    // Only the sentence is looked for, as the announcement and the new total stand around it.
    // Below two hours it opens with "Nachgebucht werden".
    EXPECT_NE(k.screen().find("\r\n" + row.sentence + "\r\n"), std::string::npos) << k.screen();
  }
}

TEST(KavnachBooking, ChangesNothingAndSaysWhy) {
  struct Row {
    const char* what;
    HoursRecord record;
    bool signOfLife;
    ClockSnapshot sign;
    // The start of the boot kavnach runs in. Twelve hours are added to it below, which gives the
    // present time of the row.
    std::int64_t bootStart;
    std::string line;
  };
  const HoursRecord running = makeRecord('a', 8, 0, 0, 3, 1, 1995, 12.5);
  const ClockSnapshot afternoon = clockAt(3, 1, 1995, 16, 0, 0);
  const std::int64_t nextMorning = utc(4, 1, 1995, 7);
  // The running record begins on 3.1. at 8:00. A boot that began at 8:00 sharp, or whose present
  // time is 8:00 sharp, counts as the one that was switched on. The signs miss the open stretch by
  // one second at either end: 7:59:59 before the switch-on and 7:00:01 after the boot's start. The
  // last start here is 4.1. at 7:00.
  const std::vector<Row> rows = {
      {"switched off", makeRecord('l', 8, 0, 0, 3, 1, 1995), true, afternoon, nextMorning,
       "Nichts nachzubuchen: Der Computer ist nicht als in Betrieb protokolliert."},
      {"unknown status", makeRecord('x', 8, 0, 0, 3, 1, 1995), true, afternoon, nextMorning,
       "Nichts nachzubuchen: Der Computer ist nicht als in Betrieb protokolliert."},
      {"switched on in this boot", running, true, afternoon, utc(3, 1, 1995, 7),
       "Nichts nachzubuchen: Der Computer wurde seit dem letzten Start eingeschaltet."},
      // A boot of 12 hours that began at noon the day before: the clock
      // reads midnight, before the switch-on, and says no more.
      {"the clock before the switch-on", running, true, afternoon, utc(2, 1, 1995, 12),
       "Nichts nachzubuchen: Die Uhr zeigt eine Zeit vor dem gespeicherten Einschalten."},
      {"the clock at the switch-on", running, true, afternoon, utc(2, 1, 1995, 20),
       "Nichts nachzubuchen: Der Computer wurde seit dem letzten Start eingeschaltet."},
      // Both whole seconds: the boot's first second is of this boot.
      {"switched on in the boot's first second", running, false, afternoon, utc(3, 1, 1995, 8),
       "Nichts nachzubuchen: Der Computer wurde seit dem letzten Start eingeschaltet."},
      {"no sign of life", running, false, afternoon, nextMorning,
       "Nichts nachzubuchen: Es gibt kein Lebenszeichen (KAVLOR.LEB)."},
      {"sign of life before the switch-on", running, true, clockAt(3, 1, 1995, 7, 59, 59),
       nextMorning,
       "Nichts nachzubuchen: Kein Lebenszeichen zwischen dem Einschalten und dem letzten Start."},
      {"sign of life on the day before", running, true, clockAt(2, 1, 1995, 23, 0, 0), nextMorning,
       "Nichts nachzubuchen: Kein Lebenszeichen zwischen dem Einschalten und dem letzten Start."},
      {"sign of life from this boot", running, true, clockAt(4, 1, 1995, 7, 0, 1), nextMorning,
       "Nichts nachzubuchen: Kein Lebenszeichen zwischen dem Einschalten und dem letzten Start."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KavnachTest k;
    k.store(row.record);
    // Without this no KAVLOR.LEB is stored, and the sign in the row goes unused.
    if (row.signOfLife) k.storeSign(row.sign);
    k.t.bootClock.setBootStart(row.bootStart);
    // The start of the boot and the time since then give the present time. That is how the run can
    // judge the clock although the wall clock's read count stays at 0.
    k.t.bootClock.setSinceBoot(std::chrono::hours(12));
    const Bytes dat = k.file("KAVLOR.DAT");
    EXPECT_EQ(k.run(), 0);
    EXPECT_EQ(k.screen(), "\r\n" + row.line + "\r\n");
    EXPECT_EQ(k.file("KAVLOR.DAT"), dat);
    // The backup still holds the bytes that were there before, so no save took place, not even one
    // of an unchanged record.
    EXPECT_EQ(k.file("KAVLOR.BAK"), kav::test::foreignBackup());
    EXPECT_EQ(k.t.clock.reads(), 0);
    EXPECT_FALSE(k.t.memory.lockHeld("KAVLOR.SPR"));
    EXPECT_EQ(k.t.memory.openHandles(), 0U);
  }
}

TEST(KavnachBooking, AnythingButASignOfLifeLineCountsAsNone) {
  // A line of exactly 40 bytes with its line end. The offsets in the table below count into this
  // text: year at 0, month at 5, day at 8, hour at 11, minute at 14, the offset's sign at 20, line
  // end at 39.
  const std::string good =
      encodeSignOfLife({clockAt(3, 1, 1995, 16, 0, 0), 3600, 788'000'000, std::nullopt});
  // Empty, one byte short, one byte long, and of the right length but without text.
  std::vector<std::string> damaged = {"", good.substr(0, 39), good + "\n", std::string(40, '\0')};
  // A foreign character at each kind of place, and fields out of their range.
  for (const auto& [at, by] : std::vector<std::pair<std::size_t, std::string>>{{0, "x"},
                                                                               {4, "/"},
                                                                               {5, "13"},
                                                                               {5, "04-31"},
                                                                               {5, "02-29"},
                                                                               {8, "00"},
                                                                               {8, "32"},
                                                                               {11, "24"},
                                                                               {14, "60"},
                                                                               {20, " "},
                                                                               {21, "9"},
                                                                               {39, " "}}) {
    std::string line = good;
    // As many characters go out as come in, so the line keeps its 40 bytes and must be refused for
    // its content. 1995 is no leap year, which makes 02-29 an impossible day, and the 9 at place
    // 21 turns the offset into 93600 seconds, 26 hours.
    line.replace(at, by.size(), by);
    damaged.push_back(line);
  }
  for (const std::string& content : damaged) {
    SCOPED_TRACE(content);
    EXPECT_FALSE(decodeSignOfLife(bytesOfText(content)));
    KavnachTest k;
    k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
    k.t.memory.putFile("KAVLOR.LEB", bytesOfText(content));
    k.t.bootClock.setBootStart(utc(4, 1, 1995, 7));
    // A damaged sign of life is no error: the run ends with 0 and the record stays on.
    EXPECT_EQ(k.run(), 0);
    EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), makeRecord('a', 8, 0, 0, 3, 1, 1995));
  }
  SignOfLife expected{clockAt(3, 1, 1995, 16, 0, 0), 3600, 788'000'000, std::nullopt};
  expected.time.dayOfWeek = 0;  // not kept
  // The undamaged line must decode. Otherwise the refusals above could come from a decoder that
  // takes nothing.
  EXPECT_EQ(decodeSignOfLife(bytesOfText(good)), expected);
}

TEST(KavnachBooking, TheSecondVersionCarriesTheBoot) {
  // 16:00 at +01:00 is 15:00 UTC; the boot's start follows from its clock.
  const BootMoment boot{"48a1a9f2-5538-43e5-9f7c-f2462e6988c5", 3'600'500};
  // The half second in the boot moment must not move the start: 15:00 UTC less 3600 whole seconds
  // is 14:00.
  SignOfLife sign{clockAt(3, 1, 1995, 16, 0, 0), 3600, utc(3, 1, 1995, 14), boot};
  const std::string line = encodeSignOfLife(sign);
  // The second version fills the size limit exactly, so a longer field would need a larger limit.
  EXPECT_EQ(line.size(), largestSignOfLifeSize);
  EXPECT_TRUE(line.starts_with("KAV2 L 1995-01-03 16:00:00 +03600 48a1a9f2-")) << line;
  sign.time.dayOfWeek = 0;
  EXPECT_EQ(decodeSignOfLife(bytesOfText(line)), sign);
  // An event's anchor is no sign of life.
  const std::string event = encodeAnchor({statusRunning, sign.time, 3600, boot});
  EXPECT_FALSE(decodeSignOfLife(bytesOfText(event)));
}

// Where the switch-on was anchored, its boot decides, not the clock: the
// sign of life of that boot ends the period by the boot-time clock; with
// none the switch-off is booked at the switch-on, with no hours.
TEST(KavnachBooking, ByTheBootOfTheAnchoredSwitchOn) {
  // The boot in which the unreported session ran. Most rows anchor the switch-on here, while
  // kavnach itself runs in the boot `now`.
  const std::string crashed = "48a1a9f2-5538-43e5-9f7c-f2462e6988c5";
  const std::string now = "0b7c3e55-1d2a-4c8e-9f00-6a5b4c3d2e1f";
  const std::string other = "9f9f9f9f-1d2a-4c8e-9f00-6a5b4c3d2e1f";
  constexpr std::int64_t onAtMs = 60'000;
  constexpr std::int64_t threeHoursMs = 10'800'000;
  // firstVersion stands for a line that names no boot. It cannot be matched with the anchored boot
  // and counts like no sign, although its time of 11:00 would fit.
  enum class Sign { none, ofThatBoot, ofAnotherBoot, firstVersion };
  struct Row {
    std::string what;
    std::string anchorBoot;
    Sign sign;
    int signHour;   // the sign's wall clock, 3.1.1995
    int clockYear;  // this boot's wall clock, 4.1.
    double added;
    // -1 means that nothing is booked and the record must stay as it was.
    int offHour;  // the booked switch-off's stamp
    std::string says;
  };
  const std::string atSwitchOn =
      "Kein Lebenszeichen seit diesem Einschalten: das Ausschalten ist beim Einschalten gebucht, "
      "mit 0 Stunden.";
  // Stamp and hours come from different clocks: set forward to 14:00 after three true hours, the
  // switch-off is stamped 14:00 but adds 3.0, not 6. In the row with the year 1980 this boot's
  // clock lies long before the switch-on, and the booking is made all the same because the boots
  // differ.
  const Row rows[] = {
      {"a sign of that boot", crashed, Sign::ofThatBoot, 11, 1995, 3.0, 11, ""},
      {"the clock set forward in that boot", crashed, Sign::ofThatBoot, 14, 1995, 3.0, 14,
       "Die Uhr wurde w\x84hrend des Betriebs um 3:00.00 Stunden vorgestellt"},
      {"this boot's clock reset", crashed, Sign::ofThatBoot, 11, 1980, 3.0, 11, ""},
      {"no sign", crashed, Sign::none, 0, 1995, 0.0, 8, atSwitchOn},
      {"a sign of another boot", crashed, Sign::ofAnotherBoot, 11, 1995, 0.0, 8, atSwitchOn},
      {"a sign of the first version", crashed, Sign::firstVersion, 11, 1995, 0.0, 8, atSwitchOn},
      {"switched on in this boot", now, Sign::ofThatBoot, 11, 1995, 0.0, -1,
       "Nichts nachzubuchen: Der Computer wurde seit dem letzten Start eingeschaltet."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KavnachTest k;
    const HoursRecord on = makeRecord('a', 8, 0, 0, 3, 1, 1995, 10.0);
    k.store(on);
    // The switch-on is 60,000 ms into its boot and the sign 10,860,000 ms, which makes the 3
    // hours.
    const BootMoment onMoment{row.anchorBoot, onAtMs};
    k.t.memory.putFile(
        "KAVLOR.ANK",
        bytesOfText(encodeAnchor({statusRunning, clockAt(3, 1, 1995, 8, 0, 0), 0, onMoment})));
    const ClockSnapshot signTime = clockAt(3, 1, 1995, row.signHour, 0, 0);
    // The sign of another boot has the same reading of the boot clock, so only the boot's name can
    // rule it out.
    const BootMoment signMoment{row.sign == Sign::ofAnotherBoot ? other : row.anchorBoot,
                                onAtMs + threeHoursMs};
    if (row.sign == Sign::firstVersion) {
      k.storeSign(signTime);
    } else if (row.sign != Sign::none) {
      k.t.memory.putFile("KAVLOR.LEB", bytesOfText(encodeSignOfLife({signTime, 0, 0, signMoment})));
    }
    k.t.bootClock.setBootId(now);
    k.t.bootClock.setBootStart(utc(4, 1, row.clockYear, 7));
    k.t.clock.set(clockAt(4, 1, row.clockYear, 7, 0, 30));

    EXPECT_EQ(k.run(), 0);
    // An empty text is found in whatever the screen holds, so the rows with "" check nothing on
    // this line.
    EXPECT_NE(k.screen().find(row.says), std::string::npos) << k.screen();
    const HoursRecord saved = recordOf(k.file("KAVLOR.DAT"));
    if (row.offHour < 0) {
      EXPECT_EQ(saved, on);
      // The checks below expect a booking: a new anchor and a line in the history.
      continue;
    }
    EXPECT_EQ(saved, makeRecord('l', row.offHour, 0, 0, 3, 1, 1995, 10.0 + row.added));
    EXPECT_NE(k.screen().find("Das Ausschalten am 3.1.1995 um " + std::to_string(row.offHour) +
                              ":00.00 war nicht gemeldet"),
              std::string::npos)
        << k.screen();
    // The booked switch-off is anchored where it happened.
    const auto anchor = decodeAnchor(k.file("KAVLOR.ANK"));
    ASSERT_TRUE(anchor);
    EXPECT_TRUE(anchorNames(*anchor, saved));
    // With hours added the new anchor has the sign's boot moment. With none it keeps the
    // switch-on's, since that is where the switch-off was booked.
    EXPECT_EQ(anchor->boot, row.added > 0 ? signMoment : onMoment);
    // The booking's line names the boot the session ran in, not this one.
    const std::string history = kav::test::historyText(k.t.memory);
    // Looked for apart from the text below because the total stands between the two and is not
    // compared here.
    EXPECT_NE(history.find(" NACH status=l "), std::string::npos) << history;
    EXPECT_NE(history.find(" since=1995-01-03T08:00:00+00:00 hours=" + historyHoursText(row.added) +
                           " boot=" + crashed + " sessions="),
              std::string::npos)
        << history;
  }
}

TEST(KavnachSignOfLife, TheSecondVersionWhereTheBootIsKnown) {
  KavnachTest k;
  k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
  k.t.clock.set(clockAt(3, 1, 1995, 16, 0, 1));
  k.t.bootClock.setBootId("48a1a9f2-5538-43e5-9f7c-f2462e6988c5");
  // 7,200,250 ms must appear as 7200.250 seconds, filled up to twelve digits before the point. The
  // comparison below ends at the blank after it, and what follows on the line is left open.
  k.t.bootClock.setSinceBoot(std::chrono::milliseconds(7'200'250));
  EXPECT_EQ(k.run({"LEBT"}), 0);
  const Bytes bytes = k.file("KAVLOR.LEB");
  const std::string line(bytes.begin(), bytes.end());
  EXPECT_TRUE(
      line.starts_with("KAV2 L 1995-01-03 16:00:01 +00000 "
                       "48a1a9f2-5538-43e5-9f7c-f2462e6988c5 000000007200.250 "))
      << line;
}

TEST(KavnachBooking, MissingDataFileEndsAsInTheOtherPrograms) {
  KavnachTest k;
  // The directory was not created in the test's file system, so the run ends with the path message
  // and code 2, not with a runtime error.
  EXPECT_EQ(k.run({"c:/nirgends/"}), 2);
  EXPECT_EQ(k.screen(), pathMessage);
  EXPECT_EQ(k.t.standardOutput.str(), "");
}

// A stored time that kavlor AUS refuses is refused alike, before anything
// is read of the sign of life or written.
TEST(KavnachBooking, AStoredTimeKavlorRefusesIsRefusedWithItsRuntimeError) {
  // One negative minute and one negative second; the date and the other fields are in range.
  for (const HoursRecord& stored :
       {makeRecord('a', 8, -1, 0, 3, 1, 1995), makeRecord('a', 8, 0, -1, 3, 1, 1995)}) {
    KavnachTest k;
    k.store(stored);
    // The sign of life and the boot's start would allow a booking, so it is the stored time alone
    // that stops the run.
    k.storeSign(clockAt(3, 1, 1995, 16, 0, 0));
    k.t.bootClock.setBootStart(utc(4, 1, 1995, 7));
    EXPECT_EQ(k.run(), 201);
    EXPECT_EQ(k.t.standardOutput.str(), "Runtime error 201 at 0010:0001.\n");
    EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), stored);
    EXPECT_EQ(k.file("KAVLOR.BAK"), kav::test::foreignBackup());
  }
}

// The record is read under the lock: a run that holds it and saves
// meanwhile is seen, not overwritten.
TEST(KavnachBooking, ReadsTheRecordOnlyOnceItHoldsTheLock) {
  // The probe and the real run start from the same state. Only then does the position found in the
  // first one's calls fit the second.
  const auto arrange = [](KavnachTest& k) {
    k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995, 12.5));
    k.storeSign(clockAt(3, 1, 1995, 16, 0, 0));
    k.t.bootClock.setBootStart(utc(4, 1, 1995, 7));
  };
  // Where the booking first asks for the lock.
  KavnachTest probe;
  // The probe books normally and so records where the lock is asked for. The test thus needs no
  // fixed number that would change with each added file call.
  arrange(probe);
  ASSERT_EQ(probe.run(), 0);
  const auto& calls = probe.t.files.log();
  const auto firstLock = std::find(calls.begin(), calls.end(), "lock");
  ASSERT_NE(firstLock, calls.end());

  KavnachTest k;
  arrange(k);
  // Another run holds the lock for one attempt and saves its switch-off.
  const HoursRecord othersSave = makeRecord('l', 9, 0, 0, 3, 1, 1995, 13.5);
  // The first attempt fails and the next one succeeds, so the run has to wait once and then goes
  // on with the lock.
  k.t.memory.holdLock("KAVLOR.SPR", 1);
  // The file calls are numbered from 1 while the distance from the beginning counts from 0, hence
  // the + 1. The other run's save lands just before the first attempt at the lock. A record read
  // earlier would still be on, and the booking would overwrite the 13.5 hours saved here.
  k.t.files.beforeOperation(static_cast<int>(firstLock - calls.begin()) + 1, [&k, &othersSave] {
    k.t.memory.putFile("KAVLOR.DAT", bytesOf(othersSave));
  });
  EXPECT_EQ(k.run(), 0);
  EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), othersSave);
  EXPECT_EQ(k.screen(),
            "\r\nNichts nachzubuchen: Der Computer ist nicht als in Betrieb protokolliert.\r\n");
}

// A sign of life reached through a link, or with another name, is none:
// it may be anybody's file.
TEST(KavnachBooking, ASignOfLifeThatIsALinkOrHasAFurtherNameIsNone) {
  // A valid line for the stored switch-on. Read through either name it would lead to a booking at
  // 16:00, so the refusal can only come from the kind of name.
  const std::string line = encodeSignOfLife({clockAt(3, 1, 1995, 16, 0, 0), 0, 0, {}});
  const std::vector<std::pair<const char*, std::function<void(test::MemoryFileSystem&)>>> rows = {
      {"symbolic link",
       [&line](auto& m) {
         m.putFile("sign", bytesOfText(line));
         m.putSymlink("KAVLOR.LEB", "sign");
       }},
      {"hard link",
       [&line](auto& m) {
         m.putFile("sign", bytesOfText(line));
         m.putLink("KAVLOR.LEB", "sign");
       }},
  };
  for (const auto& [what, arrange] : rows) {
    SCOPED_TRACE(what);
    KavnachTest k;
    k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
    arrange(k.t.memory);
    k.t.bootClock.setBootStart(utc(4, 1, 1995, 7));
    EXPECT_EQ(k.run(), 0);
    // The screen says the same as when there is no file, and the run still ends with 0.
    EXPECT_EQ(k.screen(), "\r\nNichts nachzubuchen: Es gibt kein Lebenszeichen (KAVLOR.LEB).\r\n");
    EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), makeRecord('a', 8, 0, 0, 3, 1, 1995));
  }
}

TEST(KavnachSignOfLife, WritesClockTimeAndBootStartSynced) {
  KavnachTest k;
  k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
  // The 50 after the seconds does not reach the line, which holds whole seconds.
  k.t.clock.set(clockAt(3, 1, 1995, 16, 0, 1, 50));
  // 7:58 UTC on this day is the 789119880 at the end of the expected line.
  k.t.bootClock.setBootStart(utc(3, 1, 1995, 7, 58));
  // In small letters here and in capitals below: the switch is taken either way.
  EXPECT_EQ(k.run({"lebt"}), 0);
  k.t.memory.powerLoss();  // the line is on the disk at once
  const std::string line = "1995-01-03 16:00:01 +00000 000789119880\n";
  EXPECT_EQ(k.file("KAVLOR.LEB"), bytesOfText(line));
  EXPECT_EQ(k.screen(), "");
  EXPECT_TRUE(k.t.clock.requests().empty());

  // Later signs of life overwrite it in place; a longer file is cut.
  k.t.memory.putFile("KAVLOR.LEB", Bytes(100, 'x'));
  k.t.clock.set(clockAt(3, 1, 1995, 16, 1, 1));
  EXPECT_EQ(k.run({"LEBT"}), 0);
  // The line has 40 bytes and the file had 100. If it were not cut, 60 of the x would stay behind
  // the line, and a reader would take the whole for no sign of life.
  EXPECT_EQ(k.file("KAVLOR.LEB"), bytesOfText("1995-01-03 16:01:01 +00000 000789119880\n"));
}

// A clock beyond what a reader takes leaves the sign before as it was.
TEST(KavnachSignOfLife, ASignNoReaderWouldReadIsOnlyAWarning) {
  KavnachTest k;
  k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
  const std::string before = "1995-01-03 16:00:01 +00000 000789119880\n";
  k.t.memory.putFile("KAVLOR.LEB", bytesOfText(before));
  k.t.bootClock.setBootStart(utc(3, 1, 1995, 7, 58));
  // Year 10000 does not fit the four digits of the line, and 30 February is no day of the
  // calendar.
  for (const ClockSnapshot& time : {clockAt(1, 1, 10000, 0, 0, 0), clockAt(30, 2, 2026, 0, 0, 0)}) {
    k.t.clock.set(time);
    EXPECT_EQ(k.run({"LEBT"}), 0);
  }
  // With a boot known, the second version of the line would be due. The clock still shows 30
  // February, so that version must be refused in the same way, which makes the third warning.
  k.t.bootClock.setBootId("0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b");
  EXPECT_EQ(k.run({"LEBT"}), 0);
  // The refusal comes before the file is touched, so the last good sign stays usable for a
  // booking.
  EXPECT_EQ(k.file("KAVLOR.LEB"), bytesOfText(before));
  const std::string warning =
      "kavnach: KAVLOR.LEB: not written: the clock's reading lies outside what the sign of life "
      "holds\n";
  EXPECT_EQ(k.t.standardError.str(), warning + warning + warning);
}

TEST(KavnachSignOfLife, KeepsTheRepeatedHoursPass) {
  kav::test::ScopedTimeZone zone("Europe/Berlin");
  KavnachTest k;
  k.t.clock.useZoneRules();
  // 2:45 comes twice in this night. The wall time alone would not say which one was meant, so the
  // offset written beside it has to.
  k.t.clock.set(clockAt(24, 9, 1995, 2, 45, 0));
  k.t.memory.addDirectory("c:");
  // KAVLOR.DAT must lie in the directory named on the command line, or the run would end with the
  // path message. The sign of life is written next to it.
  k.t.memory.putFile("c:/KAVLOR.DAT", bytesOf(makeRecord('a', 8, 0, 0, 24, 9, 1995)));
  EXPECT_EQ(k.run({"LEBT", "c:/"}), 0);
  const auto sign = decodeSignOfLife(k.file("c:/KAVLOR.LEB"));
  ASSERT_TRUE(sign);
  EXPECT_EQ(sign->utcOffset, 3600);  // the later pass, as the clock reads it now
}

// Each call of writing the sign of life, as a clean run makes them, with
// what its failure must give: the invalid-path message, the location of
// the runtime error, or nothing.
constexpr const char* pathMessageRow = "path message";
// The failure of such a call leaves the exit code at 0 and standard output empty.
constexpr const char* ignored = "";

struct SignRow {
  // The text as the file system's log records it, so a row can be compared with a logged call
  // directly.
  std::string call;
  std::string outcome;
};

// The calls in the order they must be made; `exists` says whether a KAVLOR.LEB is there already.
// The position in this list is also the number of the call to fail, so a call added to the program
// needs its row at the same place.
std::vector<SignRow> signOfLifeCalls(bool exists) {
  std::vector<SignRow> rows = {{"openDirectory ", pathMessageRow},
                               {"find KAVLOR.DAT", pathMessageRow},
                               {"find KAVLOR.LEB", "0020:0001"}};
  // An existing file is opened without following a link and overwritten; otherwise the file is
  // created. Both ways share one location.
  if (exists) {
    rows.push_back({"openFileNoFollow KAVLOR.LEB", "0020:0002"});
  } else {
    rows.push_back({"createFile KAVLOR.LEB", "0020:0002"});
  }
  // After the open and before the first byte is written, the status of the opened file and a new
  // look at both data files show whether they are the same file. The three calls report one
  // location.
  for (const char* call : {"statusOf", "find KAVLOR.DAT", "find KAVLOR.BAK"}) {
    rows.push_back({call, "0020:0013"});
  }
  rows.push_back({"write", "0020:0003"});
  // The cut comes after the write and only over an old file, since a new one has nothing behind
  // the line.
  if (exists) rows.push_back({"truncate", "0020:0004"});
  rows.push_back({"sync", "0020:0005"});
  rows.push_back({"close", "0020:0006"});
  // A new file also needs its entry in the directory on the disk; syncing the file alone does not
  // secure the name.
  if (!exists) rows.push_back({"sync directory", "0020:0007"});
  // By now the line is written and synced, so a failure here costs nothing and is passed over.
  rows.push_back({"close directory", ignored});
  return rows;
}

TEST(KavnachSignOfLife, EveryFailedCallGivesItsExactLine) {
  constexpr int injected = ioerr::otherIo;
  for (const bool exists : {true, false}) {
    const std::vector<SignRow> rows = signOfLifeCalls(exists);
    const auto arrange = [exists](KavnachTest& k) {
      k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
      if (exists) k.storeSign(clockAt(3, 1, 1995, 15, 59, 0));
      k.t.clock.set(clockAt(3, 1, 1995, 16, 0, 0));
    };
    {
      SCOPED_TRACE(exists ? "clean run over the old line" : "clean run, a new file");
      KavnachTest k;
      arrange(k);
      // The run without a failure comes first. It proves that the table matches the real calls,
      // which the numbering in the loop below relies on.
      EXPECT_EQ(k.run({"LEBT"}), 0);
      std::vector<std::string> calls;
      for (const SignRow& row : rows) calls.push_back(row.call);
      EXPECT_EQ(k.t.files.log(), calls);
    }
    // Counted from 1 like the file calls, so row n - 1 describes the call that fails.
    for (std::size_t n = 1; n <= rows.size(); ++n) {
      const SignRow& row = rows[n - 1];
      SCOPED_TRACE(std::string(exists ? "over the old line" : "a new file") + ": failing " +
                   row.call);
      KavnachTest k;
      arrange(k);
      const Bytes dat = k.file("KAVLOR.DAT");
      k.t.files.failOperation(static_cast<int>(n), injected);
      const int code = k.run({"LEBT"});
      // An assertion that stops the test, because the next line would otherwise read past the end
      // of the log.
      ASSERT_GE(k.t.files.log().size(), n);
      EXPECT_EQ(k.t.files.log()[n - 1], row.call);
      if (row.outcome == ignored) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(k.t.standardOutput.str(), "");
      } else if (row.outcome == pathMessageRow) {
        EXPECT_EQ(code, 2);
        EXPECT_EQ(k.screen(), pathMessage);
        EXPECT_EQ(k.t.standardOutput.str(), "");
      } else {
        // The program ends with the number of the error itself, the same one the runtime error
        // line shows.
        EXPECT_EQ(code, injected);
        EXPECT_EQ(k.t.standardOutput.str(), runtimeErrorLine(injected, row.outcome));
        EXPECT_EQ(k.screen(), "");
        // The cause in the system's words, after the file and the call.
        const std::string cause = k.t.standardError.str();
        EXPECT_TRUE(cause.starts_with("kavnach: ") && cause.ends_with(": Input/output error\n"))
            << cause;
      }
      // Checked for each failing call: wherever the run breaks off, the two data files keep their
      // bytes and no handle stays open.
      EXPECT_EQ(k.file("KAVLOR.DAT"), dat);
      EXPECT_EQ(k.file("KAVLOR.BAK"), kav::test::foreignBackup());
      EXPECT_EQ(k.t.memory.openHandles(), 0U);
    }
  }
}

// Whatever KAVLOR.LEB or the directory is made to be, the sign of life is
// written into no other file: each refusal with its own exact line, and
// every file as it was.
TEST(KavnachSignOfLife, NeverWritesThroughALinkOrIntoAnotherFile) {
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    // Runs after the common files are stored, so it can copy, link or replace KAVLOR.DAT,
    // KAVLOR.BAK and "victim".
    std::function<void(KavnachTest&)> arrange;
    int code;
    std::string out;       // standard output
    std::string err;       // standard error: what was refused and why
    bool pathMessage;      // the invalid-path message on the console
    bool planted = false;  // KAVLOR.LEB is replaced during the run
  };
  // 71 letters and the slash are 72 characters. With the 7 of "KAVLOR." that makes 79, where the
  // name is cut and the endings that tell the three files apart are lost.
  const std::string collides(71, 'd');  // with its slash, the cut leaves "KAVLOR." thrice
  // The location shows which check refused: 0010 a link found by the look, 0011 a file with more
  // than one name, 0012 a file that is also a data file, 0002 the open itself. The rows with code
  // 2 do not get as far as KAVLOR.LEB and end with the path message. The dangling link matters
  // because a plain create could bring its target into being.
  const std::vector<Row> rows = {
      {"a symbolic link to KAVLOR.DAT",
       {"LEBT"},
       [](KavnachTest& k) { k.t.memory.putSymlink("KAVLOR.LEB", "KAVLOR.DAT"); },
       5,
       "Runtime error 005 at 0020:0010.\n",
       "kavnach: KAVLOR.LEB: a symbolic link\n",
       false},
      {"a symbolic link to another's file",
       {"LEBT"},
       [](KavnachTest& k) { k.t.memory.putSymlink("KAVLOR.LEB", "victim"); },
       5,
       "Runtime error 005 at 0020:0010.\n",
       "kavnach: KAVLOR.LEB: a symbolic link\n",
       false},
      {"a dangling symbolic link",
       {"LEBT"},
       [](KavnachTest& k) { k.t.memory.putSymlink("KAVLOR.LEB", "planted"); },
       5,
       "Runtime error 005 at 0020:0010.\n",
       "kavnach: KAVLOR.LEB: a symbolic link\n",
       false},
      {"a hard link of KAVLOR.BAK",
       {"LEBT"},
       [](KavnachTest& k) { k.t.memory.putLink("KAVLOR.LEB", "KAVLOR.BAK"); },
       5,
       "Runtime error 005 at 0020:0011.\n",
       "kavnach: KAVLOR.LEB: more than one name\n",
       false},
      {"a hard link of another's file",
       {"LEBT"},
       [](KavnachTest& k) { k.t.memory.putLink("KAVLOR.LEB", "victim"); },
       5,
       "Runtime error 005 at 0020:0011.\n",
       "kavnach: KAVLOR.LEB: more than one name\n",
       false},
      {"KAVLOR.DAT a symbolic link to it",
       {"LEBT"},
       [](KavnachTest& k) {
         // The contents are copied before KAVLOR.DAT becomes a link. KAVLOR.LEB is then an
         // ordinary file with one name, so neither link check applies, and only the comparison
         // with the data files can catch it.
         k.t.memory.putFile("KAVLOR.LEB", k.file("KAVLOR.DAT"));
         k.t.memory.putSymlink("KAVLOR.DAT", "KAVLOR.LEB");
       },
       5,
       "Runtime error 005 at 0020:0012.\n",
       "kavnach: KAVLOR.LEB: the same file as a data file\n",
       false},
      {"KAVLOR.BAK a symbolic link to it",
       {"LEBT"},
       [](KavnachTest& k) {
         // The same case by way of the backup, which shows that both data files are compared and
         // not just the first.
         k.t.memory.putFile("KAVLOR.LEB", k.file("KAVLOR.BAK"));
         k.t.memory.putSymlink("KAVLOR.BAK", "KAVLOR.LEB");
       },
       5,
       "Runtime error 005 at 0020:0012.\n",
       "kavnach: KAVLOR.LEB: the same file as a data file\n",
       false},
      {"a link planted between the look and the open",
       {"LEBT"},
       [](KavnachTest& k) {
         // The look finds an ordinary file and lets it pass; the exchange comes just before the
         // fourth call, the open. The refusal must then come from the open that does not follow
         // links.
         k.storeSign(clockAt(3, 1, 1995, 15, 59, 0));
         // find KAVLOR.DAT, find KAVLOR.LEB, then the open.
         k.t.files.beforeOperation(4, [&k] {
           // The old name has to go first so that the link can take its place.
           k.t.memory.erase("KAVLOR.LEB");
           k.t.memory.putSymlink("KAVLOR.LEB", "victim");
         });
       },
       5,
       "Runtime error 005 at 0020:0002.\n",
       "kavnach: KAVLOR.LEB: open: Too many levels of symbolic links\n",
       false,
       true},
      {"a FIFO",
       {"LEBT"},
       [](KavnachTest& k) { k.t.memory.putFifo("KAVLOR.LEB"); },
       5,
       "Runtime error 005 at 0020:0002.\n",
       "kavnach: KAVLOR.LEB: open: not a regular file\n",
       false},
      {"the directory without its slash",
       {"LEBT", "log"},
       [](KavnachTest& k) {
         k.t.memory.addDirectory("log");
         // The data file is there, and still the argument "log" is refused: the program does not
         // supply the slash.
         k.t.memory.putFile("log/KAVLOR.DAT", k.file("KAVLOR.DAT"));
       },
       2,
       "",
       "",
       true},
      {"a directory without KAVLOR.DAT",
       {"LEBT", "log/"},
       [](KavnachTest& k) { k.t.memory.addDirectory("log"); },
       2,
       "",
       "",
       true},
      {"a read-only KAVLOR.DAT",
       {"LEBT"},
       [](KavnachTest& k) { k.t.memory.putFile("KAVLOR.DAT", k.file("KAVLOR.DAT"), true); },
       2,
       "",
       "",
       true},
      {"a directory whose cut makes the names one",
       {"LEBT", collides + "/"},
       [&collides](KavnachTest& k) {
         k.t.memory.addDirectory(collides);
         // A file does exist under the cut name, so the refusal is not for want of a data file but
         // because the names have become one.
         k.t.memory.putFile(collides + "/KAVLOR.", k.file("KAVLOR.DAT"));
       },
       2,
       "",
       "",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KavnachTest k;
    k.t.clock.set(clockAt(3, 1, 1995, 16, 0, 0));
    k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
    // Stands for a file that has nothing to do with the log. Several rows point KAVLOR.LEB at it.
    k.t.memory.putFile("victim", bytesOfText("someone else's"));
    row.arrange(k);
    // Takes names and contents together, so the comparison after the run finds a changed file as
    // well as a new or a vanished one, such as a created target of the dangling link.
    const auto files = [&k, &row] {
      std::vector<std::pair<std::string, Bytes>> found;
      for (const std::string& name : k.t.memory.fileNames()) {
        // In the planted row the test itself exchanges KAVLOR.LEB during the run, so that name
        // would differ without the program's doing.
        if (!row.planted || name != "KAVLOR.LEB") found.emplace_back(name, k.file(name));
      }
      return found;
    };
    const auto before = files();
    EXPECT_EQ(k.run(row.arguments), row.code);
    EXPECT_EQ(k.t.standardOutput.str(), row.out);
    EXPECT_EQ(k.t.standardError.str(), row.err);
    EXPECT_EQ(k.screen(), row.pathMessage ? pathMessage : "");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(k.t.memory.openHandles(), 0U);
  }
}

TEST(KavnachBooking, TheBookingIsALineOfTheHistoryAtTheSignOfLife) {
  KavnachTest k;
  k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995, 12.5));
  // The sign is an hour east of UTC and the switch-on is counted at +00:00. 16:00+01:00 is 15:00
  // UTC, so the period is 7 hours, not 8, and the total 12.5 + 7 = 19.5.
  k.storeSign(clockAt(3, 1, 1995, 16, 0, 0), 3600, utc(3, 1, 1995, 7, 59));
  k.t.bootClock.setBootStart(utc(4, 1, 1995, 7));
  // The boot kavnach runs in is known, yet the expected line has no boot= field: the session ran
  // in an earlier boot, and this sign of life does not name it.
  k.t.bootClock.setBootId("0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b");
  EXPECT_EQ(k.run(), 0);
  EXPECT_EQ(kav::test::historyText(k.t.memory),
            kav::test::sealed("1995-01-03T16:00:00+01:00 NACH status=l total=19.5000 "
                              "since=1995-01-03T08:00:00+00:00 hours=7.0000 "
                              "sessions=7.0000 booked=1"));
  EXPECT_EQ(k.t.standardError.str(), "");
  EXPECT_EQ(k.run(), 0);  // nothing more to book: no line
  const std::string history = kav::test::historyText(k.t.memory);
  // One line end means one line: the second run found a switch-off and added nothing.
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1);
}

}  // namespace
}  // namespace kav::booker
