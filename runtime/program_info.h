#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kav {

// What `--help` and `--version` tell about a program.
struct ProgramInfo {
  std::string_view name;
  // Code page 437, lines ending in '\n'; shown in the locale's charset.
  std::string_view usage;
};

// The package version, from the build.
std::string_view programVersion();

// A usage text (code page 437, lines ending in '\n') on standard output, in
// the locale's charset.
void writeUsage(Platform& platform, std::string_view cp437);

// With `--help` or `--version` as the first parameter, writes the usage text
// or the name and version to standard output and gives exit code 0; the
// program then ends before it touches a file or the clock. Otherwise nothing.
std::optional<int> answerInfoRequest(Platform& platform, const std::vector<std::string>& arguments,
                                     const ProgramInfo& info);

}  // namespace kav
