/*
 * Puts a program's text on the console, reads its keys and keeps track of the cursor column. Most
 * output acts on a pending break first; flush(), finishLine() and pause() do not. Fresh keys come
 * through nextKey(), from which waitForKey() takes single keys and readLine() builds an edited
 * line. A break leaves through the exception of endProgram(), so callers are unwound, not returned
 * to.
 */
#include "runtime/terminal.h"

#include <utility>

#include "platform/charset.h"
#include "runtime/program_end.h"

namespace kav {

namespace {

// Why a run without a terminal ends where it would have to ask.
constexpr std::string_view noKeyboard = "Keine Tastatur: die Frage kann nicht beantwortet werden.";

}  // namespace

void Terminal::actOnBreak() {
  if (console_.breakRequested()) {
    endOnBreak();
  }
}

void Terminal::checkBreak() { actOnBreak(); }

// Uses console_ directly, since write() and lineEnd() would check for a break again while this one
// is being handled.
void Terminal::endOnBreak() {
  console_.discardWaitingKeys();
  console_.write("^C");
  console_.lineEnd();
  console_.flush();
  endProgram(ExitCode::breakOff);
}

void Terminal::advance(std::size_t characters) {
  // Wraps at the right edge, counting from 0 in between: on 80 columns, column 78 plus 5
  // characters gives (77 + 5) % 80 + 1 = 3.
  column_ =
      static_cast<int>((static_cast<std::size_t>(column_ - 1) + characters) % screenColumns) + 1;
}

void Terminal::write(std::string_view cp437) {
  actOnBreak();
  console_.write(cp437);
  advance(cp437.size());
}

void Terminal::writeNumber(std::int64_t value) { write(std::to_string(value)); }

void Terminal::lineEnd(int count) {
  for (int i = 0; i < count; ++i) {
    actOnBreak();
    console_.lineEnd();
    column_ = 1;
  }
}

// stopWithRuntimeError() calls this first; acting on a break here would replace its error code
// with that of the break.
void Terminal::finishLine() {
  if (column_ != 1) {
    console_.lineEnd();
    column_ = 1;
  }
  console_.flush();
}

void Terminal::bell() {
  actOnBreak();
  console_.bell();
}

void Terminal::clearScreen() {
  actOnBreak();
  console_.clearScreen();
  column_ = 1;
}

void Terminal::moveCursor(int column, int row) {
  actOnBreak();
  console_.moveCursor(column, row);
  if (column >= 1 && column <= screenColumns && row >= 1 && row <= screenRows) {
    column_ = column;
  }
}

void Terminal::clearToEndOfRow() {
  actOnBreak();
  console_.clearToEndOfRow();
}

void Terminal::flush() { console_.flush(); }

void Terminal::beginQuestion(std::string_view asked) {
  // With nested questions the first text that is not empty stays until the outermost one ends.
  if (asked_.empty()) asked_ = asked;
  // Only the outermost question switches the console. When setAsking() returns true the columns
  // change places, as each stream has its own cursor position.
  if (questions_++ == 0 && console_.setAsking(true)) {
    std::swap(column_, otherColumn_);
  }
}

void Terminal::endQuestion() {
  if (--questions_ == 0) asked_.clear();
  if (questions_ == 0 && console_.setAsking(false)) {
    std::swap(column_, otherColumn_);
  }
}

void Terminal::pause(std::chrono::milliseconds duration) {
  console_.flush();
  console_.pause(duration);
}

Key Terminal::nextKey() {
  actOnBreak();
  // A prompt still in the buffer must be visible before the read blocks.
  console_.flush();
  const Key key = console_.readKey();
  // The cause of the run's end, for the journal's errors: the question
  // and why it went unanswered.
  if (key.kind == Key::Kind::endOfInput && !console_.readsTerminal()) {
    if (!asked_.empty()) console_.writeErrorLine(asked_);
    console_.writeErrorLine(noKeyboard);
  }
  // End of input ends the run like the break key, as no further key can come.
  if (key.kind == Key::Kind::breakKey || key.kind == Key::Kind::endOfInput) {
    endOnBreak();
  }
  return key;
}

std::uint8_t Terminal::waitForKey() {
  // The second half of an extended key is delivered without nextKey(), so the break check is made
  // here.
  if (pendingScanCode_) {
    actOnBreak();
    const std::uint8_t scan = *pendingScanCode_;
    pendingScanCode_.reset();
    return scan;
  }
  const Key key = nextKey();
  if (key.kind == Key::Kind::extended) {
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
    if (column_ > 1) --column_;
  }
}

std::string Terminal::readLine() {
  // A scan code left by waitForKey() belongs to a key before this line and must not turn up after
  // it.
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
    } else if (c == keys::backspace || c == keys::ctrlS) {
      if (!line.empty()) {
        eraseTyped(line, line.size() - 1);
      }
    } else if (c == keys::escape || c == keys::ctrlA) {
      eraseTyped(line, 0);
    } else if (c == keys::ctrlD || c == keys::ctrlF) {
      // Copies from the previous line at the same position: after "KA" with "KAVLOR" before it,
      // Ctrl-D adds "V" and Ctrl-F "VLOR". No length check is needed, as the previous line kept to
      // the limit itself.
      const std::size_t end = c == keys::ctrlD ? line.size() + 1 : previousLine_.size();
      while (line.size() < end && line.size() < previousLine_.size()) {
        line.push_back(previousLine_[line.size()]);
        write(line.substr(line.size() - 1));
      }
    } else if (c == keys::enter) {
      lineEnd();
      break;
    }
  }
  previousLine_ = line;
  return line;
}

std::string Terminal::fromLocale(std::string_view text) const {
  return console_.charset().toCp437(text);
}

std::string Terminal::toLocale(std::string_view cp437) const {
  return console_.charset().fromCp437(cp437);
}

}  // namespace kav
