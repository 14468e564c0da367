#pragma once

namespace kav {

// Thrown to end a program; the main sequence turns it into the exit code,
// so the terminal is restored on every path.
struct ProgramEnd {
  int exitCode;
};

inline constexpr int exitBreak = 255;

}  // namespace kav
