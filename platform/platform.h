#pragma once

#include "platform/boot_clock.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/standard_output.h"
#include "platform/user_identity.h"

namespace kav {

// Everything a program touches outside its own memory.
struct Platform {
  Console& console;
  Clock& clock;
  BootClock& bootClock;
  FileSystem& files;
  StandardOutput& standardOutput;  // the runtime-error line, --help and --version
  StandardOutput& standardError;   // what a runtime error's failure was
  UserIdentity user = {};          // unknown unless the real platform or a test sets it
};

}  // namespace kav
