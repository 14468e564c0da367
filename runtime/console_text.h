#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "runtime/program_end.h"
#include "runtime/terminal.h"

namespace kav {

std::string formatTwoDigits(std::uint16_t value);
std::string wholeNumber(std::int64_t value);
// Rounded to tenths: whole hours, a point, one digit. Whole hours of any
// size are written in full.
std::string hoursTenthsText(double hours);
void writeHoursTenths(Terminal& terminal, double hours);

// One line and its end, filed at the journal's notice level when the text
// goes to the journal.
void writeNoticeLine(Terminal& terminal, std::string_view line);

// How long an error message stands before the program ends.
inline constexpr std::chrono::milliseconds messagePause{3000};

// Line ends, bell, message, bell, the message pause, a line end; then the
// program ends with exitCode.
[[noreturn]] void abortWithMessage(Terminal& terminal, int lineEnds, std::string_view message,
                                   ExitCode exitCode);

}  // namespace kav
