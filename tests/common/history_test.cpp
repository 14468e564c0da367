/*
 * Checks the text form of history entries in both directions. Entries are formatted and compared
 * with exact lines, then parsed back to equal entries, and damaged or malformed lines must give no
 * entry. The later tests take the parts of a line one at a time: status, time with offset, hours,
 * and the stored time and date of a record. Lines written by hand go through sealed, which adds a
 * matching CRC, so that a refusal is due to the text and not to the checksum.
 */
#include "common/history.h"

#include <gtest/gtest.h>

#include <string>

namespace kav {
namespace {

// The offset is in seconds east of UTC, so 3600 is written as +01:00.
HistoryTime at(int year, int month, int day, int hour, int minute, int second, int offset) {
  return {{year, month, day, hour, minute, second}, offset};
}

// A line with the CRC it should have, for lines written by hand.
std::string sealed(const std::string& body) {
  // Eight hex digits and the terminating NUL. The width of 08 keeps leading zeros, without which a
  // small CRC would give a shorter field.
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", crc32(body));
  return body + " crc=" + crc + "\n";
}

TEST(HistoryCrc, IsTheZlibCrc32) {
  EXPECT_EQ(crc32(""), 0x00000000U);
  // This is the usual check value for CRC-32, the checksum of the nine digits.
  EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
  EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339U);
}

TEST(HistoryLine, IsWrittenExactly) {
  // The optional fields must appear in the order they have in the vector, after status and total.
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

  HistoryEntry created;
  // -12600 seconds are three and a half hours west, written as -03:30. Event and total are left at
  // their defaults, which the expected line shows as NEU and 0.0000.
  created.time = at(1995, 1, 3, 8, 5, 9, -12600);
  created.status = "a";
  EXPECT_EQ(formatHistoryLine(created),
            sealed("1995-01-03T08:05:09-03:30 NEU status=a total=0.0000"));
}

TEST(HistoryLine, ReadsBackWhatWasWritten) {
  // The entries cover values that a sensible clock or log would not give, such as minute 60, 30
  // February, a negative year and a negative total. An edit may have stored them, so the history
  // must carry them unchanged.
  HistoryEntry entries[5];
  entries[0].event = HistoryEvent::created;
  entries[0].status = "a";
  entries[1].event = HistoryEvent::switchedOn;
  entries[1].status = "a";
  entries[1].total = 12.5;
  entries[1].fields = {{"boot", "0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b"}};
  entries[2].event = HistoryEvent::booked;
  entries[2].status = "l";
  entries[2].total = 99999.1234;
  entries[2].fields = {{"since", "2026-03-29T01:59:59+01:00"}, {"hours", "0.0003"}};
  entries[3].event = HistoryEvent::edited;
  entries[3].status = "";  // a status of length 0
  entries[3].total = -3.25;
  entries[3].fields = {{"time", "-01:60:09"},        {"date", "0099-02-30"},
                       {"was.status", "%E1"},        {"was.time", "08:05:09"},
                       {"was.date", "-0001--01-00"}, {"was.total", "1.0000"}};
  entries[4].event = HistoryEvent::edited;
  entries[4].status = "%";
  entries[4].fields = {{"later.key", "any-value"}};  // a key of a later version is kept
  for (HistoryEntry& entry : entries) {
    // The entries share one time with an offset of two hours, set here because it is not what
    // distinguishes them.
    entry.time = at(2026, 3, 29, 3, 0, 1, 7200);
  }
  for (const HistoryEntry& entry : entries) {
    const std::string line = formatHistoryLine(entry);
    SCOPED_TRACE(line);
    const auto parsed = parseHistoryLine(line);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, entry);
  }
}

TEST(HistoryLine, DamagedLinesAreNotRead) {
  const std::string good = sealed("2026-12-25T18:20:05+01:00 AN status=a total=12.5000");
  ASSERT_TRUE(parseHistoryLine(good).has_value());
  std::string flipped = good;
  flipped[flipped.find("12.5")] = '9';  // still a line, but not the one the CRC is of
  // The cases fall into two groups. Those cut or changed by hand fail on the line end or the CRC;
  // the sealed ones have a valid CRC and must fail on their form. Among them are a wrong number of
  // decimals, swapped, missing or repeated keys, doubled or trailing spaces, a time without an
  // offset, and hours on an AUS line without since.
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
    std::string status;
    std::string text;
  };
  // Printable characters stand for themselves except three: the dash, which alone means an empty
  // status, the percent sign, which starts an escape, and the space, which separates fields. Other
  // bytes are escaped as well. The NUL is built with a length, since a plain literal would give an
  // empty string.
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
    EXPECT_EQ(parseHistoryStatus(c.text), status);
  }
  // Lower-case hex digits are accepted when reading, although writing uses upper case.
  EXPECT_EQ(parseHistoryStatus("%e1"), "\xE1");
  EXPECT_FALSE(parseHistoryStatus("").has_value());
  EXPECT_FALSE(parseHistoryStatus("%G1").has_value());
}

