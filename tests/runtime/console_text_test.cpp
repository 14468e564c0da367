/*
 * Checks the formatting of numbers and hours by value, and abortWithMessage by the transcript of a
 * TestConsole, which keeps text, bells, pauses and discards in their order. The abort leaves by
 * throwing ProgramEnd, so the tests catch it and compare its exit code.
 */
#include "runtime/console_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/test_console.h"
#include "runtime/program_end.h"
#include "runtime/texts.h"

namespace kav {
namespace {

TEST(FormatTwoDigits, PadsSingleDigitsOnly) {
  // Two digits are a minimum, not a limit: 7 gives 07, while 100 and 65535, the largest 16-bit
  // value, are written in full.
  const std::pair<std::uint16_t, const char*> cases[] = {
      {0, "00"},  {7, "07"},    {9, "09"},    {10, "10"},
      {59, "59"}, {100, "100"}, {123, "123"}, {65535, "65535"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(formatTwoDigits(value), text) << value;
}

TEST(WholeNumber, NoPaddingMinusDirectlyInFront) {
  EXPECT_EQ(wholeNumber(0), "0");
  EXPECT_EQ(wholeNumber(-32768), "-32768");
  EXPECT_EQ(wholeNumber(2147483647), "2147483647");
}

TEST(WriteHoursTenths, RoundsToTenths) {
  // An exact half goes away from zero: 7.25 gives 7.3, where rounding to even would give 7.2. A
  // result of zero loses its sign, so -0.04 gives 0.0, not -0.0.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {12.34, "12.3"},
      {7.25, "7.3"},
      {12.96, "13.0"},
      {250.5, "250.5"},
      {-2.34, "-2.3"},
      {-0.04, "0.0"},
      {0.96, "1.0"},
      {9.96, "10.0"},
      {5.0, "5.0"},
      {-0.05, "-0.1"},
      {1234.5, "1234.5"},
      {-0.0, "0.0"},
      {1237.758611, "1237.8"},
      // Whole hours beyond 32 bits are written in full.
      {5e9, "5000000000.0"},
      {std::ldexp(1.0, 100), "1267650600228229401496703205376.0"},
      {9007199254740991.0, "9007199254740991.0"},
      {-9007199254740992.0, "-9007199254740992.0"},
  };
  for (const auto& [hours, text] : cases) {
    EXPECT_EQ(hoursTenthsText(hours), text) << hours;
  }
  test::TestConsole console;
  Terminal terminal(console);
  writeHoursTenths(terminal, 12.96);
  EXPECT_EQ(console.transcript(), "13.0");
}

TEST(AbortWithMessage, LineEndsBellsPauseLineEndThenExit) {
  for (int lineEnds : {1, 2}) {
    test::TestConsole console;
    Terminal terminal(console);
    try {
      abortWithMessage(terminal, lineEnds, "Text", ExitCode::onWithBadStatus);
      FAIL() << "returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 3);
    }
    EXPECT_EQ(console.transcript(),
              std::string(lineEnds == 1 ? "\r\n" : "\r\n\r\n") + "\aText\a<pause 3000>\r\n");
    // The text must be on the screen before the pause starts, and the last line end before the
    // program leaves.
    EXPECT_TRUE(console.flushedBeforeEveryWait());
    EXPECT_FALSE(console.hasWrittenSinceFlush());
  }
}

TEST(AbortWithMessage, BreakDuringThePauseIsActedOnAfterIt) {
  test::TestConsole console;
  Terminal terminal(console);
  terminal.write("x");
  try {
    // The break arrives while the message stands; the pause still runs out.
    console.requestBreak();
    abortWithMessage(terminal, 1, "Text", ExitCode::wrongCommand);
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 255);
  }
  // The break wins over the message: neither the text nor the pause reaches the transcript, and
  // the exit code is 255 instead of that for wrongCommand.
  EXPECT_EQ(console.transcript(), "x<discard>^C\r\n");
}

TEST(Texts, MessagesHaveTheirExactLengths) {
  // An umlaut is a single byte here, so these sizes are also the widths on the screen; the same
  // text in UTF-8 would be longer.
  EXPECT_EQ(text::invalidPathWithExample.size(), 77U);
  EXPECT_EQ(text::invalidPath.size(), 38U);
  EXPECT_EQ(text::invalidPath.substr(0, 7), " Ung\x81lt");
}

}  // namespace
}  // namespace kav
