#include "common/program_end.h"

#include <cstdio>
#include <new>
#include <ostream>

#include "common/session.h"

namespace kav {

void endProgram(ExitCode code) { throw ProgramEnd{toInt(code)}; }

void stopWithRuntimeError(Session& session, int code, ErrorLocation where) {
  session.terminal.flush();
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", code, where.operation,
                where.step);
  session.platform.standardOutput << line << std::flush;
  throw ProgramEnd{code};
}

namespace {

// An exception that is not the program's own end still ends it the
// documented way; the location tells what kind it was.
int stopAtBoundary(Session& session, ExitCode code) {
  try {
    endCodeOf([&] { stopWithRuntimeError(session, toInt(code), {location::programBoundary, 1}); });
  } catch (...) {
    // Standard output itself failed; the exit code still tells.
  }
  return toInt(code);
}

}  // namespace

std::optional<int> endCodeOf(const std::function<void()>& part) {
  try {
    part();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return std::nullopt;
}

int runProgram(Session& session, const std::function<void()>& mainSequence) {
  int exitCode = toInt(ExitCode::normal);
  try {
    exitCode = endCodeOf(mainSequence).value_or(exitCode);
  } catch (const std::bad_alloc&) {
    exitCode = stopAtBoundary(session, ExitCode::outOfMemory);
  } catch (...) {
    exitCode = stopAtBoundary(session, ExitCode::unexpectedFailure);
  }
  try {
    session.terminal.flush();
  } catch (...) {
    // Nothing more can be shown; the exit code stands.
  }
  return exitCode;
}

}  // namespace kav
