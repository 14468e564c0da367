#pragma once

#include "common/terminal.h"
#include "platform/platform.h"

namespace kav {

// What a program works with for its run: the platform it was given and the
// terminal on that platform's console.
struct Session {
  explicit Session(Platform& platformOfRun)
      : platform(platformOfRun), terminal(platformOfRun.console) {}
  Platform& platform;
  Terminal terminal;
};

}  // namespace kav
