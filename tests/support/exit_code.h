#pragma once

#include <functional>

#include "runtime/program_end.h"

namespace kav::test {

// The exit code with which `run` ended the program, or -1 when it returned.
inline int exitCodeOf(const std::function<void()>& run) { return endCodeOf(run).value_or(-1); }

}  // namespace kav::test
