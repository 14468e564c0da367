/*
 * Replays queued keys and draws output on a character grid, logging each operation in a
 * transcript. Output calls log through token(), which also marks the output unflushed until
 * flush(); readKey() and pause() check that mark through noteWait(). Nothing here blocks or
 * sleeps.
 */
#include "platform/testing/test_console.h"

namespace kav::test {

TestConsole::TestConsole(const std::string& charset) : charset_(charset) {
  for (auto& line : screen_) line.assign(columns, ' ');
}

void TestConsole::type(std::string_view characters) {
  for (char c : characters) keys_.push_back(Key::character(static_cast<std::uint8_t>(c)));
}

void TestConsole::pressExtended(std::uint8_t scanCode) { keys_.push_back(Key::extended(scanCode)); }

void TestConsole::pressBreak() { keys_.push_back(Key::breakKey()); }

// "A<goto 5,2>B" gives "AB", while "<discard>" and "<error ...>" stay. Written text that looks
// like a dropped token is dropped too.
std::string TestConsole::plainText() const {
  std::string text;
  for (std::size_t i = 0; i < transcript_.size(); ++i) {
    if (transcript_[i] == '<') {
      const auto end = transcript_.find('>', i);
      if (end != std::string::npos) {
        const std::string_view name(transcript_.data() + i + 1, end - i - 1);
        if (name.starts_with("cls") || name.starts_with("goto") || name.starts_with("eol") ||
            name.starts_with("pause")) {
          i = end;
          continue;
        }
      }
    }
    text.push_back(transcript_[i]);
  }
  return text;
}

std::string TestConsole::row(int r) const { return screen_.at(static_cast<std::size_t>(r - 1)); }

std::string TestConsole::rowTrimmed(int r) const {
  std::string line = row(r);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

void TestConsole::token(const std::string& text) {
  transcript_ += text;
  unflushed_ = true;
}

void TestConsole::newLine() {
  column_ = 1;
  // On the last row the screen scrolls up and row_ stays.
  if (row_ == rows) {
    for (std::size_t r = 0; r + 1 < screen_.size(); ++r) screen_[r] = screen_[r + 1];
    screen_.back().assign(columns, ' ');
  } else {
    ++row_;
  }
}

void TestConsole::putCharacter(char c) {
  // Wrapping waits for the next character: after 80 characters column_ is 81, and a line end then
  // moves down one row, not two.
  if (column_ > columns) newLine();
  screen_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = c;
  ++column_;
}

void TestConsole::write(std::string_view cp437) {
  if (asking_) asked_ += cp437;
  token(std::string(cp437));
  for (char c : cp437) putCharacter(c);
}

void TestConsole::lineEnd() {
  if (asking_) asked_ += "\r\n";
  token("\r\n");
  newLine();
}

void TestConsole::bell() {
  if (asking_) asked_ += "\a";
  token("\a");
}

void TestConsole::eraseBack() {
  token("\b \b");
  if (column_ > 1) {
    --column_;
    screen_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = ' ';
  }
}

void TestConsole::clearScreen() {
  token("<cls>");
  for (auto& line : screen_) line.assign(columns, ' ');
  column_ = 1;
  row_ = 1;
}

void TestConsole::moveCursor(int column, int r) {
  token("<goto " + std::to_string(column) + "," + std::to_string(r) + ">");
  // A move off the screen is logged but leaves the cursor where it was.
  if (column >= 1 && column <= columns && r >= 1 && r <= rows) {
    column_ = column;
    row_ = r;
  }
}

void TestConsole::clearToEndOfRow() {
  token("<eol>");
  auto& line = screen_[static_cast<std::size_t>(row_ - 1)];
  for (int c = column_; c <= columns; ++c) line[static_cast<std::size_t>(c - 1)] = ' ';
}

void TestConsole::flush() { unflushed_ = false; }

void TestConsole::noteWait() {
  // Stays false once cleared; a later flush does not restore it.
  if (unflushed_) flushedBeforeEveryWait_ = false;
}

Key TestConsole::readKey() {
  noteWait();
  if (keys_.empty()) return Key::endOfInput();
  const Key key = keys_.front();
  keys_.pop_front();
  // The request outlasts the key: breakRequested() stays true while later keys can still be read.
  if (key.kind == Key::Kind::breakKey) breakRequested_ = true;
  return key;
}

void TestConsole::discardWaitingKeys() {
  // Counts as unflushed output, so a flush is needed before the next wait.
  token("<discard>");
  keys_.clear();
}

void TestConsole::writeErrorLine(std::string_view cp437) {
  // Bypasses token(), so an error line leaves the unflushed mark alone.
  transcript_ += "<error " + std::string(cp437) + ">";
}

bool TestConsole::breakRequested() { return breakRequested_; }

void TestConsole::pause(std::chrono::milliseconds duration) {
  noteWait();
  transcript_ += "<pause " + std::to_string(duration.count()) + ">";
}

}  // namespace kav::test
