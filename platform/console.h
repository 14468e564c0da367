#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace kav {

// One event from the keyboard. Extended keys (cursor, function keys)
// carry the PC scan code; break and end of input end the program.
struct Key {
  enum class Kind : std::uint8_t { character, extended, breakKey, endOfInput };
  Kind kind = Kind::character;
  std::uint8_t code = 0;  // the code page 437 character, or the scan code

  static constexpr Key character(std::uint8_t c) { return {Kind::character, c}; }
  static constexpr Key extended(std::uint8_t scan) { return {Kind::extended, scan}; }
  static constexpr Key breakKey() { return {Kind::breakKey, 0}; }
  static constexpr Key endOfInput() { return {Kind::endOfInput, 0}; }
  friend constexpr bool operator==(const Key&, const Key&) = default;
};

// The text screen and keyboard. Text is code page 437; every byte of it is
// shown as its glyph, so data can never become a control sequence. Line
// ends, the bell and cursor movement are operations of their own.
class Console {
 public:
  virtual ~Console() = default;

  virtual void write(std::string_view cp437) = 0;
  virtual void lineEnd() = 0;
  virtual void bell() = 0;
  // Cursor one column back, a blank, cursor back again.
  virtual void eraseBack() = 0;
  virtual void clearScreen() = 0;
  // Column and row count from 1; a position off the 80x25 screen is ignored.
  virtual void moveCursor(int column, int row) = 0;
  virtual void clearToEndOfRow() = 0;
  // Makes everything written so far visible.
  virtual void flush() = 0;

  virtual bool keyWaiting() = 0;
  // Blocks until a key, a break or the end of input.
  virtual Key readKey() = 0;
  virtual void discardWaitingKeys() = 0;
  // True once the user has asked to break off the program.
  virtual bool breakRequested() = 0;

  // Not interrupted by a break; keys typed meanwhile stay unread.
  virtual void pause(std::chrono::milliseconds duration) = 0;

  // True when the text goes to the system journal (a service's output).
  virtual bool writesToJournal() const { return false; }
};

}  // namespace kav
