#pragma once

#include <functional>

#include "common/program_end.h"

namespace kav::testing {

// The exit code with which `run` ended the program, or -1 when it returned.
inline int exitCodeOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return -1;
}

}  // namespace kav::testing
