#include "common/command_line.h"
#include "creator/kavinit.h"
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
  return kav::creator::runKavinit(platform, kav::argumentsOf(argc, argv));
}
