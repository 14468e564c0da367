/*
 * Feeds argument lists to answerInfoRequest on a fresh test platform and compares the returned
 * value and the text on standard output. A request is met from the first parameter alone, and the
 * table also checks that console, clock and files stay untouched whether or not one was made. The
 * last test switches standard output to a terminal, where line ends differ.
 */
#include "common/program_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/test_platform.h"

namespace kav {
namespace {

constexpr ProgramInfo info{"kavtest", "Aufruf: kavtest\n\nMehr: man kavtest\n"};

TEST(AnswerInfoRequest, HelpOrVersionAsFirstParameterOnly) {
  const std::string version = "kavtest " + std::string(programVersion()) + "\n";
  const struct {
    std::vector<std::string> arguments;
    bool answered;
    std::string output;
  } cases[] = {
      {{"--help"}, true, std::string(info.usage)},
      {{"--version"}, true, version},
      // Split like every parameter: blanks around it do not matter, later words are ignored.
      {{" --help\t", "AN"}, true, std::string(info.usage)},
      {{"--version", "--help"}, true, version},
      {{"AN", "--help"}, false, ""},
      {{"--HELP"}, false, ""},
      {{"-h"}, false, ""},
      {{"--helpme"}, false, ""},
      {{}, false, ""},
  };
  for (const auto& c : cases) {
    test::TestPlatform test;
    const auto answered = answerInfoRequest(test.platform, c.arguments, info);
    EXPECT_EQ(answered.has_value(), c.answered) << c.output;
    // An empty result passes here through the default, so this line only demands that an answered
    // request carries 0.
    EXPECT_EQ(answered.value_or(0), 0);
    EXPECT_EQ(test.standardOutput.str(), c.output);
    EXPECT_EQ(test.console.transcript(), "");
    EXPECT_EQ(test.clock.reads(), 0);
    EXPECT_EQ(test.files.operations(), 0);
  }
}

TEST(AnswerInfoRequest, CarriageReturnBeforeEachLineFeedOnATerminal) {
  test::TestPlatform test;
  test.standardOutput.becomeTerminal();
  answerInfoRequest(test.platform, {"--help"}, info);
  EXPECT_EQ(test.standardOutput.str(), "Aufruf: kavtest\r\n\r\nMehr: man kavtest\r\n");
}

}  // namespace
}  // namespace kav
