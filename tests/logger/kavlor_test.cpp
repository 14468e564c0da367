// Whole runs of kavlor: command line, dispatch, the three switch events and
// the stops for records the logger cannot work with.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "logger/logger_texts.h"
#include "logger_fixture.h"
#include "runtime/texts.h"
#include "support/history.h"

namespace kav::logger {
namespace {

using namespace kav::test;

// The message as the transcript shows it: a bell before and after the two joined texts, then the
// mark for a wait of 3000 and the line end.
const std::string dataFileError = "\a" + std::string(text::dataFileErrorFirst) +
                                  std::string(text::dataFileErrorSecond) + "\a<pause 3000>\r\n";

// Appends the closing total line, which the reports of switching on and switching off share. The
// total is passed as text so that a test states the rounding it expects.
std::string withTotalLine(const std::string& report, const std::string& total) {
  return report + "\r\nBis jetzt insgesamt " + total + " Betriebsstunden.\r\n\r\n";
}

// The word must be exactly AN or AUS, in any mix of upper and lower case; a prefix, an added
// character, an empty word or no word at all ends with code 2. The unread clock and the empty file
// log show that this check comes first.
TEST(KavlorCommandLine, WrongCommandWordStopsBeforeClockAndFiles) {
  const std::vector<std::vector<std::string>> rows = {
      {}, {"ANX"}, {"A"}, {"AUSS"}, {"\x84n"}, {"\x8EN"}, {"AN-"}, {"", ""}, {"xAN"}};
  for (const auto& arguments : rows) {
    KavlorOnDoubles k;
    // A usable record is in place, so a run that wrongly got past the command word would have
    // something to work on and would show in the file log.
    k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995));
    EXPECT_EQ(k.run(arguments), 2);
    EXPECT_EQ(k.screen(), "\r\n\a" + std::string(text::invalidParameters) + "\a<pause 3000>\r\n");
    EXPECT_EQ(k.t.clock.reads(), 0);
    EXPECT_TRUE(k.t.files.log().empty());
  }
}

// The path goes to the file system as typed, which looks it up in that
// case first (see the on-disk tests for the folding).
TEST(KavlorCommandLine, DataPathIsJoinedAsItStands) {
  struct Row {
    std::vector<std::string> arguments;
    std::string directory;
    std::string name;
    int exitCode;
  };
  // Path and file name are simply joined and then split at the last slash. "c:/daten/" gives
  // directory "c:/daten" and name "KAVLOR.DAT"; without the final slash the join is
  // "c:/datenKAVLOR.DAT", so the search runs in "c:" for "datenKAVLOR.DAT" and ends with code 2.
  const std::vector<Row> rows = {
      {{"an"}, "", "KAVLOR.DAT", 0},
      {{"aN", "c:/daten/"}, "c:/daten", "KAVLOR.DAT", 0},
      {{"An\tc:/daten/"}, "c:/daten", "KAVLOR.DAT", 0},            // a tab separates like a blank
      {{"AN", "c:/daten/", "more"}, "c:/daten", "KAVLOR.DAT", 0},  // a third word is ignored
      {{"AN", "c:/daten"}, "c:", "datenKAVLOR.DAT", 2},            // no separator is added
  };
  for (const Row& row : rows) {
    KavlorOnDoubles k;
    // Both directories exist, so the row without a final slash gets as far as looking for the file
    // and fails there, not at opening the directory.
    k.t.memory.addDirectory("c:");
    k.t.memory.addDirectory("c:/daten");
    k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995), row.directory.empty() ? "" : "c:/daten/");
    k.t.clock.set(clockAt(3, 1, 1995, 9, 0, 0));
    EXPECT_EQ(k.run(row.arguments), row.exitCode);
    // ASSERT instead of EXPECT, because the next lines index into the log and must not run on a
    // shorter one.
    ASSERT_GE(k.t.files.log().size(), 3U);
    EXPECT_EQ(k.t.files.log()[0], "openDirectory " + row.directory);
    EXPECT_EQ(k.t.files.log()[1], "find " + row.name);
  }
}

