/*
 * Formats numbers for the console, folds ASCII letters to upper case and ends the program with a
 * message; only writeHoursTenths and abortWithMessage touch the terminal.
 */
#include "common/console_text.h"

#include <cmath>
#include <cstdio>

#include "common/program_end.h"

namespace kav {

std::string formatTwoDigits(std::uint16_t value) {
  std::string digits = std::to_string(value);
  return digits.size() == 1 ? "0" + digits : digits;
}

std::string wholeNumber(std::int64_t value) { return std::to_string(value); }

std::string hoursTenthsText(double hours) {
  const double magnitude = std::fabs(hours);
  double whole = std::trunc(magnitude);
  double tenths = std::round((magnitude - whole) * 10.0);
  // Rounding can fill the tenths: 9.96 gives whole 9 and tenths 10, carried here to 10.0 instead
  // of printing 9.10.
  if (tenths >= 10.0) {
    whole += 1.0;
    tenths = 0.0;
  }
  // Decided after rounding, so -0.04 prints as 0.0 without a minus.
  const bool minus = std::signbit(hours) && (whole != 0.0 || tenths != 0.0);
  // %.0f writes an integral double exactly, however large.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%.0f.%d", minus ? "-" : "", whole, static_cast<int>(tenths));
  return buffer;
}

void writeHoursTenths(Terminal& terminal, double hours) { terminal.write(hoursTenthsText(hours)); }

void abortWithMessage(Terminal& terminal, int lineEnds, std::string_view message, ExitCode exitCode) {
  terminal.lineEnd(lineEnds);
  terminal.bell();
  terminal.write(message);
  terminal.bell();
  terminal.pause(std::chrono::milliseconds(3000));
  terminal.lineEnd();
  // Flushed here because endProgram does not return.
  terminal.flush();
  endProgram(exitCode);
}

std::uint8_t toUpperAscii(std::uint8_t c) {
  // Bytes outside a to z, those above 127 included, pass unchanged.
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

std::string toUpperAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    c = static_cast<char>(toUpperAscii(static_cast<std::uint8_t>(c)));
  }
  return folded;
}

}  // namespace kav
