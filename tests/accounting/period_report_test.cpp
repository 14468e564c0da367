// The sentence on the length of a running period.
#include <gtest/gtest.h>

#include "accounting/period_report.h"
#include "platform/testing/test_console.h"
#include "runtime/terminal.h"

namespace kav::accounting {
namespace {

// Lets the rows be written in seconds while writeDurationSentence takes hours: seconds(91) is 91 /
// 3600, about 0.0253 hours.
double seconds(double count) { return count / 3600.0; }

TEST(DurationSentence, EveryShapeOfHoursAndMinutes) {
  struct Row {
    double hours;
    std::string sentence;  // empty: nothing written
  };
  // Minutes are rounded: 29 seconds write nothing, 89 still give 1 minute, 91 give 2, and 1:59:45
  // is carried up to 2 hours. The caller's openings serve below two hours, the first of them for a
  // lone minute or hour; from 2 hours on the sentence opens with "Das sind glatte". The hour count
  // goes past 32767 without wrapping.
  const std::vector<Row> rows = {
      {0.0, ""},
      {seconds(29), ""},
      {seconds(31), "Das ist erst 1 Minute !"},
      {seconds(89), "Das ist erst 1 Minute !"},
      {seconds(91), "Das sind erst 2 Minuten !"},
      {seconds(44 * 60 + 51), "Das sind erst 45 Minuten !"},
      {seconds(59 * 60 + 42), "Das ist erst 1 Stunde !"},  // 60 minutes carried
      {1.0, "Das ist erst 1 Stunde !"},
      {seconds(3600 + 60), "Das sind erst 1 Stunde und 1 Minute !"},
      {seconds(3600 + 20 * 60), "Das sind erst 1 Stunde und 20 Minuten !"},
      {seconds(3600 + 59 * 60 + 29), "Das sind erst 1 Stunde und 59 Minuten !"},
      {seconds(3600 + 59 * 60 + 45), "Das sind glatte 2 Stunden !"},
      {2.0, "Das sind glatte 2 Stunden !"},
      {seconds(3 * 3600 + 60), "Das sind glatte 3 Stunden und 1 Minute !"},
      {seconds(3 * 3600 + 15 * 60 + 31), "Das sind glatte 3 Stunden und 16 Minuten !"},
      {32767.0 + seconds(59 * 60 + 45), "Das sind glatte 32768 Stunden !"},
      {876600.5, "Das sind glatte 876600 Stunden und 30 Minuten !"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hours);
    test::TestConsole console;
    Terminal terminal(console);
    writeDurationSentence(terminal, row.hours, "Das ist erst ", "Das sind erst ");
    // For a period that rounds to nothing even the line breaks must be absent.
    EXPECT_EQ(console.transcript(), row.sentence.empty() ? "" : "\r\n" + row.sentence + "\r\n\r\n");
  }
}

TEST(DurationSentence, SwitchOffOpenings) {
  test::TestConsole console;
  Terminal terminal(console);
  writeDurationSentence(terminal, seconds(31), "Das ist nur ", "Das sind nur ");
  // Both sentences go to one terminal, so two line ends close the first and one more opens the
  // second. 120 seconds make 2 minutes and so take the plural opening.
  writeDurationSentence(terminal, seconds(120), "Das ist nur ", "Das sind nur ");
  EXPECT_EQ(console.transcript(),
            "\r\nDas ist nur 1 Minute !\r\n\r\n\r\nDas sind nur 2 Minuten !\r\n\r\n");
}

}  // namespace
}  // namespace kav::accounting
