#pragma once

#include "platform/platform.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/test_boot_clock.h"
#include "platform/testing/test_clock.h"
#include "platform/testing/test_console.h"
#include "platform/testing/test_standard_output.h"

namespace kav::test {

// The doubles wired together: files in memory behind a fault injector.
struct TestPlatform {
  TestConsole console;
  TestClock clock;
  TestBootClock bootClock;
  MemoryFileSystem memory;
  FaultyFileSystem files{memory};
  TestStandardOutput standardOutput;
  Platform platform{console, clock, bootClock, files, standardOutput};
};

}  // namespace kav::test
