#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace kav {

// A program's main sequence: the platform and the words of its command line.
using ProgramFn = int (*)(Platform& platform, const std::vector<std::string>& arguments);

// What each main() does: wires the console, clocks, file system and standard
// output of this system, runs `program` on them and gives its exit code.
int runWithRealPlatform(int argc, char** argv, ProgramFn program);

}  // namespace kav
