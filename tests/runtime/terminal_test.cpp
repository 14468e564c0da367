#include "runtime/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/test_console.h"
#include "runtime/program_end.h"
#include "support/exit_code.h"

namespace kav {
namespace {

using test::TestConsole;

using test::exitCodeOf;

class TerminalTest : public ::testing::Test {
 protected:
  TestConsole console;
  Terminal terminal{console};
};

TEST_F(TerminalTest, ReadLineEchoesAndEndsWithALineEnd) {
  console.type("abc\r");
  EXPECT_EQ(terminal.readLine(), "abc");
  EXPECT_EQ(console.transcript(), "abc\r\n");
  console.type("\r");
  EXPECT_EQ(terminal.readLine(), "");
  EXPECT_TRUE(console.flushedBeforeEveryWait());
}

TEST_F(TerminalTest, ReadLineEditingKeys) {
  struct Case {
    std::vector<std::string> before;  // lines read earlier, the last one previous
    std::string keys;
    std::string line;
  };
  const Case cases[] = {
      {{}, "ab\bc\r", "ac"},  // Backspace
      {{},
       "ab\x13"
       "c\r",
       "ac"},                // Ctrl-S
      {{}, "\b\bx\r", "x"},  // nothing to remove
      {{},
       "abc\x1b"
       "d\r",
       "d"},  // Esc
      {{},
       "abc\x01"
       "d\r",
       "d"},                                     // Ctrl-A
      {{"hello"}, "\x04\x04\r", "he"},           // Ctrl-D copies the next character
      {{"hello"}, "hX\x04\r", "hXl"},            // ... the one beyond the current length
      {{"hello"}, "h\x06\r", "hello"},           // Ctrl-F copies all that remains
      {{"hi"}, "hi\x04\x06\r", "hi"},            // nothing beyond the end
      {{"hello", ""}, "\x06\x04x\r", "x"},       // after an empty line there is nothing to copy
      {{"hello", "ab"}, "\x06\r", "ab"},         // only the line just before counts
      {{}, "a\x03\x1a\x7\t\x02z\r", "az"},       // other control keys are ignored
      {{}, "\x81\x84\x8e \r", "\x81\x84\x8e "},  // umlauts and blanks stay
  };
  for (const auto& c : cases) {
    TestConsole con;
    Terminal term(con);
    for (const std::string& line : c.before) {
      con.type(line + "\r");
      term.readLine();
    }
    con.type(c.keys);
    EXPECT_EQ(term.readLine(), c.line) << c.keys;
  }
}

TEST_F(TerminalTest, ReadLineErasesOnTheScreen) {
  console.type("ab\b\x1b\r");
  terminal.readLine();
  EXPECT_EQ(console.transcript(), "ab\b \b\b \b\r\n");
}

TEST_F(TerminalTest, ReadLineTakesAtMost126Characters) {
  console.type(std::string(130, 'x') + "\byz\r");
  const std::string line = terminal.readLine();
  EXPECT_EQ(line, std::string(125, 'x') + "y");
  // The keys beyond the limit left no trace on the screen either.
  EXPECT_EQ(console.transcript(), std::string(126, 'x') + "\b \by\r\n");
}

TEST_F(TerminalTest, ReadLineIgnoresExtendedKeysAndAPendingScanCode) {
  console.pressExtended(scan::f1);
  console.pressExtended(scan::up);
  console.type("a\r");
  EXPECT_EQ(terminal.waitForKey(), 0);  // the scan code is now pending
  EXPECT_EQ(terminal.readLine(), "a");
}

TEST_F(TerminalTest, WaitForKeyGivesZeroThenTheScanCode) {
  console.pressExtended(scan::f1);
  console.type("x\r\x03");
  EXPECT_EQ(terminal.waitForKey(), 0);
  EXPECT_EQ(terminal.waitForKey(), scan::f1);
  EXPECT_EQ(terminal.waitForKey(), 'x');
  EXPECT_EQ(terminal.waitForKey(), keys::enter);
  EXPECT_EQ(terminal.waitForKey(), 3);  // Ctrl-C is a key, not a break
  EXPECT_EQ(console.transcript(), "");  // no echo
}

TEST_F(TerminalTest, BreakWhileReadingDiscardsKeysAndEndsWith255) {
  console.type("ab");
  console.pressBreak();
  console.type("cd\r");
  EXPECT_EQ(exitCodeOf([&] { terminal.readLine(); }), 255);
  EXPECT_EQ(console.transcript(), "ab<discard>^C\r\n");
  EXPECT_EQ(console.keysLeft(), 0U);
}

TEST_F(TerminalTest, BreakIsActedOnAtTheNextWrite) {
  terminal.write("one");
  console.requestBreak();
  EXPECT_EQ(exitCodeOf([&] { terminal.write("two"); }), 255);
  EXPECT_EQ(console.transcript(), "one<discard>^C\r\n");
  EXPECT_FALSE(console.hasWrittenSinceFlush());
}

TEST_F(TerminalTest, EndOfInputEndsLikeABreak) {
  console.type("ab");
  EXPECT_EQ(exitCodeOf([&] { terminal.readLine(); }), 255);
  EXPECT_EQ(exitCodeOf([&] { terminal.waitForKey(); }), 255);
  EXPECT_EQ(console.transcript().find("<error"), std::string::npos) << "a terminal hung up";
}

// Standard input at its end: nobody can answer, and the journal is told why.
TEST_F(TerminalTest, WithoutATerminalTheEndOfInputSaysWhy) {
  console.loseTerminal();
  terminal.write("(J/N) ");
  EXPECT_EQ(exitCodeOf([&] { terminal.readLine(); }), 255);
  EXPECT_EQ(
      console.transcript(),
      "(J/N) <error Keine Tastatur: die Frage kann nicht beantwortet werden.><discard>^C\r\n");
}

// What could not be answered goes with it, so that the journal's errors
// name the cause; only the outermost question's words, and only while asked.
TEST_F(TerminalTest, WithoutATerminalTheUnansweredQuestionIsSaidAgain) {
  console.loseTerminal();
  { const Question earlier(terminal, "Erste Frage ?"); }
  const Question asked(terminal, "Ist es jetzt wirklich: 8:00:00 am 3.1.2026 ?");
  const Question inner(terminal, "Innere Frage ?");
  terminal.write("(J/N) ");
  EXPECT_EQ(exitCodeOf([&] { terminal.readLine(); }), 255);
  EXPECT_EQ(console.transcript(),
            "(J/N) <error Ist es jetzt wirklich: 8:00:00 am 3.1.2026 ?>"
            "<error Keine Tastatur: die Frage kann nicht beantwortet werden.><discard>^C\r\n");
}

}  // namespace
}  // namespace kav