// Nothing is stored beforehand. The run must not create anything either, neither a new data file
// nor a lock, and a missing file is answered with the path message rather than a runtime error.
TEST(KavlorCommandLine, MissingDataFileGivesThePathMessage) {
  KavlorOnDoubles k;
  EXPECT_EQ(k.run({"AUS"}), 2);
  EXPECT_EQ(k.screen(),
            "\r\n\a" + std::string(kav::text::invalidPathWithExample) + "\a<pause 3000>\r\n");
  EXPECT_TRUE(k.t.memory.fileNames().empty());
}

// The status counts when its length is 1 and its character is a lower-case 'a' or 'l'. AN reports
// without saving on 'a', saves on 'l' and ends with 3 on anything else. AUS accepts 'a' alone and
// ends with 4 otherwise, also for a record that is already switched off.
TEST(KavlorDispatch, CommandWordAndStoredStatus) {
  struct Row {
    std::string command;
    std::uint8_t statusLength;
    char status;
    int exitCode;
    bool saves;
  };
  const std::vector<Row> rows = {
      {"AN", 1, 'a', 0, false},  {"an", 1, 'l', 0, true},   {"AN", 1, 'A', 3, false},
      {"AN", 1, 'L', 3, false},  {"AN", 0, 'a', 3, false},  {"AN", 0, 'l', 3, false},
      {"AN", 1, 'x', 3, false},  {"AUS", 1, 'a', 0, true},  {"aus", 1, 'l', 4, false},
      {"AUS", 1, 'A', 4, false}, {"AUS", 0, 'a', 4, false}, {"AUS", 2, 'a', 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command + " with status " + row.status + " of length " +
                 std::to_string(row.statusLength));
    KavlorOnDoubles k;
    HoursRecord stored = makeRecord('a', 8, 0, 0, 3, 1, 1995, 10.0);
    // Length and character are set separately to build records whose character looks right but
    // whose length is 0 or 2; these must be refused as well.
    stored.statusLength = row.statusLength;
    stored.statusCharacter = static_cast<std::uint8_t>(row.status);
    k.store(stored);
    k.t.clock.set(clockAt(3, 1, 1995, 9, 0, 0));

    EXPECT_EQ(k.run({row.command}), row.exitCode);
    // One reading serves the whole run, so the report, the period and the saved record cannot
    // disagree about the time. Refused records have read the clock too.
    EXPECT_EQ(k.t.clock.reads(), 1);
    if (row.exitCode != 0) {
      EXPECT_EQ(k.screen(), "\r\n\r\n\r\n\r\n" + dataFileError);
    } else {
      EXPECT_TRUE(k.screen().ends_with(" Betriebsstunden.\r\n\r\n"));
    }
    // A save turns the previous data file, byte for byte, into the backup. Without a save both
    // files must be left as they were, including the backup that store put there.
    if (row.saves) {
      EXPECT_EQ(k.file("KAVLOR.BAK"), bytesOf(stored));
      EXPECT_NE(k.file("KAVLOR.DAT"), bytesOf(stored));
    } else {
      EXPECT_TRUE(k.onlyRead());
      EXPECT_EQ(k.file("KAVLOR.DAT"), bytesOf(stored));
      EXPECT_EQ(k.file("KAVLOR.BAK"), foreignBackup());
    }
    // Beside the two and the lock, after a save the history and the anchor of the event.
    EXPECT_EQ(k.t.memory.fileNames().size(), row.saves ? 5U : 3U);
    // Runtime errors are written to standard output, apart from the console. Codes 3 and 4 are
    // ordinary ends and leave it empty.
    EXPECT_TRUE(k.t.standardOutput.str().empty());
  }
}

