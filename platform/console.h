#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace kav {

class Charset;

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

// Characters of the keys that line input and the questions act on.
namespace keys {
inline constexpr std::uint8_t ctrlA = 1;
inline constexpr std::uint8_t ctrlD = 4;
inline constexpr std::uint8_t ctrlF = 6;
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t ctrlS = 19;
inline constexpr std::uint8_t escape = 27;
}  // namespace keys

// PC scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t ctrlAt = 0x03;
inline constexpr std::uint8_t f1 = 0x3B;
inline constexpr std::uint8_t f6 = 0x40;
inline constexpr std::uint8_t f11 = 0x85;
inline constexpr std::uint8_t f12 = 0x86;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t pageUp = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t pageDown = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
// Alt with a letter gives the scan code of the letter's key.
inline constexpr std::uint8_t altD = 0x20;
inline constexpr std::uint8_t altJ = 0x24;
// Alt with the keys that send control bytes.
inline constexpr std::uint8_t altBackspace = 0x0E;
inline constexpr std::uint8_t altEnter = 0x1C;
inline constexpr std::uint8_t altTab = 0xA5;
}  // namespace scan

// The text screen.
inline constexpr int screenColumns = 80;
inline constexpr int screenRows = 25;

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
  // Column and row count from 1; a position off the screen is ignored.
  virtual void moveCursor(int column, int row) = 0;
  virtual void clearToEndOfRow() = 0;
  // Makes everything written so far visible.
  virtual void flush() = 0;

  // Blocks until a key, a break or the end of input.
  virtual Key readKey() = 0;
  virtual void discardWaitingKeys() = 0;
  // True once the user has asked to break off the program.
  virtual bool breakRequested() = 0;

  // Not interrupted by a break; keys typed meanwhile stay unread.
  virtual void pause(std::chrono::milliseconds duration) = 0;

  // While `asking` is true the text is a question and its typed answer: it
  // goes to the terminal that the keys come from, also where the rest goes
  // to a redirected standard output. True when that moves the text to
  // another stream, which has a cursor of its own.
  virtual bool setAsking(bool asking) {
    static_cast<void>(asking);
    return false;
  }

  // True when the text goes to the system journal (a service's output).
  virtual bool writesToJournal() { return false; }
  // False when the keys come from standard input instead: at its end
  // nobody is there to answer.
  virtual bool readsTerminal() { return true; }
  // One line on why the program ends, at the journal's error priority when
  // the text goes to the journal, on standard error otherwise.
  virtual void writeErrorLine(std::string_view cp437) = 0;
  // The locale's charset, in which the terminal shows text and the file
  // system names files.
  virtual const Charset& charset() const = 0;
};

}  // namespace kav
