/*
 * Runs one main sequence after another through runProgram and checks that each way out, whether by
 * returning, by an early end or by an exception of whatever type, is turned into its exit code. A
 * row's standard output is empty unless the run ends in a runtime error.
 */
#include "common/program_end.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "common/session.h"
#include "platform/testing/test_platform.h"

namespace kav {
namespace {

TEST(RunProgram, EveryWayOutGivesItsCodeAndFlushesTheConsole) {
  struct Row {
    const char* name;
    std::function<void(Session&)> mainSequence;
    int exitCode;
    const char* standardOutput;
  };
  const Row rows[] = {
      {"returns", [](Session&) {}, 0, ""},
      {"ends", [](Session&) { endProgram(ExitCode::offWithBadStatus); }, 4, ""},
      {"runtime error", [](Session& s) { stopWithRuntimeError(s, 101, {0x0002, 0x0022}); }, 101,
       "Runtime error 101 at 0002:0022.\n"},
      {"out of memory", [](Session&) { throw std::bad_alloc(); }, 203, "Runtime error 203 at 00FF:0001.\n"},
      {"anything else", [](Session&) { throw std::runtime_error("x"); }, 217,
       "Runtime error 217 at 00FF:0001.\n"},
      {"not even an exception", [](Session&) { throw 42; }, 217, "Runtime error 217 at 00FF:0001.\n"},
  };
  for (const Row& row : rows) {
    testing::TestPlatform t;
    Session session(t.platform);
    const int code = runProgram(session, [&] {
      // Leaves output waiting before the sequence starts; without it the flush check below would
      // hold even if runProgram flushed nothing.
      session.terminal.write("x");
      row.mainSequence(session);
    });
    EXPECT_EQ(code, row.exitCode) << row.name;
    EXPECT_EQ(t.standardOutput.str(), row.standardOutput) << row.name;
    EXPECT_FALSE(t.console.hasWrittenSinceFlush()) << row.name;
  }
}

}  // namespace
}  // namespace kav
