#pragma once

#include <ostream>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace kav {

// Everything a program touches outside its own memory.
struct Platform {
  Console& console;
  Clock& clock;
  FileSystem& files;
  std::ostream& standardOutput;  // only for the runtime-error line
};

}  // namespace kav
