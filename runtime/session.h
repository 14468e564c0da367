#pragma once

#include <string_view>

#include "platform/platform.h"
#include "runtime/terminal.h"

namespace kav {

// What a program works with for its run: the platform it was given, the
// terminal on that platform's console and the program's name, which its
// lines on standard error begin with.
struct Session {
  Session(Platform& platformOfRun, std::string_view programName)
      : platform(platformOfRun), terminal(platformOfRun.console), program(programName) {}
  Platform& platform;
  Terminal terminal;
  std::string_view program;
};

}  // namespace kav
