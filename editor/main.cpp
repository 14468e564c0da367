#include "common/command_line.h"
#include "editor/kavedit.h"
#include "platform/posix_file_system.h"
#include "platform/standard_output.h"
#include "platform/system_clock.h"
#include "platform/tty_console.h"

int main(int argc, char** argv) {
  const auto console = kav::TtyConsole::open();
  kav::SystemClock clock;
  kav::PosixFileSystem files;
  kav::StandardOutputFile standardOutput;
  kav::Platform platform{*console, clock, files, standardOutput};
  return kav::editor::runKavedit(platform, kav::argumentsOf(argc, argv),
                         static_cast<char>(KAVEDIT_ACCESS_CODE_VALUE));
}
