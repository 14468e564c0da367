#include "common/program_end.h"

#include <cstdio>
#include <new>

#include "common/session.h"
#include "platform/output_target.h"

namespace kav {

void endProgram(ExitCode code) { throw ProgramEnd{toInt(code)}; }

void stopWithRuntimeError(Session& session, int code, ErrorLocation where) {
  // The line starts in column 1 of its own line, and a terminal in raw mode
  // needs the carriage return that a file or the journal must not get.
  session.terminal.finishLine();
  StandardOutput& output = session.platform.standardOutput;
  char line[64];
  if (output.target() == OutputTarget::journal) {
    output.write(journalErrorPriority);
  }
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.%s", code, where.operation,
                where.step, output.target() == OutputTarget::terminal ? "\r\n" : "\n");
  output.write(line);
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
