/*
 * Checks that answerInfoRequest answers a request for help or the version on standard output with
 * exit code 0, and otherwise returns no value so that the caller can go on. The help texts of the
 * five programs are also searched for umlauts spelled as two letters.
 */
#include "runtime/program_info.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "booker/booker_texts.h"
#include "creator/creator_texts.h"
#include "editor/editor_texts.h"
#include "logger/logger_texts.h"
#include "platform/testing/test_platform.h"
#include "viewer/viewer_texts.h"

namespace kav {
namespace {

// The empty line and the final line feed give the terminal test three line feeds to check, two of
// them adjacent.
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
    // An answered request must give 0; for an unanswered one the default makes this check pass.
    EXPECT_EQ(answered.value_or(0), 0);
    EXPECT_EQ(test.standardOutput.str(), c.output);
    // Help must not depend on anything else: the console, the clock and the files stay untouched,
    // whether or not the request was answered.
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

// Umlauts in code page 437, shown in the locale's charset; no word spelled
// with ae, oe or ue in their place.
TEST(AnswerInfoRequest, EveryProgramsHelpHasRealUmlauts) {
  // Correct German words that contain ue without standing for an umlaut. Another such word in a
  // help text has to be added here, in the same case, or the test fails.
  const std::set<std::string> spelledSo = {"neue", "neues", "neuen", "aktuelle", "aktuellen"};
  for (const ProgramInfo& program :
       {logger::text::programInfo, editor::text::programInfo, creator::text::programInfo,
        booker::text::programInfo, viewer::text::programInfo}) {
    std::string word;
    // A word is checked when a non-letter follows it, so the added line feed makes sure that the
    // last one is checked too.
    for (const char c : std::string(program.usage) + "\n") {
      // The cast is needed because isalpha is undefined for negative values, which bytes above 127
      // can have as plain char.
      if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
        word += c;
        continue;
      }
      const bool transliterated = word.find("ae") != std::string::npos ||
                                  word.find("oe") != std::string::npos ||
                                  word.find("ue") != std::string::npos;
      EXPECT_TRUE(!transliterated || spelledSo.count(word) == 1) << program.name << ": " << word;
      word.clear();
    }
  }
  test::TestPlatform test;
  answerInfoRequest(test.platform, {"--help"}, booker::text::programInfo);
  // The two bytes are a small a umlaut in UTF-8, so the text must have been converted on its way
  // out.
  EXPECT_NE(test.standardOutput.str().find("nichts ge\xC3\xA4ndert."), std::string::npos);
}

}  // namespace
}  // namespace kav
