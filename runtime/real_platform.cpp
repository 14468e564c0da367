/*
 * Creates the console, clocks, file system and output streams as locals of one function, joins
 * them in a Platform and calls the program with it, so they live exactly until the program
 * returns.
 */
#include "runtime/real_platform.h"

#include "platform/posix_file_system.h"
#include "platform/standard_output.h"
#include "platform/system_boot_clock.h"
#include "platform/system_clock.h"
#include "platform/tty_console.h"
#include "runtime/command_line.h"

namespace kav {

int runWithRealPlatform(int argc, char** argv, ProgramFn program) {
  const auto console = TtyConsole::open();
  SystemClock clock;
  SystemBootClock bootClock;
  PosixFileSystem files;
  StandardOutputFile standardOutput;
  StandardErrorFile standardError;
  Platform platform{*console, clock, bootClock, files, standardOutput, standardError};
  platform.user = currentUser();
  return program(platform, argumentsOf(argc, argv));
}

}  // namespace kav
