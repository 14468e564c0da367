#include "booker/boot_clock.h"
#include "booker/kavnach.h"
#include "common/command_line.h"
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
  kav::booker::SystemBootClock bootClock;
  return kav::booker::runKavnach(platform, bootClock, kav::argumentsOf(argc, argv));
}
