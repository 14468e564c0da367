#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/program_end.h"
#include "common/terminal.h"

namespace kav {

std::string formatTwoDigits(std::uint16_t value);
std::string wholeNumber(std::int64_t value);
// Rounded to tenths: whole hours, a point, one digit. Whole hours of any
// size are written in full.
std::string hoursTenthsText(double hours);
void writeHoursTenths(Terminal& terminal, double hours);

// Line ends, bell, message, bell, a 3000 ms pause, a line end; then the
// program ends with exitCode.
[[noreturn]] void abortWithMessage(Terminal& terminal, int lineEnds, std::string_view message,
                                   ExitCode exitCode);

std::uint8_t toUpperAscii(std::uint8_t c);
std::string toUpperAscii(std::string_view text);

}  // namespace kav
