#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/file_system.h"
#include "platform/output_target.h"
#include "runtime/error_locations.h"

namespace kav {

class Terminal;
struct Session;

// Every exit code of the programs, as the table of doc/usage.md lists them.
// A failed file operation ends with the failure code itself (runtimeError).
enum class ExitCode : int {
  normal = 0,
  clockConfirmed = 1,    // kavlor: the user confirmed a clock before the stored event
  dataFileMissing = 2,   // KAVLOR.DAT cannot be opened or created
  wrongCommand = 2,      // kavlor: command word neither AN nor AUS
  onWithBadStatus = 3,   // kavlor AN: stored status neither a nor l
  offWithBadStatus = 4,  // kavlor AUS: stored status other than a
  historyNotWhole = 8,   // kavzeig VERLAUF: a break, a damaged line, or not the record's end
  historyMissing = 9,    // kavzeig VERLAUF: KAVLOR.LOG missing or unreadable
  recordOutOfRange = 201,
  outOfMemory = 203,
  unexpectedFailure = 217,
  breakOff = 255,  // break key, signal or end of console input
};

constexpr int toInt(ExitCode code) { return static_cast<int>(code); }

// Thrown to end a program; runProgram turns it into the exit code, so the
// terminal is restored on every path.
struct ProgramEnd {
  int exitCode;
};

[[noreturn]] void endProgram(ExitCode code);

// The one way to standard error: "PROGRAM: text" on a line of its own,
// after what the console has written, filed at `priority` where standard
// error is the journal.
void writeStandardErrorLine(Session& session, Priority priority, std::string_view text);

// A failure beside the run, which goes on: what `error` says, at the
// journal's warning priority ("kavlor: KAVLOR.LOG: write: No space left
// on device").
void warn(Session& session, const IoError& error);

// "Runtime error NNN at SSSS:OOOO." on standard output, and on standard
// error what failed, where the error says ("kavlor: KAVLOR.DAT: rename:
// Read-only file system"); the program ends with NNN.
[[noreturn]] void stopWithRuntimeError(Session& session, const IoError& error, ErrorLocation where);

// Runs `part` of a program: the exit code when it ended the program,
// nothing when it returned.
std::optional<int> endCodeOf(const std::function<void()>& part);

// Runs a program's main sequence and returns its exit code: 0 when it
// returns, the code of its end, or a runtime error for any other exception.
// Console output is flushed on every path.
int runProgram(Session& session, const std::function<void()>& mainSequence);

}  // namespace kav
