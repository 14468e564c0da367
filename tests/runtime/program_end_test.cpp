/*
 * Checks how a program ends and what it leaves on its three outputs. runProgram turns a plain
 * return, a ProgramEnd or another exception into an exit code. stopWithRuntimeError writes its
 * line to standard output and the cause, if known, to standard error, then leaves with the error's
 * code, while warn writes only a cause and returns. Each row gets a fresh TestPlatform, whose
 * streams are made a terminal or the journal before the Session is built on it.
 */
#include "runtime/program_end.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/testing/test_platform.h"
#include "runtime/session.h"
#include "support/exit_code.h"

namespace kav {
namespace {

TEST(RunProgram, EveryWayOutGivesItsCodeAndFlushesTheConsole) {
  struct Row {
    const char* name;
    std::function<void(Session&)> mainSequence;
    int exitCode;
    const char* standardOutput;
  };
  // Exceptions carry no location, so 203 and 217 are both reported at 00FF:0001, while the
  // explicit error keeps its own 0002:0022. The thrown int shows that catching std::exception
  // alone would not be enough.
  const Row rows[] = {
      {"returns", [](Session&) {}, 0, ""},
      {"ends", [](Session&) { endProgram(ExitCode::offWithBadStatus); }, 4, ""},
      {"runtime error",
       [](Session& s) {
         stopWithRuntimeError(s, 101, {0x0002, 0x0022});
       },
       101, "Runtime error 101 at 0002:0022.\n"},
      {"out of memory", [](Session&) { throw std::bad_alloc(); }, 203,
       "Runtime error 203 at 00FF:0001.\n"},
      {"anything else", [](Session&) { throw std::runtime_error("x"); }, 217,
       "Runtime error 217 at 00FF:0001.\n"},
      {"not even an exception", [](Session&) { throw 42; }, 217,
       "Runtime error 217 at 00FF:0001.\n"},
  };
  for (const Row& row : rows) {
    test::TestPlatform t;
    Session session(t.platform, "kavtest");
    const int code = runProgram(session, [&] {
      // Written before each way out, so that a path that forgets to flush is noticed by the check
      // below.
      session.terminal.write("x");
      row.mainSequence(session);
    });
    EXPECT_EQ(code, row.exitCode) << row.name;
    EXPECT_EQ(t.standardOutput.str(), row.standardOutput) << row.name;
    EXPECT_FALSE(t.console.hasWrittenSinceFlush()) << row.name;
  }
}

// What failed goes to standard error on a line of its own, ended and
// marked as the line on standard output is; a bare code has no cause.
TEST(StopWithRuntimeError, SaysOnStandardErrorWhatFailed) {
  // An error with path, call and errno all filled in; the system's text for EROFS ends the
  // expected line.
  const IoError readOnly{ioerr::writeProtected, "/var/lib/kavlor/KAVLOR.DAT", systemCall::rename,
                         EROFS};
  struct Row {
    const char* what;
    IoError error;
    OutputTarget target;
    const char* line;
  };
  // The target changes only the frame of the line: CR LF on a terminal, and <3> in front for the
  // journal, which is the syslog priority for errors. Without a system call, the error's own words
  // follow the path directly. With a code alone, standard error stays empty.
  const Row rows[] = {
      {"into a file", readOnly, OutputTarget::other,
       "kavtest: /var/lib/kavlor/KAVLOR.DAT: rename: Read-only file system\n"},
      {"onto a terminal", readOnly, OutputTarget::terminal,
       "kavtest: /var/lib/kavlor/KAVLOR.DAT: rename: Read-only file system\r\n"},
      {"into the journal", readOnly, OutputTarget::journal,
       "<3>kavtest: /var/lib/kavlor/KAVLOR.DAT: rename: Read-only file system\n"},
      {"a refusal without a call",
       IoError{ioerr::accessDenied, "KAVLOR.BAK", {}, 0, "not a regular file"}, OutputTarget::other,
       "kavtest: KAVLOR.BAK: not a regular file\n"},
      {"a bare code", IoError{201}, OutputTarget::other, ""},
  };
  for (const Row& row : rows) {
    test::TestPlatform t;
    if (row.target == OutputTarget::terminal) t.standardError.becomeTerminal();
    if (row.target == OutputTarget::journal) t.standardError.becomeJournal();
    Session s(t.platform, "kavtest");
    EXPECT_EQ(test::exitCodeOf([&] {
                stopWithRuntimeError(s, row.error, {0x0002, 0x0025});
              }),
              row.error.code)
        << row.what;
    EXPECT_EQ(t.standardError.str(), row.line) << row.what;
    char expected[64];
    // The code has at least three digits: 201 stays as it is, and 2 would become 002.
    std::snprintf(expected, sizeof expected, "Runtime error %03d at 0002:0025.\n", row.error.code);
    EXPECT_EQ(t.standardOutput.str(), expected) << row.what;
  }
}

// A warning takes the same way as a runtime error's cause, after what the
// console wrote, filed at the journal's warning priority there.
TEST(Warn, OneLineOnStandardErrorAtWarningPriority) {
  const IoError full{ioerr::shortWrite, "daten/KAVLOR.LOG", systemCall::write, ENOSPC};
  struct Row {
    OutputTarget target;
    const char* line;
  };
  const Row rows[] = {
      {OutputTarget::other, "kavlor: daten/KAVLOR.LOG: write: No space left on device\n"},
      {OutputTarget::terminal, "kavlor: daten/KAVLOR.LOG: write: No space left on device\r\n"},
      {OutputTarget::journal, "<4>kavlor: daten/KAVLOR.LOG: write: No space left on device\n"},
  };
  for (const Row& row : rows) {
    test::TestPlatform t;
    if (row.target == OutputTarget::terminal) t.standardError.becomeTerminal();
    if (row.target == OutputTarget::journal) t.standardError.becomeJournal();
    Session s(t.platform, "kavlor");
    s.terminal.write("report");
    warn(s, full);
    EXPECT_EQ(t.standardError.str(), row.line);
    // warn has to flush the console itself; otherwise the report text could appear after a warning
    // that was given later.
    EXPECT_FALSE(t.console.hasWrittenSinceFlush());
    // The program goes on after a warning, so no runtime error line may appear here.
    EXPECT_EQ(t.standardOutput.str(), "");
  }
}

// The line starts in column 1 after whatever the console showed, and ends
// in CR LF only where a terminal in raw mode needs it.
TEST(StopWithRuntimeError, WritesTheLineToStandardOutputAfterTheConsole) {
  struct Row {
    const char* what;
    std::function<void(Terminal&)> before;
    // Says what standard output is, which decides the ending of the error line only. The console's
    // own line end is CR LF in both cases.
    bool terminal;
    const char* screen;
    const char* line;
  };
  // The cursor's column decides whether a line end goes out first, not the last character written.
  // A move to column 1 counts as the start of a line, and so does a row filled with 80 dashes,
  // where one more line end would leave an empty row.
  const Row rows[] = {
      {"into a file behind a begun line", [](Terminal& t) { t.write("pending"); }, false,
       "pending\r\n", "Runtime error 002 at 0002:0025.\n"},
      {"onto a terminal behind a begun line", [](Terminal& t) { t.write("pending"); }, true,
       "pending\r\n", "Runtime error 002 at 0002:0025.\r\n"},
      {"at the start of a line",
       [](Terminal& t) {
         t.write("done");
         t.lineEnd();
       },
       true, "done\r\n", "Runtime error 002 at 0002:0025.\r\n"},
      {"in column 1 by a cursor move",
       [](Terminal& t) {
         t.write("x");
         t.moveCursor(1, 5);
       },
       false, "x<goto 1,5>", "Runtime error 002 at 0002:0025.\n"},
      {"behind a whole row", [](Terminal& t) { t.write(std::string(80, '-')); }, false,
       "--------------------------------------------------------------------------------",
       "Runtime error 002 at 0002:0025.\n"},
  };
  for (const Row& row : rows) {
    test::TestPlatform t;
    if (row.terminal) t.standardOutput.becomeTerminal();
    Session s(t.platform, "kavtest");
    row.before(s.terminal);
    EXPECT_EQ(test::exitCodeOf([&] {
                stopWithRuntimeError(s, 2, {0x0002, 0x0025});
              }),
              2)
        << row.what;
    EXPECT_EQ(t.standardOutput.str(), row.line) << row.what;
    EXPECT_FALSE(t.console.hasWrittenSinceFlush()) << row.what;
    EXPECT_EQ(t.console.transcript(), row.screen) << row.what;
  }
}

}  // namespace
}  // namespace kav
