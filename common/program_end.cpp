#include "common/program_end.h"

#include <cstdio>
#include <new>
#include <string>

#include "common/session.h"
#include "platform/output_target.h"

namespace kav {

void endProgram(ExitCode code) { throw ProgramEnd{toInt(code)}; }

namespace {

// A line of its own on `output`: a terminal in raw mode needs the carriage
// return that a file or the journal must not get, and the journal files it
// at error priority.
void writeErrorLine(StandardOutput& output, const std::string& line) {
  const OutputTarget target = output.target();
  std::string whole = target == OutputTarget::journal ? std::string(journalErrorPriority) : "";
  whole += line;
  whole += target == OutputTarget::terminal ? "\r\n" : "\n";
  output.write(whole);
}

}  // namespace

void stopWithRuntimeError(Session& session, const IoError& error, ErrorLocation where) {
  // The line starts in column 1 of its own line.
  session.terminal.finishLine();
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", error.code, where.operation,
                where.step);
  writeErrorLine(session.platform.standardOutput, line);
  if (const std::string cause = describe(error); !cause.empty()) {
    writeErrorLine(session.platform.standardError, std::string(session.program) + ": " + cause);
  }
  throw ProgramEnd{error.code};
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
