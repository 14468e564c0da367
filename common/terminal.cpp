/*
 * Checks for a requested break before console output and key reads, and turns keys into single
 * codes or an edited line. New keys come through nextKey, which flushes first so that a prompt is
 * visible before the wait. A break, whether polled or read as a key, ends the program in breakOff.
 */
#include "common/terminal.h"

#include "common/program_end.h"

namespace kav {

namespace {

constexpr std::uint8_t keyCtrlA = 1;
constexpr std::uint8_t keyCtrlD = 4;
constexpr std::uint8_t keyCtrlF = 6;
constexpr std::uint8_t keyBackspace = 8;
constexpr std::uint8_t keyEnter = 13;
constexpr std::uint8_t keyCtrlS = 19;
constexpr std::uint8_t keyEscape = 27;

}  // namespace

void Terminal::actOnBreak() {
  if (console_.breakRequested()) {
    breakOff();
  }
}

// Writes to console_ directly, because write() and lineEnd() would check for the break again and
// could lead back here.
void Terminal::breakOff() {
  console_.discardWaitingKeys();
  console_.write("^C");
  console_.lineEnd();
  console_.flush();
  endProgram(ExitCode::breakOff);
}

void Terminal::write(std::string_view cp437) {
  actOnBreak();
  console_.write(cp437);
}

void Terminal::writeNumber(std::int64_t value) { write(std::to_string(value)); }

void Terminal::lineEnd(int count) {
  for (int i = 0; i < count; ++i) {
    actOnBreak();
    console_.lineEnd();
  }
}

void Terminal::bell() {
  actOnBreak();
  console_.bell();
}

void Terminal::clearScreen() {
  actOnBreak();
  console_.clearScreen();
}

void Terminal::moveCursor(int column, int row) {
  actOnBreak();
  console_.moveCursor(column, row);
}

void Terminal::clearToEndOfRow() {
  actOnBreak();
  console_.clearToEndOfRow();
}

void Terminal::flush() { console_.flush(); }

void Terminal::pause(std::chrono::milliseconds duration) {
  console_.flush();
  console_.pause(duration);
}

bool Terminal::keyPressed() {
  actOnBreak();
  console_.flush();
  // A scan code still owed by waitForKey counts as a key, so a polling caller fetches the second
  // half too.
  return pendingScanCode_.has_value() || console_.keyWaiting();
}

Key Terminal::nextKey() {
  actOnBreak();
  console_.flush();
  const Key key = console_.readKey();
  // End of input must end the program here: readLine skips whatever is not a character and would
  // loop forever.
  if (key.kind == Key::Kind::breakKey || key.kind == Key::Kind::endOfInput) {
    breakOff();
  }
  return key;
}

std::uint8_t Terminal::waitForKey() {
  if (pendingScanCode_) {
    actOnBreak();
    const std::uint8_t scan = *pendingScanCode_;
    pendingScanCode_.reset();
    return scan;
  }
  const Key key = nextKey();
  if (key.kind == Key::Kind::extended) {
    // An extended key with code 59 gives 0 now and 59 on the next call.
    pendingScanCode_ = key.code;
    return 0;
  }
  return key.code;
}

void Terminal::eraseTyped(std::string& line, std::size_t keep) {
  while (line.size() > keep) {
    line.pop_back();
    actOnBreak();
    console_.eraseBack();
  }
}

std::string Terminal::readLine() {
  // Otherwise a scan code nobody fetched would come out of the first waitForKey after this line.
  pendingScanCode_.reset();
  std::string line;
  for (;;) {
    const Key key = nextKey();
    if (key.kind != Key::Kind::character) {
      continue;  // keys without a character of their own
    }
    const std::uint8_t c = key.code;
    if (c >= 32) {
      if (line.size() < maxLineLength) {
        line.push_back(static_cast<char>(c));
        write(line.substr(line.size() - 1));
      }
    } else if (c == keyBackspace || c == keyCtrlS) {
      if (!line.empty()) {
        eraseTyped(line, line.size() - 1);
      }
    } else if (c == keyEscape || c == keyCtrlA) {
      eraseTyped(line, 0);
    } else if (c == keyCtrlD || c == keyCtrlF) {
      // With "START" as the previous line and "XY" typed, Ctrl+D adds "A" and Ctrl+F adds "ART":
      // the copy goes on from the current length.
      const std::size_t end = c == keyCtrlD ? line.size() + 1 : previousLine_.size();
      while (line.size() < end && line.size() < previousLine_.size()) {
        line.push_back(previousLine_[line.size()]);
        write(line.substr(line.size() - 1));
      }
    } else if (c == keyEnter) {
      lineEnd();
      break;
    }
  }
  previousLine_ = line;
  return line;
}

}  // namespace kav