// From 8:05:09 to 11:20:40 are 3 hours, 15 minutes and 31 seconds, which the sentence rounds to 16
// minutes. The total adds the unrounded period: 1234.5 + 3.2586 = 1237.7586, shown as 1237.8.
TEST(KavlorSwitchOff, SameDayExampleByteForByte) {
  KavlorOnDoubles k;
  k.store(makeRecord('a', 8, 5, 9, 3, 1, 1995, 1234.5));
  k.t.clock.set(clockAt(3, 1, 1995, 11, 20, 40, 55));

  EXPECT_EQ(k.run({"AUS"}), 0);
  EXPECT_EQ(k.screen(), withTotalLine("\r\n\r\nDer Computer war seit 8:05.09 in Betrieb.\r\n"
                                      "\r\nDas sind glatte 3 Stunden und 16 Minuten !\r\n\r\n",
                                      "1237.8"));
  // Written out as literal bytes rather than through bytesOf, so that a layout error shared by the
  // program and the test helpers would still be noticed.
  const Bytes saved = {0x01, 0x6C, 0x0B, 0x00, 0x14, 0x00, 0x28, 0x00, 0x03, 0x00,
                       0x01, 0x00, 0xCB, 0x07, 0x8B, 0xCF, 0x8A, 0x46, 0xB8, 0x1A};
  EXPECT_EQ(k.file("KAVLOR.DAT"), saved);
  EXPECT_EQ(k.file("KAVLOR.BAK"), bytesOf(makeRecord('a', 8, 5, 9, 3, 1, 1995, 1234.5)));
  // Text still held in a buffer during a pause or a prompt would reach the user too late, and text
  // left there at the end might not appear at all.
  EXPECT_TRUE(k.t.console.flushedBeforeEveryWait());
  EXPECT_FALSE(k.t.console.hasWrittenSinceFlush());
}

// The report names 3.1.1995 although counting steps the record to 4.1.1995, so the line has to be
// built before the period is counted. The period is 24 hours plus 1:40 minus 22:10, which is 3:30.
TEST(KavlorSwitchOff, OverMidnightShowsTheStoredDate) {
  KavlorOnDoubles k;
  k.store(makeRecord('a', 22, 10, 0, 3, 1, 1995, 0.0));
  k.t.clock.set(clockAt(4, 1, 1995, 1, 40, 0));

  EXPECT_EQ(k.run({"AUS"}), 0);
  EXPECT_EQ(k.screen(),
            withTotalLine("\r\n\r\nDer Computer war seit dem 3.1.1995, 22:10.00 in Betrieb.\r\n"
                          "\r\nDas sind glatte 3 Stunden und 30 Minuten !\r\n\r\n",
                          "3.5"));
  EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), makeRecord('l', 1, 40, 0, 4, 1, 1995, 3.5));
}

TEST(KavlorSwitchOn, AfterSwitchOffRecordsTheClockWithoutAnyCheck) {
  struct Row {
    ClockSnapshot clock;
    std::string report;
  };
  // The rows show that the date is left out when the clock has the same date, whatever the time of
  // day, and is given for an earlier date as well as for a later one.
  const std::vector<Row> rows = {
      {clockAt(3, 1, 1995, 7, 58, 3),
       "Der Computer war zum letzten mal um 17:45.30 am 2.1.1995 in Betrieb."},
      {clockAt(2, 1, 1995, 19, 0, 0), "Der Computer war zum letzten mal um 17:45.30 in Betrieb."},
      // A clock before the stored switch-off is taken without a question.
      {clockAt(2, 1, 1995, 9, 0, 0), "Der Computer war zum letzten mal um 17:45.30 in Betrieb."},
      {clockAt(31, 12, 1994, 9, 0, 0),
       "Der Computer war zum letzten mal um 17:45.30 am 2.1.1995 in Betrieb."},
  };
  for (const Row& row : rows) {
    KavlorOnDoubles k;
    const HoursRecord stored = makeRecord('l', 17, 45, 30, 2, 1, 1995, 12.96);
    k.store(stored);
    k.t.clock.set(row.clock);

    EXPECT_EQ(k.run({"AN"}), 0);
    EXPECT_EQ(k.screen(), withTotalLine("\r\n\r\n" + row.report + "\r\n", "13.0"));
    // The clock's date and time replace the stored ones and the status becomes 'a', but the total
    // stays 12.96. The 13.0 on the screen is rounding for display and must not find its way into
    // the file.
    const ClockSnapshot& c = row.clock;
    EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")),
              makeRecord('a', c.hour, c.minute, c.second, c.day, c.month, c.year, 12.96));
    EXPECT_EQ(k.file("KAVLOR.BAK"), bytesOf(stored));
    EXPECT_TRUE(k.t.clock.requests().empty());
  }
}

