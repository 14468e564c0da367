#include "runtime/program_end.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/output_target.h"
#include "runtime/session.h"

namespace kav {

void endProgram(ExitCode code) { throw ProgramEnd{toInt(code)}; }

namespace {

// A line of its own on `output`: a terminal in raw mode needs the carriage
// return that a file or the journal must not get.
void writeLine(StandardOutput& output, Priority priority, std::string_view line) {
  const OutputTarget target = output.target();
  std::string whole(linePrefix(target, priority));
  whole += line;
  whole += target == OutputTarget::terminal ? "\r\n" : "\n";
  output.write(whole);
}

}  // namespace

void writeStandardErrorLine(Session& session, Priority priority, std::string_view text) {
  session.terminal.flush();  // what the console wrote comes first
  std::string line(session.program);
  line += ": ";
  line += text;
  writeLine(session.platform.standardError, priority, line);
}

void warn(Session& session, const IoError& error) {
  const std::string cause = describe(error);
  writeStandardErrorLine(session, Priority::warning,
                         cause.empty() ? "failure " + std::to_string(error.code) : cause);
}

void stopWithRuntimeError(Session& session, const IoError& error, ErrorLocation where) {
  // The line starts in column 1 of its own line.
  session.terminal.finishLine();
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", error.code, where.operation,
                where.step);
  writeLine(session.platform.standardOutput, Priority::error, line);
  if (const std::string cause = describe(error); !cause.empty()) {
    writeStandardErrorLine(session, Priority::error, cause);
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
