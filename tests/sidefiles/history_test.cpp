/*
 * Checks the history's line format in both directions, from entry to text and back, without a file
 * or a platform. Entries are written and compared with the exact line, lines are read and written
 * again, and texts just past a limit have to be refused. The refused bodies are mostly given a
 * fitting checksum by sealed(), so that the form or value under test is what the reader objects
 * to. The smaller formats inside a line, such as times, hours, sums and the status, are then
 * tested on their own.
 */
#include "sidefiles/history.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/history.h"

namespace kav {
namespace {

// Passes the numbers on unchecked, since some tests need an hour of 24 or a second of -1. The
// offset is in seconds, positive east of UTC.
HistoryTime at(int year, int month, int day, int hour, int minute, int second, int offset) {
  return {{year, month, day, hour, minute, second}, offset};
}

using test::sealed;

TEST(HistoryCrc, IsTheZlibCrc32) {
  EXPECT_EQ(crc32(""), 0x00000000U);
  // The customary check string for CRC-32. A wrong polynomial, bit order, start value or final
  // inversion would each give another number.
  EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339U);
}

TEST(HistoryLine, IsWrittenExactly) {
  // The fields come out in the order of the list, after status and total, with the checksum last.
  // The reader gives them back in that order too, so the order is part of the format.
  HistoryEntry off;
  off.time = at(2026, 12, 25, 18, 20, 5, 3600);
  off.event = HistoryEvent::switchedOff;
  off.status = "l";
  off.total = 1243.8;
  off.fields = {{"since", "2026-12-25T08:05:09+01:00"},
                {"hours", "10.2500"},
                {"cause", "suspend"},
                {"boot", "0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b"}};
  EXPECT_EQ(formatHistoryLine(off),
            sealed("2026-12-25T18:20:05+01:00 AUS status=l total=1243.8000 "
                   "since=2026-12-25T08:05:09+01:00 hours=10.2500 cause=suspend "
                   "boot=0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b"));

  // Event and total are left unset: a new entry is a NEU line with 0.0000 hours unless told
  // otherwise.
  HistoryEntry created;
  // -12600 seconds are three and a half hours west, written -03:30. The minutes take no sign of
  // their own.
  created.time = at(1995, 1, 3, 8, 5, 9, -12600);
  created.status = "a";
  EXPECT_EQ(formatHistoryLine(created),
            sealed("1995-01-03T08:05:09-03:30 NEU status=a total=0.0000"));
}

TEST(HistoryLine, ReadsBackWhatWasWritten) {
  // Between them the entries use all the events, a negative total, both unusual statuses and a key
  // the reader does not know.
  HistoryEntry entries[5];
  entries[0].event = HistoryEvent::created;
  entries[0].status = "a";
  entries[1].event = HistoryEvent::switchedOn;
  entries[1].status = "a";
  entries[1].total = 12.5;
  entries[1].fields = {{"boot", "0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b"}};
  entries[2].event = HistoryEvent::booked;
  entries[2].status = "l";
  // No double is exactly 99999.1234, but reading the four written decimals leads to the same
  // double as this literal, so the comparison below may be exact.
  entries[2].total = 99999.1234;
  // The period begins at +01:00 while its line is written at +02:00. Each time keeps its own
  // offset, so a period can run across a change of the clocks.
  entries[2].fields = {{"since", "2026-03-29T01:59:59+01:00"}, {"hours", "0.0003"}};
  entries[3].event = HistoryEvent::edited;
  entries[3].status = "";  // a status of length 0
  entries[3].total = -3.25;
  // These repeat a record's stored stamp and are not points in time, so a minute of 60 or a 30th
  // of February has to be kept. The same day in the line's own time would be refused.
  entries[3].fields = {{"time", "-01:60:09"},        {"date", "0099-02-30"},
                       {"was.status", "%E1"},        {"was.time", "08:05:09"},
                       {"was.date", "-0001--01-00"}, {"was.total", "1.0000"}};
  entries[4].event = HistoryEvent::edited;
  entries[4].status = "%";
  entries[4].fields = {{"later.key", "any-value"}};  // a key of a later version is kept
  for (HistoryEntry& entry : entries) {
    entry.time = at(2026, 3, 29, 3, 0, 1, 7200);
  }
  for (const HistoryEntry& entry : entries) {
    const std::string line = formatHistoryLine(entry);
    SCOPED_TRACE(line);
    const auto parsed = parseHistoryLine(line);
    ASSERT_TRUE(parsed.has_value());
    // Compares the whole entry, so a field that was dropped, reordered or rewritten fails here,
    // the unknown key included.
    EXPECT_EQ(*parsed, entry);
  }
}

TEST(HistoryLine, DamagedLinesAreNotRead) {
  const std::string good = sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000");
  ASSERT_TRUE(parseHistoryLine(good).has_value());
  std::string flipped = good;
  // Makes the total 92.5000, which is perfectly good in form. Nothing but the checksum can tell
  // that it was changed.
  flipped[flipped.find("12.5")] = '9';  // still a line, but not the one the CRC is of
  // The first rows damage a finished line, so the checksum or the line's end is at fault. The
  // sealed rows have a fitting checksum and break one rule of form each. The wrong last digit is a
  // 0, which works as long as the true checksum ends in another digit: keep that in mind when the
  // good line is changed.
  const std::string cases[] = {
      "",
      good.substr(0, good.size() - 1),  // torn before its LF
      good.substr(0, 40),               // torn inside
      good + "x",                       // more after the LF
      flipped,
      good.substr(0, good.size() - 2) + "0\n",  // a wrong CRC digit
      good.substr(0, good.size() - 10) + "CBF43926\n",
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12,5000"),
      sealed("2026-12-25T18:20:05+01:00 AN status= total=12.5000"),
      sealed("2026-12-25T18:20:05+01:00 AN total=12.5000 status=a"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a"),
      sealed("2026-12-25T18:20:05+01:00 AN status=%4 total=12.5000"),
      sealed("2026-12-25T18:20:05+01:00 AN  status=a total=12.5000"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000 "),
      sealed("2026-12-25T18:20:05+01:00 AN status=a\ttotal=12.5000"),
      sealed("2026-12-25T18:20:05+01:00 an status=a total=12.5000"),
      sealed("2026-12-25T18:20:05+01:00 START status=a total=12.5000"),
      sealed("2026-12-25T18:20:05 AN status=a total=12.5000"),
      sealed("2026-12-25 18:20:05+01:00 AN status=a total=12.5000"),
      sealed("2026-13-25T18:20:05+01:00 AN status=a total=12.5000"),
      sealed("2026-12-25T24:20:05+01:00 AN status=a total=12.5000"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000 boot=0f5a"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000 boot=x boot=y"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000 status=l"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000 novalue="),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000 Key=1"),
      sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000 cause=Suspend"),
      sealed("2026-12-25T18:20:05+01:00 AUS status=l total=12.5000 hours=1.0000"),
      sealed("2026-12-25T18:20:05+01:00 AUS status=l total=12.5000 since=2026-12-25T08:05:09 "
             "hours=1.0000"),
      sealed("2026-12-25T18:20:05+01:00 EDIT status=l total=12.5000 was.time=8:05:09"),
      sealed("2026-12-25T18:20:05+01:00 EDIT status=l total=12.5000 was.date=26-12-25"),
      sealed("2026-12-25T18:20:05+01:00 EDIT status=l total=12.5000 was.total=-.5000"),
      "2026-12-25T18:20:05+01:00 AN status=a total=12.5000 crc=0000000\n",
      "2026-12-25T18:20:05+01:00 AN status=a total=12.5000\n",
  };
  for (const std::string& line : cases) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(parseHistoryLine(line).has_value());
  }
}

TEST(HistoryLine, AStatusKeepsItsByteAndAnEmptyOneIsADash) {
  struct Case {
    // A std::string and not a character pointer, because one row is a NUL byte, which would
    // otherwise read as the empty status.
    std::string status;
    std::string text;
  };
  // Printable characters stand for themselves, apart from those that would be mistaken for
  // something else: the dash, which means no status, and the percent sign, which begins an escape.
  // A blank would end the field, so it is escaped as well, and so are bytes from 7F up.
  const Case cases[] = {
      {"", "-"},
      {"a", "a"},
      {"l", "l"},
      {"A", "A"},
      {"-", "%2D"},
      {"%", "%25"},
      {" ", "%20"},
      {"=", "="},
      {"~", "~"},
      {"\x7F", "%7F"},
      {std::string(1, '\0'), "%00"},
      {"\x81", "%81"},
      {"\xFF", "%FF"},
  };
  for (const Case& c : cases) {
    const std::string& status = c.status;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(historyStatusText(status), c.text);
    // The way back, which also shows that a status of "-" and an empty one stay apart.
    EXPECT_EQ(parseHistoryStatus(c.text), status);
  }
  // One byte at most, each in its one form.
  for (const char* text :
       {"", "%e1", "%41", "%2d", "%G1", "%4", "ab", "%2D%2D", "--", "%", "l%0A"}) {
    // Refuses a second spelling even where its meaning is clear: %41 would be A, which needs no
    // escape, and %e1 has a small digit. With one spelling for each status, a line that was read
    // can be written again unchanged.
    EXPECT_FALSE(parseHistoryStatus(text).has_value()) << text;
  }
}

TEST(HistoryTime, AWallTimeOutsideItsRangeCountsOn) {
  // As the logger counts from a stored time that kavedit made.
  EXPECT_EQ(isoTimeText(at(2026, 12, 31, 24, 0, 0, 3600)), "2027-01-01T00:00:00+01:00");
  // 8:61 is 9:01, and one second less gives 9:00:59. February 2028 has 29 days, so its 30th is the
  // first of March.
  EXPECT_EQ(isoTimeText(at(2028, 2, 30, 8, 61, -1, 0)), "2028-03-01T09:00:59+00:00");
  // The year is filled up to four digits, and -36000 seconds are ten hours west.
  EXPECT_EQ(isoTimeText(at(99, 1, 1, 0, 0, 0, -36000)), "0099-01-01T00:00:00-10:00");
  EXPECT_EQ(isoTimeText(at(2026, 6, 1, 12, 0, 0, 19800)), "2026-06-01T12:00:00+05:30");
  EXPECT_EQ(parseIsoTime("2026-06-01T12:00:00+05:30"), at(2026, 6, 1, 12, 0, 0, 19800));
  // The hour is 00 and cannot carry the minus, so the sign has to be applied to hours and minutes
  // together: -1800 seconds, not 1800.
  EXPECT_EQ(parseIsoTime("2026-06-01T12:00:00-00:30"), at(2026, 6, 1, 12, 0, 0, -1800));
}

// Every value the record could lead to reads, in the one form the writer
// gives it; its neighbour beyond the limit makes the line a damaged one.
TEST(HistoryLine, AValueBeyondItsLimitsOrFormDamagesTheLine) {
  const std::string on = "2026-12-25T18:20:05+01:00 AN status=a total=12.5000";
  const std::string off = "2026-12-25T18:20:05+01:00 AUS status=l total=12.5000";
  const std::string edit = "2026-12-25T18:20:05+01:00 EDIT status=l total=12.5000";
  const std::string boot = " boot=0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b";
  // A switch-off is not read without both since and hours. The rows on sums and repeated keys
  // therefore add this first, or they would be refused for the missing period.
  const std::string period = " since=2026-12-25T08:05:09+01:00 hours=10.2500";
  // Hides the function at() above within this test: here it takes the time as text, so that forms
  // the writer never gives can be tried as well.
  const auto at = [](const std::string& time) { return time + " AN status=a total=1.0000"; };
  const auto total = [](const std::string& hours) {
    return "2026-12-25T18:20:05+01:00 AN status=a total=" + hours;
  };
  struct Row {
    // The line up to its checksum, which is added in the loop.
    std::string body;
    bool reads;
  };
  // Most limits come as a pair, the last value that reads and the first that does not. For sums
  // that is 922337203685477.5807, the largest signed 64-bit number in ten-thousandths, and .5808.
  // For hours near 3333333333333333 doubles lie 0.5 apart, so .5000 is kept exactly and .1000 is
  // not. When a limit is moved, both rows of its pair have to move.
  const Row rows[] = {
      // Days that exist, by the calendar the clock goes by.
      {at("2026-02-28T00:00:00+00:00"), true},
      {at("2026-02-29T00:00:00+00:00"), false},
      {at("2026-02-30T00:00:00+00:00"), false},
      {at("2026-02-31T00:00:00+00:00"), false},
      {at("2026-04-31T00:00:00+00:00"), false},
      {at("0002-02-29T00:00:00+00:00"), false},
      {at("2028-02-29T00:00:00+00:00"), true},
      {at("2000-02-29T00:00:00+00:00"), true},
      {at("2100-02-29T00:00:00+00:00"), false},
      {at("2026-00-10T00:00:00+00:00"), false},
      {at("2026-01-00T00:00:00+00:00"), false},
      // Years the record's 16 bits hold, each in one form.
      {at("32767-12-31T23:59:59+00:00"), true},
      {at("32768-01-01T00:00:00+00:00"), false},
      {at("-32768-01-01T00:00:00+00:00"), true},
      {at("-32769-12-31T00:00:00+00:00"), false},
      {at("-0001-01-01T00:00:00+00:00"), true},
      {at("0000-01-01T00:00:00+00:00"), true},
      {at("-0000-01-01T00:00:00+00:00"), false},
      {at("02026-01-01T00:00:00+00:00"), false},
      {at("999999999999999999999-01-01T00:00:00+00:00"), false},
      {off + " since=32767-12-31T23:59:59+00:00 hours=1.0000", true},
      {off + " since=32768-01-01T00:00:00+00:00 hours=1.0000", false},
      // Times of day and offsets as the C library gives them: TZ=XXX-24:59.
      {at("2026-12-25T23:59:59+00:00"), true},
      {at("2026-12-25T24:00:00+00:00"), false},
      {at("2026-12-25T23:60:00+00:00"), false},
      {at("2026-12-25T23:59:60+00:00"), false},
      {at("2026-12-25T18:20:05+24:59"), true},
      {at("2026-12-25T18:20:05-24:59"), true},
      {at("2026-12-25T18:20:05+25:00"), false},
      {at("2026-12-25T18:20:05-25:00"), false},
      {at("2026-12-25T18:20:05+23:60"), false},
      {at("2026-12-25T18:20:05-00:00"), false},
      {at("2026-12-25T18:20:05+0100"), false},
      // Hours: four decimals, no further zeros, below 2^127, as a double holds them.
      {total("0.0000"), true},
      {total("-0.0000"), false},
      {total("00.0000"), false},
      {total("0012.5000"), false},
      {total("-12.5000"), true},
      {total("3333333333333333.0000"), true},
      {total("3333333333333333.5000"), true},
      {total("3333333333333333.1000"), false},  // no double has it: it would read as .0000
      {total("33333333333333331968.0000"), true},
      {total("33333333333333333333.0000"), false},
      {total("170141183460469212842221372237303250944.0000"), true},
      {total("170141183460469231731687303715884105728.0000"), false},  // 2^127
      {total("1" + std::string(68, '0') + ".0000"), false},
      {total(std::string(309, '9') + ".0000"), false},
      {total("-" + std::string(309, '9') + ".0000"), false},
      {total("inf"), false},
      {total("nan"), false},
      {total("1e5.0000"), false},
      {off + " since=2026-12-25T08:05:09+01:00 hours=0003.0000", false},
      {edit + " was.total=0012.5000", false},
      // The running sums: whole ten-thousandths and a count within 64 bits, one form.
      {off + period + " sessions=0.0000 booked=0", true},
      {off + period + " sessions=922337203685477.5807 booked=9223372036854775807", true},
      {off + period + " sessions=922337203685477.5808 booked=0", false},
      {off + period + " sessions=-12.5000 booked=0", true},
      {off + period + " sessions=-0.0000 booked=0", false},
      {off + period + " sessions=012.5000 booked=0", false},
      {off + period + " sessions=12.500 booked=0", false},
      {off + period + " sessions=12.5000 booked=9223372036854775808", false},
      {off + period + " sessions=12.5000 booked=01", false},
      {off + period + " sessions=12.5000 booked=-1", false},
      {off + period + " sessions=12.5000 booked=+1", false},
      {off + period + " sessions=12.5000 sessions=12.5000", false},
      // The status: no byte or one, in its one form.
      {on, true},
      {"2026-12-25T18:20:05+01:00 AN status=%0A total=12.5000", true},
      {"2026-12-25T18:20:05+01:00 AN status=l%0AZusammen%2099999.0%20Stunden. total=1.0000", false},
      {"2026-12-25T18:20:05+01:00 AN status=%61 total=12.5000", false},
      {"2026-12-25T18:20:05+01:00 AN status=%e1 total=12.5000", false},
      {"2026-12-25T18:20:05+01:00 AN status=al total=12.5000", false},
      {edit + " was.status=%2D", true},
      {edit + " was.status=%2D%2D", false},
      // The record's stamp as kavedit stored it: any 16-bit field, one form.
      {edit + " time=-32768:32767:00 date=-32768-32767-00", true},
      {edit + " time=-32769:00:00 date=2026-01-01", false},
      {edit + " time=00:32768:00 date=2026-01-01", false},
      {edit + " time=08:05:09 date=2026-01-001", false},
      {edit + " time=008:05:09 date=2026-01-01", false},
      {edit + " time=-00:05:09 date=2026-01-01", false},
      {edit + " was.date=02026-01-01", false},
      // Each key once.
      {on + boot, true},
      {on + boot + boot, false},
      {off + period, true},
      {off + period + " hours=1.0000", false},
      {off + period + " since=2026-12-25T08:05:09+01:00", false},
      {edit + " was.total=1.0000 was.total=1.0000", false},
      {on + " later.key=1 later.key=1", false},
      {on + " boot=0F5A1C2E-3B4D-4E6F-8A9B-0C1D2E3F4A5B", false},
  };
  for (const Row& row : rows) {
    // With a fitting checksum, a refusal can come only from the body.
    const std::string line = sealed(row.body);
    SCOPED_TRACE(line);
    const auto parsed = parseHistoryLine(line);
    // Stops the test at the first row that differs; the trace then shows which line it was.
    ASSERT_EQ(parsed.has_value(), row.reads);
    if (parsed) {
      // Whatever is read must be written again in the same form. A spelling such as 012.5000, if
      // it were let through, would be caught here because it comes back shorter.
      EXPECT_EQ(formatHistoryLine(*parsed), line);  // byte for byte
      // The writer's own check must agree with the reader: an entry that came from a readable line
      // has nothing to complain of.
      EXPECT_EQ(unreadablePart(*parsed), "");
    }
  }
}

TEST(HistoryLine, TheWriterNamesWhatNoReaderWouldRead) {
  HistoryEntry entry;
  entry.time = at(2026, 12, 25, 18, 20, 5, 3600);
  entry.event = HistoryEvent::switchedOff;
  entry.status = "l";
  // The rows below reach hours by its place, as fields[1], and one removes it as the last field,
  // so the order here matters.
  entry.fields = {{"since", "2026-12-25T08:05:09+01:00"}, {"hours", "10.2500"}};
  // The entry is sound to begin with, so each complaint below is due to the row's one change.
  EXPECT_EQ(unreadablePart(entry), "");
  struct Row {
    // A plain function pointer, which the lambdas convert to because they capture nothing.
    void (*change)(HistoryEntry&);
    std::string part;
  };
  // The answer is the offending part as it would stand in the line. Times are counted on first:
  // one second before the year -32768 is named as -32769-12-31T23:59:59. Where no single part can
  // be blamed, as with a missing field or a broken key, the answer is "the line".
  const Row rows[] = {
      {[](HistoryEntry& e) { e.time.utcOffset = 25 * 3600; }, "2026-12-25T18:20:05+25:00"},
      {[](HistoryEntry& e) { e.time.wall = {32767, 12, 31, 24, 0, 0}; },
       "32768-01-01T00:00:00+01:00"},
      {[](HistoryEntry& e) { e.time.wall = {-32768, 1, 1, 0, 0, -1}; },
       "-32769-12-31T23:59:59+01:00"},
      {[](HistoryEntry& e) { e.status = "al"; }, "status=al"},
      {[](HistoryEntry& e) { e.total = 1e300; }, "total=" + historyHoursText(1e300)},
      {[](HistoryEntry& e) { e.total = std::numeric_limits<double>::infinity(); }, "total=inf"},
      {[](HistoryEntry& e) { e.total = std::numeric_limits<double>::quiet_NaN(); }, "total=nan"},
      {[](HistoryEntry& e) { e.fields[1].value = "0010.2500"; }, "hours=0010.2500"},
      {[](HistoryEntry& e) {
         e.fields.push_back({"boot", "unknown"});
       },
       "boot=unknown"},
      {[](HistoryEntry& e) {
         // The value is good in itself. It is named because the key is there for the second time.
         e.fields.push_back({"hours", "1.0000"});
       },
       "hours=1.0000"},
      {[](HistoryEntry& e) {
         // The blank would split the value, and its second word would stand in the line as a part
         // without a key.
         e.fields.push_back({"note", "two words"});
       },
       "the line"},
      {[](HistoryEntry& e) { e.fields.pop_back(); }, "the line"},
      {[](HistoryEntry& e) {
         // Written out this gives note=one=1, from which the end of the key can no longer be told.
         e.fields.push_back({"note=one", "1"});
       },
       "the line"},
  };
  for (const Row& row : rows) {
    // Each row changes a copy, so the changes do not add up.
    HistoryEntry changed = entry;
    row.change(changed);
    SCOPED_TRACE(row.part);
    EXPECT_EQ(unreadablePart(changed), row.part);
    // Not read, or not as written.
    const auto read = parseHistoryLine(formatHistoryLine(changed));
    // A line may still be readable and yet say something else than the entry did. That counts as a
    // failure of the writer too, so the fields are compared.
    EXPECT_TRUE(!read || read->fields != changed.fields);
  }
}

TEST(HistoryHours, FourDecimalsWhateverTheValue) {
  EXPECT_EQ(historyHoursText(0.0), "0.0000");
  // A negative zero loses its sign, as the reader refuses -0.0000.
  EXPECT_EQ(historyHoursText(-0.0), "0.0000");
  EXPECT_EQ(historyHoursText(1243.8), "1243.8000");
  EXPECT_EQ(historyHoursText(-2.5), "-2.5000");
  // Half of the last decimal goes up, not down to 0.0000.
  EXPECT_EQ(historyHoursText(0.00005), "0.0001");
  // Large values are written out in full, since the reader does not accept an exponent.
  EXPECT_EQ(historyHoursText(1e20), "100000000000000000000.0000");
  EXPECT_EQ(parseHistoryHours("-2.5000"), -2.5);
  EXPECT_FALSE(parseHistoryHours("2.50000").has_value());
  // A plus sign would be a second spelling of the same number, just as a fifth decimal would.
  EXPECT_FALSE(parseHistoryHours("+2.5000").has_value());
}

TEST(HistoryHours, WholeTenThousandthsExactlyBothWays) {
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so a detour through
  // double would change its last digit. The smallest row is min() + 1, the exact negative of the
  // largest.
  const std::pair<std::int64_t, std::string> rows[] = {
      {0, "0.0000"},
      {1, "0.0001"},
      {-1, "-0.0001"},
      {125000, "12.5000"},
      // Beyond what a double holds exactly, still exact.
      {9007199254740993, "900719925474.0993"},
      {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
      {std::numeric_limits<std::int64_t>::min() + 1, "-922337203685477.5807"},
  };
  for (const auto& [units, text] : rows) {
    EXPECT_EQ(historyUnitsText(units), text);
    // Exact equality both ways, which a running sum needs: an error of one unit would be carried
    // on into all later lines.
    EXPECT_EQ(parseHistoryUnits(text), units) << text;
  }
  // The hours of a line read as the same ten-thousandths.
  EXPECT_EQ(parseHistoryUnits(historyHoursText(1243.8)), 12438000);
  EXPECT_EQ(historyCountText(0), "0");
  EXPECT_EQ(parseHistoryCount("17"), 17);
  // No digits is not a count of zero.
  EXPECT_FALSE(parseHistoryCount("").has_value());
  // At least one digit has to stand before the point, with or without a minus sign.
  EXPECT_FALSE(parseHistoryUnits(".0000").has_value());
  EXPECT_FALSE(parseHistoryUnits("-.0000").has_value());
  EXPECT_FALSE(parseHistoryUnits("1.00a0").has_value());
}

TEST(HistoryStamp, StoredFieldsAsTheyAre) {
  EXPECT_EQ(recordTimeText({8, 5, 9}), "08:05:09");
  // Two digits are a minimum and not a limit, and the minus is not counted among them: -1 becomes
  // -01, while 100 and -32768 stay whole.
  EXPECT_EQ(recordTimeText({-1, 100, -32768}), "-01:100:-32768");
  EXPECT_EQ(recordDateText({2026, 12, 25}), "2026-12-25");
  // The year is filled up to four digits after its sign. The double hyphen is a separator followed
  // by the minus of month -1.
  EXPECT_EQ(recordDateText({-5, -1, 0}), "-0005--01-00");
  EXPECT_EQ(parseRecordTime("-01:100:-32768"), (RecordTime{-1, 100, -32768}));
  // The reader has to take the first hyphen as the year's sign and the third as the month's, not
  // as separators.
  EXPECT_EQ(parseRecordDate("-0005--01-00"), (RecordDate{-5, -1, 0}));
  // A single digit is refused, although its value is clear, because the writer would give 08.
  EXPECT_FALSE(parseRecordTime("8:05:09").has_value());
  EXPECT_FALSE(parseRecordTime("08:05").has_value());
  // A part too many is refused just like a part too few.
  EXPECT_FALSE(parseRecordDate("2026-12-25-1").has_value());
}

}  // namespace
}  // namespace kav