// The total shown is the stored one plus the running period, but the sum is not saved. If it were,
// the later switch-off, which counts from the same stored start, would add these hours a second
// time.
TEST(KavlorSwitchOn, WhileRunningTouchesNoFileAndShowsTotalPlusPeriod) {
  struct Row {
    HoursRecord stored;
    ClockSnapshot clock;
    std::string report;
  };
  // First row: 8:05:09 to 8:50:00 is 44 minutes and 51 seconds, given as 45 minutes, and 100 +
  // 0.7475 is shown as 100.7. Second row: 7.04 + 12 = 19.04 is shown as 19.0. Third row: 29
  // seconds round to 0 minutes, so the sentence is dropped while the total line stays.
  const std::vector<Row> rows = {
      {makeRecord('a', 8, 5, 9, 3, 1, 1995, 100.0), clockAt(3, 1, 1995, 8, 50, 0),
       "Der Computer ist bereits seit 8:05.09 in Betrieb.\r\n"
       "\r\nDas sind erst 45 Minuten !\r\n\r\n"
       "\r\nBis jetzt insgesamt 100.7 Betriebsstunden.\r\n\r\n"},
      {makeRecord('a', 20, 0, 0, 10, 5, 1995, 7.04), clockAt(11, 5, 1995, 8, 0, 0),
       "Der Computer ist bereits seit dem 10.5.1995, 20:00.00 in Betrieb.\r\n"
       "\r\nDas sind glatte 12 Stunden !\r\n\r\n"
       "\r\nBis jetzt insgesamt 19.0 Betriebsstunden.\r\n\r\n"},
      // Less than half a minute: no sentence.
      {makeRecord('a', 8, 0, 0, 3, 1, 1995, 0.0), clockAt(3, 1, 1995, 8, 0, 29),
       "Der Computer ist bereits seit 8:00.00 in Betrieb.\r\n"
       "\r\nBis jetzt insgesamt 0.0 Betriebsstunden.\r\n\r\n"},
  };
  for (const Row& row : rows) {
    KavlorOnDoubles k;
    k.store(row.stored);
    k.t.clock.set(row.clock);
    EXPECT_EQ(k.run({"AN"}), 0);
    EXPECT_EQ(k.screen(), "\r\n\r\n" + row.report);
    EXPECT_TRUE(k.onlyRead());
    EXPECT_EQ(k.file("KAVLOR.DAT"), bytesOf(row.stored));
    EXPECT_EQ(k.file("KAVLOR.BAK"), foreignBackup());
  }
}

