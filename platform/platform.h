#pragma once

#include <ostream>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/output_target.h"

namespace kav {

// Everything a program touches outside its own memory.
struct Platform {
  Console& console;
  Clock& clock;
  FileSystem& files;
  std::ostream& standardOutput;  // the runtime-error line, --help and --version
  OutputTarget standardOutputTarget = OutputTarget::other;
};

}  // namespace kav
