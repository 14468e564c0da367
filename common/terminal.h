#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kav {

// The programs' side of the console: every read and write first acts on a
// pending break, and the keyboard state (a pending scan code, the previous
// line) lives here.
class Terminal {
 public:
  explicit Terminal(Console& console) : console_(console) {}

  void write(std::string_view cp437);
  void writeNumber(std::int64_t value);
  void lineEnd(int count = 1);
  void bell();
  void clearScreen();
  void moveCursor(int column, int row);
  void clearToEndOfRow();
  void flush();
  void pause(std::chrono::milliseconds duration);
  bool writesToJournal() const { return console_.writesToJournal(); }

  bool keyPressed();
  // One key without echo; an extended key gives 0, then its scan code.
  std::uint8_t waitForKey();
  // One edited line with echo, at most 126 characters, without its end.
  std::string readLine();

 private:
  void actOnBreak();
  [[noreturn]] void breakOff();
  Key nextKey();
  void eraseTyped(std::string& line, std::size_t keep);

  Console& console_;
  std::optional<std::uint8_t> pendingScanCode_;
  std::string previousLine_;
};

inline constexpr std::size_t maxLineLength = 126;

}  // namespace kav