// Each report line names the stored date when it differs from the clock's
// in any one of day, month and year.
TEST(KavlorReport, StoredDateShownWhenAnyPartDiffersFromTheClock) {
  struct Event {
    std::string command;
    char status;
    std::string withDate;  // the line for a stored date of 3.1.1994
    std::string withoutDate;
  };
  const std::vector<Event> events = {
      {"AUS", 'a', "Der Computer war seit dem 3.1.1994, 8:00.00 in Betrieb.",
       "Der Computer war seit 8:00.00 in Betrieb."},
      {"AN", 'a', "Der Computer ist bereits seit dem 3.1.1994, 8:00.00 in Betrieb.",
       "Der Computer ist bereits seit 8:00.00 in Betrieb."},
      {"AN", 'l', "Der Computer war zum letzten mal um 8:00.00 am 3.1.1994 in Betrieb.",
       "Der Computer war zum letzten mal um 8:00.00 in Betrieb."},
  };
  struct Clock {
    ClockSnapshot clock;
    bool dateShown;
  };
  // One clock for each part of the date that can differ, and one that matches in all three. None
  // lies before the stored event, so no clock question gets in the way.
  const std::vector<Clock> clocks = {
      {clockAt(3, 1, 1995, 9, 0, 0), true},  // only the year differs
      {clockAt(3, 2, 1994, 9, 0, 0), true},  // only the month
      {clockAt(4, 1, 1994, 9, 0, 0), true},  // only the day
      {clockAt(3, 1, 1994, 9, 0, 0), false},
  };
  for (const Event& event : events) {
    for (const Clock& clock : clocks) {
      SCOPED_TRACE(event.command + " " + event.status + " at " + std::to_string(clock.clock.day) +
                   "." + std::to_string(clock.clock.month) + "." +
                   std::to_string(clock.clock.year));
      KavlorOnDoubles k;
      k.store(makeRecord(event.status, 8, 0, 0, 3, 1, 1994));
      k.t.clock.set(clock.clock);
      EXPECT_EQ(k.run({event.command}), 0);
      // Compares the start of the screen alone, since the period and total that follow depend on
      // the clock of the row.
      EXPECT_TRUE(k.screen().starts_with(
          "\r\n\r\n" + (clock.dateShown ? event.withDate : event.withoutDate) + "\r\n"))
          << k.screen();
    }
  }
}

TEST(KavlorClock, NegativeSameDayPeriodAsksAndStoresTheCorrectedTime) {
  KavlorOnDoubles k;
  k.store(makeRecord('a', 18, 0, 0, 15, 6, 1995, 2.0));
  k.t.clock.set(clockAt(15, 6, 1995, 17, 0, 0));
  // Answers in order: no to the clock, an empty date that keeps 15.6.1995, then 19:30. From 18:00
  // that makes 1.5 hours, and the total goes from 2.0 to 3.5.
  k.t.console.type("n\r\r19.30\r");

  EXPECT_EQ(k.run({"AUS"}), 0);
  EXPECT_EQ(k.screen(),
            withTotalLine("\r\n\r\nDer Computer war seit 18:00.00 in Betrieb.\r\n"
                          "\r\n\aIst es jetzt wirklich: 17:00:00 am 15.6.1995 ?\r\n"
                          "Geben Sie \"J\" oder \"N\" ein: n\r\n"
                          "\r\nBitte geben Sie das aktuelle Datum und die aktuelle Zeit ein.\r\n"
                          "Neues Datum (TT.MM.JJ): \r\n"
                          "\r\nNeue Uhrzeit (HH.MM.SS): 19.30\r\n"
                          "\r\nDas sind nur 1 Stunde und 30 Minuten !\r\n\r\n",
                          "3.5"));
  EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), makeRecord('l', 19, 30, 0, 15, 6, 1995, 3.5));
  using Request = kav::test::TestClock::SetRequest;
  // The empty date answer must not set the date, so a single time request is left, with the
  // seconds not typed taken as 0.
  EXPECT_EQ(k.t.clock.requests(), (std::vector<Request>{{Request::Kind::time, 19, 30, 0, 0}}));
}

// Both commands count a period when the record says running, so both reach the question. "ja" is
// accepted like "J". With the clock confirmed the period stays negative, and the run ends with the
// data file message instead of booking it.
TEST(KavlorClock, ConfirmingAnEarlierClockEndsWithCodeOneAndSavesNothing) {
  for (const std::string command : {"AUS", "AN"}) {
    KavlorOnDoubles k;
    const HoursRecord stored = makeRecord('a', 18, 0, 0, 15, 6, 1995, 2.0);
    k.store(stored);
    k.t.clock.set(clockAt(1, 2, 1995, 9, 5, 3));
    k.t.console.type("ja\r");

    EXPECT_EQ(k.run({command}), 1);
    EXPECT_TRUE(
        k.screen().ends_with("\r\n\aIst es jetzt wirklich: 9:05:03 am 1.2.1995 ?\r\n"
                             "Geben Sie \"J\" oder \"N\" ein: ja\r\n\r\n\r\n" +
                             dataFileError));
    EXPECT_TRUE(k.onlyRead());
    EXPECT_EQ(k.file("KAVLOR.DAT"), bytesOf(stored));
    EXPECT_EQ(k.file("KAVLOR.BAK"), foreignBackup());
  }
}

