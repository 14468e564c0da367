/*
 * Builds number texts and writes notice and error lines to a Terminal. Both line writers ask
 * writesToJournal first, because the priority prefix has to come before the text it files.
 * abortWithMessage does not return; it hands over to endProgram once the message has stood for its
 * pause.
 */
#include "runtime/console_text.h"

#include <cmath>
#include <cstdio>

#include "platform/float_bits.h"
#include "platform/output_target.h"
#include "runtime/program_end.h"

namespace kav {

// Pads but never cuts: 7 gives "07", 123 stays "123".
std::string formatTwoDigits(std::uint16_t value) {
  std::string digits = std::to_string(value);
  return digits.size() == 1 ? "0" + digits : digits;
}

std::string wholeNumber(std::int64_t value) { return std::to_string(value); }

std::string hoursTenthsText(double hours) {
  const double magnitude = std::fabs(hours);
  double whole = std::trunc(magnitude);
  double tenths = roundHalfAwayFromZero((magnitude - whole) * 10.0);
  // Rounding can carry into the whole hours: 1.96 leaves 1 and 10 tenths, which becomes 2.0.
  if (tenths >= 10.0) {
    whole += 1.0;
    tenths = 0.0;
  }
  // The sign is decided after rounding, so -0.04 gives "0.0", not "-0.0".
  const bool minus = std::signbit(hours) && (whole != 0.0 || tenths != 0.0);
  std::string text = minus ? "-" : "";
  constexpr double exactInteger = 9007199254740992.0;  // 2^53
  if (whole < exactInteger) {
    // Without the C library's floating-point printing, which costs kavlor's
    // start more than the rest of its work.
    text += std::to_string(static_cast<std::int64_t>(whole));
  } else {
    // %.0f writes an integral double exactly, however large.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", whole);
    text += buffer;
  }
  text += '.';
  text += static_cast<char>('0' + static_cast<int>(tenths));
  return text;
}

void writeHoursTenths(Terminal& terminal, double hours) { terminal.write(hoursTenthsText(hours)); }

void writeNoticeLine(Terminal& terminal, std::string_view line) {
  if (terminal.writesToJournal()) {
    terminal.write(linePrefix(OutputTarget::journal, Priority::notice));
  }
  terminal.write(line);
  terminal.lineEnd();
}

void abortWithMessage(Terminal& terminal, int lineEnds, std::string_view message,
                      ExitCode exitCode) {
  terminal.lineEnd(lineEnds);
  if (terminal.writesToJournal()) {
    terminal.write(linePrefix(OutputTarget::journal, Priority::error));
  }
  terminal.bell();
  terminal.write(message);
  terminal.bell();
  terminal.pause(messagePause);
  terminal.lineEnd();
  // Buffered output goes out now, as control does not come back from endProgram.
  terminal.flush();
  endProgram(exitCode);
}

}  // namespace kav
