// The sign of life's line: every valid line decodes to what was encoded,
// and its time is the instant its own offset says.
#include "sidefiles/sign_of_life.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/calendar.h"
#include "support/records.h"

namespace kav {
namespace {

using kav::test::clockAt;

// Hands over the bytes of the whole line, its newline included. An empty result means the line was
// refused.
std::optional<SignOfLife> decoded(const std::string& line) {
  const std::vector<std::uint8_t> bytes(line.begin(), line.end());
  return decodeSignOfLife(bytes);
}

TEST(SignOfLifeLine, EveryFieldAtItsLimitsDecodesToWhatWasWritten) {
  struct Row {
    SignOfLife sign;
    std::string line;
  };
  // The largest count, 999999999999, fills all twelve digits, and 1 shows the padding with zeros.
  // 1996 is a leap year, so 29 February must pass.
  const std::vector<Row> rows = {
      {{clockAt(1, 1, 1, 0, 0, 0), -86399, 0, {}}, "0001-01-01 00:00:00 -86399 000000000000\n"},
      {{clockAt(31, 12, 9999, 23, 59, 59), 86399, 999'999'999'999, {}},
       "9999-12-31 23:59:59 +86399 999999999999\n"},
      {{clockAt(31, 1, 1995, 16, 0, 0), 0, 788'000'000, {}},
       "1995-01-31 16:00:00 +00000 000788000000\n"},
      {{clockAt(30, 4, 1995, 16, 0, 0), -18000, 1, {}},
       "1995-04-30 16:00:00 -18000 000000000001\n"},
      {{clockAt(29, 2, 1996, 12, 30, 1), 3600, 1, {}}, "1996-02-29 12:30:01 +03600 000000000001\n"},
  };
  // Each row is copied because the loop changes its sign.
  for (Row row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(encodeSignOfLife(row.sign), row.line);
    row.sign.time.dayOfWeek = 0;  // neither written nor read
    row.sign.time.hundredths = 0;
    EXPECT_EQ(decoded(row.line), row.sign);
  }
}

TEST(SignOfLifeLine, ADayTheMonthDoesNotHaveIsNoSignOfLife) {
  // 2100 is divisible by 100 but not by 400, so it has no 29 February. An offset of -00000 would
  // be a second spelling of +00000, and the year 0000 lies before the first valid one.
  for (const char* line :
       {"1995-04-31 16:00:00 +00000 000788000000\n", "1995-02-29 16:00:00 +00000 000788000000\n",
        "1995-06-31 16:00:00 +00000 000788000000\n", "2100-02-29 16:00:00 +00000 000788000000\n",
        "1995-01-03 16:00:00 +90000 000788000000\n", "1995-01-03 16:00:00 -90000 000788000000\n",
        "1995-01-03 16:00:00 -00000 000788000000\n", "0000-01-03 16:00:00 +00000 000788000000\n"}) {
    EXPECT_FALSE(decoded(line)) << line;
  }
  // One second less than the refused -90000: an offset's size must stay below 25 hours, 25 * 3600
  // = 90000.
  EXPECT_TRUE(decoded("1995-01-03 16:00:00 -89999 000788000000\n"));
}

// What a reader would not read, the writer does not write.
TEST(SignOfLifeLine, BeyondItsFieldsThereIsNoLine) {
  const ClockSnapshot afternoon = clockAt(3, 1, 1995, 16, 0, 0);
  // The year 10000 and the count 1'000'000'000'000 each need one digit more than their field has.
  // In the last row a boot moment does not make up for the bad offset.
  const SignOfLife signs[] = {
      {clockAt(1, 1, 10000, 0, 0, 0), 0, 0, {}},
      {clockAt(29, 2, 2100, 0, 0, 0), 0, 0, {}},
      {afternoon, 90000, 0, {}},
      {afternoon, 0, -1, {}},
      {afternoon, 0, 1'000'000'000'000, {}},
      {afternoon, -90000, 0, BootMoment{"48a1a9f2-5538-43e5-9f7c-f2462e6988c5", 1}},
  };
  for (const SignOfLife& sign : signs) {
    EXPECT_EQ(encodeSignOfLife(sign), "") << sign.time.year << " " << sign.utcOffset;
  }
}

TEST(SignOfLifeLine, ItsTimeIsAnInstantByItsOwnOffset) {
  const ClockSnapshot afternoon = clockAt(3, 1, 1995, 16, 0, 0);
  // Reads the clock's fields as if they were UTC; the offset is then subtracted from this.
  const std::int64_t utcFour = wallSeconds({1995, 1, 3, 16, 0, 0});
  EXPECT_EQ(instantOf({afternoon, 3600, 0, {}}), utcFour - 3600);     // east: 15:00 UTC
  EXPECT_EQ(instantOf({afternoon, -18000, 0, {}}), utcFour + 18000);  // west: 21:00 UTC
  EXPECT_EQ(instantOf({afternoon, 0, 0, {}}), utcFour);
  // A fixed number, so that an error shared by wallSeconds and instantOf cannot cancel out above.
  EXPECT_EQ(utcFour, 789148800);  // the calendar itself
}

}  // namespace
}  // namespace kav