TEST(KavlorClock, EndOfInputInTheDialogEndsWith255) {
  KavlorOnDoubles k;
  k.store(makeRecord('a', 18, 0, 0, 15, 6, 1995));
  k.t.clock.set(clockAt(15, 6, 1995, 17, 0, 0));
  // "x" is neither yes nor no, so the dialog needs another answer and meets the end of the input.
  // That must end the run with 255 and not count as a confirmation, which would give 1.
  k.t.console.type("x\r");
  EXPECT_EQ(k.run({"AUS"}), 255);
  EXPECT_TRUE(k.onlyRead());
}

TEST(KavlorOutOfRange, StoredValuesTheLoggerCannotUseStopWithoutSaving) {
  struct Row {
    std::string command;
    HoursRecord stored;
    ClockSnapshot clock;
    std::string location;
  };
  // The minute and second check applies to AN after a switch-off too, where no period is counted.
  // In the last two rows the date has to move on to reach the clock, but day 32767 or year 32767
  // plus one is 32768, above the 16-bit maximum of 32767.
  const std::vector<Row> rows = {
      {"AUS", makeRecord('a', 8, -1, 0, 3, 1, 1995), clockAt(3, 1, 1995, 9, 0, 0), "0010:0001"},
      {"AN", makeRecord('a', 8, 0, -5, 3, 1, 1995), clockAt(3, 1, 1995, 9, 0, 0), "0010:0001"},
      {"AN", makeRecord('l', 8, -32768, 0, 3, 1, 1995), clockAt(3, 1, 1995, 9, 0, 0), "0010:0001"},
      {"AUS", makeRecord('a', 8, 0, 0, 1, 13, 1995), clockAt(1, 1, 1996, 9, 0, 0), "0010:0002"},
      {"AN", makeRecord('a', 8, 0, 0, 5, 0, 1995), clockAt(1, 1, 1996, 9, 0, 0), "0010:0002"},
      {"AUS", makeRecord('a', 8, 0, 0, 5, -3, 1995), clockAt(1, 1, 1996, 9, 0, 0), "0010:0002"},
      {"AUS", makeRecord('a', 8, 0, 0, 32767, 1, 1995), clockAt(1, 1, 1996, 9, 0, 0), "0010:0003"},
      {"AUS", makeRecord('a', 8, 0, 0, 31, 12, 32767), clockAt(1, 1, 40000, 9, 0, 0), "0010:0003"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    KavlorOnDoubles k;
    k.store(row.stored);
    k.t.clock.set(row.clock);
    EXPECT_EQ(k.run({row.command}), 201);
    // The numbered error goes to standard output and the readable reason to standard error. Codes
    // 0010:0001 to 0010:0003 tell the three kinds of unusable value apart, as the map below spells
    // out.
    EXPECT_EQ(k.t.standardOutput.str(), "Runtime error 201 at " + row.location + ".\n");
    const std::map<std::string, std::string> why = {
        {"0010:0001", "a stored minute or second below 0"},
        {"0010:0002", "a stored month outside 1 to 12"},
        {"0010:0003", "a day or year that would leave the 16-bit range while counting on"}};
    EXPECT_EQ(k.t.standardError.str(), "kavlor: KAVLOR.DAT: " + why.at(row.location) + "\n");
    EXPECT_TRUE(k.onlyRead());
    EXPECT_EQ(k.file("KAVLOR.DAT"), bytesOf(row.stored));
    EXPECT_EQ(k.file("KAVLOR.BAK"), foreignBackup());
    // The run stops before the total line, so no figure drawn from an unusable record is presented
    // as a result.
    EXPECT_EQ(k.screen().find("Bis jetzt"), std::string::npos);
  }
}

// Minutes above 59 are printed as stored and simply counted: 12:75 is 13:15, so to 12:00 the next
// day there are 24 + 12 - 13.25 = 22.75 hours. Day -1 takes the steps to 0 and to 1, two days or
// 48 hours.
TEST(KavlorOutOfRange, HandEditedValuesThatStillWork) {
  struct Row {
    HoursRecord stored;
    ClockSnapshot clock;
    std::string report;
  };
  const std::vector<Row> rows = {
      // A day beyond its month's length reaches the 1st of the next month in one step.
      {makeRecord('a', 12, 75, 0, 31, 4, 1995), clockAt(1, 5, 1995, 12, 0, 0),
       "Der Computer war seit dem 31.4.1995, 12:75.00 in Betrieb.\r\n"
       "\r\nDas sind glatte 22 Stunden und 45 Minuten !\r\n\r\n"},
      // A day below 1 counts up through its month.
      {makeRecord('a', 0, 0, 0, -1, 1, 1995), clockAt(1, 1, 1995, 0, 0, 0),
       "Der Computer war seit dem -1.1.1995, 0:00.00 in Betrieb.\r\n"
       "\r\nDas sind glatte 48 Stunden !\r\n\r\n"},
  };
  for (const Row& row : rows) {
    KavlorOnDoubles k;
    k.store(row.stored);
    k.t.clock.set(row.clock);
    EXPECT_EQ(k.run({"AUS"}), 0);
    EXPECT_TRUE(k.screen().starts_with("\r\n\r\n" + row.report));
  }
}

TEST(KavlorSaving, FailedSaveReportsTheFileStep) {
  KavlorOnDoubles k;
  // Put into place directly instead of through store, so that KAVLOR.DAT is the sole file present.
  k.t.memory.putFile("KAVLOR.DAT", bytesOf(makeRecord('a', 8, 0, 0, 3, 1, 1995)));
  k.t.clock.set(clockAt(3, 1, 1995, 9, 0, 0));
  EXPECT_EQ(k.run({"AUS"}), 2);  // no KAVLOR.BAK to rotate
  EXPECT_EQ(k.t.standardOutput.str(), "Runtime error 002 at 0002:0006.\n");
  EXPECT_EQ(k.file("KAVLOR.DAT"), bytesOf(makeRecord('a', 8, 0, 0, 3, 1, 1995)));
  // The period is reported before the save is tried and the total after it. With the save failing,
  // the screen therefore ends at the sentence about the period.
  EXPECT_TRUE(k.screen().ends_with("\r\nDas ist nur 1 Stunde !\r\n\r\n"));
}

// The wall clock moves from 1:30 to 2:30, but with the repeated hour between them 120 minutes
// pass, so 2.0 hours are booked and 12.5 becomes 14.5. The second session runs 75 minutes from the
// second 2:45 to 4:00, making 15.75 in total and 2.0 + 1.25 = 3.25 for the sessions.
TEST(KavlorHistory, EachSavedSwitchEventAddsItsLine) {
  kav::test::ScopedTimeZone zone("Europe/Berlin");
  KavlorOnDoubles k;
  k.t.clock.useZoneRules();
  k.t.bootClock.setBootId("0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b");
  // Both clocks move together: the boot clock by the minutes that truly pass.
  const auto at = [&k](const ClockSnapshot& wall, int minutesSinceBoot) {
    k.t.clock.set(wall);
    k.t.bootClock.setSinceBoot(std::chrono::minutes(minutesSinceBoot));
  };
  k.store(makeRecord('l', 8, 0, 0, 3, 1, 1995, 12.5));
  at(clockAt(24, 9, 1995, 1, 30, 0), 10);
  EXPECT_EQ(k.run({"an"}), 0);
  at(clockAt(24, 9, 1995, 2, 30, 0), 130);  // summer time ended at 3:00 on this day
  // Calls runKavlor directly because the fixture's run passes no cause.
  EXPECT_EQ(logger::runKavlor(k.t.platform, {"aus"}, "suspend"), 0);
  at(clockAt(24, 9, 1995, 2, 45, 0), 145);  // the second 2:45
  // Waking, under the suspend unit's environment: a switch-on has no cause.
  EXPECT_EQ(logger::runKavlor(k.t.platform, {"an"}, "suspend"), 0);
  EXPECT_EQ(k.run({"an"}), 0);  // running already: nothing saved, no line
  at(clockAt(24, 9, 1995, 4, 0, 0), 220);
  EXPECT_EQ(logger::runKavlor(k.t.platform, {"aus"}, "sleep"), 0);  // no cause but "suspend"
  EXPECT_EQ(historyText(k.t.memory),
            sealed("1995-09-24T01:30:00+02:00 AN status=a total=12.5000 "
                   "boot=0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b") +
                sealed("1995-09-24T02:30:00+01:00 AUS status=l total=14.5000 "
                       "since=1995-09-24T01:30:00+02:00 hours=2.0000 cause=suspend "
                       "boot=0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b sessions=2.0000 booked=0") +
                sealed("1995-09-24T02:45:00+01:00 AN status=a total=14.5000 "
                       "boot=0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b") +
                // The record keeps no offset, but the switch-on's anchor does:
                // the period counts from the second 2:45, and since= says so.
                sealed("1995-09-24T04:00:00+01:00 AUS status=l total=15.7500 "
                       "since=1995-09-24T02:45:00+01:00 hours=1.2500 "
                       "boot=0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b sessions=3.2500 booked=0"));
  EXPECT_EQ(k.t.standardError.str(), "");
}

TEST(KavlorHistory, AFailedAppendChangesNothingButAWarning) {
  // Two runs that differ in nothing but a read-only history file, so any other difference between
  // them comes from the failed append. The pointer lets the finished run be examined after the
  // lambda has returned.
  const auto switchOff = [](bool historyReadOnly) {
    auto k = std::make_unique<KavlorOnDoubles>();
    k->store(makeRecord('a', 8, 0, 0, 3, 1, 1995, 12.5));
    if (historyReadOnly) k->t.memory.putFile("KAVLOR.LOG", {}, true);
    k->t.clock.set(clockAt(3, 1, 1995, 11, 20, 40));
    k->run({"AUS"});
    return k;
  };
  const auto sound = switchOff(false);
  // The history comes after the switch event itself: its failure may add a warning on standard
  // error but must not alter the exit code, the screen or the saved files.
  const auto refused = switchOff(true);
  EXPECT_EQ(refused->exitCode, sound->exitCode);
  EXPECT_EQ(refused->screen(), sound->screen());
  EXPECT_EQ(refused->t.standardOutput.str(), sound->t.standardOutput.str());
  EXPECT_EQ(refused->file("KAVLOR.DAT"), sound->file("KAVLOR.DAT"));
  EXPECT_EQ(refused->file("KAVLOR.BAK"), sound->file("KAVLOR.BAK"));
  EXPECT_EQ(refused->file("KAVLOR.LOG"), Bytes{});
  EXPECT_EQ(refused->t.standardError.str(),
            "kavlor: KAVLOR.LOG: open: read-only file, left alone\n");
  EXPECT_EQ(sound->t.standardError.str(), "");
  // The record was on disk before the history was touched; the lock held
  // until the line was written (the anchor follows in a directory opened
  // again).
  const auto& log = sound->t.files.log();
  // Positions in the operation log stand for order in time. A missing rename would yield the end
  // of the log and fail the first comparison; a missing close is caught by the check of the last
  // entry.
  const auto renamed = std::find(log.begin(), log.end(), "rename KAVLOR.DAT.tmp KAVLOR.DAT");
  const auto appended = std::find(log.begin(), log.end(), "openForAppend KAVLOR.LOG");
  const auto closed = std::find(log.begin(), log.end(), "close directory");
  ASSERT_NE(appended, log.end());
  EXPECT_LT(renamed, appended);
  EXPECT_LT(appended, closed);
  EXPECT_EQ(log.back(), "close directory");
}

}  // namespace
}  // namespace kav::logger