TEST(HistoryTime, AWallTimeOutsideItsRangeCountsOn) {
  // As the logger counts from a stored time that kavedit made.
  EXPECT_EQ(isoTimeText(at(2026, 12, 31, 24, 0, 0, 3600)), "2027-01-01T00:00:00+01:00");
  // 2028 is a leap year, so 30 February is one day after the 29th: 1 March. Minute 61 makes
  // 09:01:00, and second -1 takes that back to 09:00:59.
  EXPECT_EQ(isoTimeText(at(2028, 2, 30, 8, 61, -1, 0)), "2028-03-01T09:00:59+00:00");
  // Year 99 is taken literally and padded to four digits, not moved into the 1900s.
  EXPECT_EQ(isoTimeText(at(99, 1, 1, 0, 0, 0, -36000)), "0099-01-01T00:00:00-10:00");
  EXPECT_EQ(isoTimeText(at(2026, 6, 1, 12, 0, 0, 19800)), "2026-06-01T12:00:00+05:30");
  EXPECT_EQ(parseIsoTime("2026-06-01T12:00:00+05:30"), at(2026, 6, 1, 12, 0, 0, 19800));
  // The hour is zero, so the minus sign has to be applied to the minutes too, or the result would
  // be +1800.
  EXPECT_EQ(parseIsoTime("2026-06-01T12:00:00-00:30"), at(2026, 6, 1, 12, 0, 0, -1800));
}

TEST(HistoryHours, FourDecimalsWhateverTheValue) {
  EXPECT_EQ(historyHoursText(0.0), "0.0000");
  // A negative zero must not show its sign.
  EXPECT_EQ(historyHoursText(-0.0), "0.0000");
  EXPECT_EQ(historyHoursText(1243.8), "1243.8000");
  EXPECT_EQ(historyHoursText(-2.5), "-2.5000");
  EXPECT_EQ(historyHoursText(0.00005), "0.0001");
  // 1e20 is beyond the range of a 64-bit integer, so the digits cannot come from a conversion to
  // one.
  EXPECT_EQ(historyHoursText(1e20), "100000000000000000000.0000");
  EXPECT_EQ(parseHistoryHours("-2.5000"), -2.5);
  // Reading is as strict as writing: exactly four decimals and no plus sign.
  EXPECT_FALSE(parseHistoryHours("2.50000").has_value());
  EXPECT_FALSE(parseHistoryHours("+2.5000").has_value());
}

TEST(HistoryStamp, StoredFieldsAsTheyAre) {
  EXPECT_EQ(recordTimeText({8, 5, 9}), "08:05:09");
  // Unlike isoTimeText, nothing is carried over. Two digits are the minimum, and a sign comes on
  // top of them: -1 becomes -01, while 100 keeps its three.
  EXPECT_EQ(recordTimeText({-1, 100, -32768}), "-01:100:-32768");
  EXPECT_EQ(recordDateText({2026, 12, 25}), "2026-12-25");
  // The double dash is the separator followed by the sign of month -1. The parser has to tell the
  // two apart, as the reading back below shows.
  EXPECT_EQ(recordDateText({-5, -1, 0}), "-0005--01-00");
  EXPECT_EQ(parseRecordTime("-01:100:-32768"), (RecordTime{-1, 100, -32768}));
  EXPECT_EQ(parseRecordDate("-0005--01-00"), (RecordDate{-5, -1, 0}));
  EXPECT_FALSE(parseRecordTime("8:05:09").has_value());
  EXPECT_FALSE(parseRecordTime("08:05").has_value());
  EXPECT_FALSE(parseRecordDate("2026-12-25-1").has_value());
}

}  // namespace
}  // namespace kav
