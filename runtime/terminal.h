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
  // Ends the program here if a break is pending, as every read and write does.
  void checkBreak();
  // Ends the line the cursor is on unless it stands at the start of one,
  // and shows everything; a break waits, as a program that stops has
  // something else to say.
  void finishLine();
  bool writesToJournal() const { return console_.writesToJournal(); }
  // Between these, the text is a question and its answer (see Question);
  // `asked` is what the question asks, said again at error priority where
  // no one can answer it.
  void beginQuestion(std::string_view asked = {});
  void endQuestion();
  // False where no one can answer a question (the keys come from standard input).
  bool readsTerminal() const { return console_.readsTerminal(); }

  // One key without echo; an extended key gives 0, then its scan code.
  std::uint8_t waitForKey();
  // One edited line with echo, at most 126 characters, without its end.
  std::string readLine();

  // Text of the locale's charset (a command-line word, a file name) as
  // code page 437, to be shown; a character it lacks becomes "?".
  std::string fromLocale(std::string_view text) const;
  // Typed code page 437 text in the locale's charset, to name a file.
  std::string toLocale(std::string_view cp437) const;

 private:
  void actOnBreak();
  [[noreturn]] void endOnBreak();
  Key nextKey();
  void eraseTyped(std::string& line, std::size_t keep);
  void advance(std::size_t characters);

  Console& console_;
  std::optional<std::uint8_t> pendingScanCode_;
  std::string previousLine_;
  int column_ = 1;       // where the cursor is, as far as this side has moved it
  int otherColumn_ = 1;  // the same on the stream the console does not write to now
  int questions_ = 0;
  std::string asked_;
};

// For as long as it lives, what the program writes is a question and the
// answer typed to it: it stays on the terminal when standard output is
// redirected, while the report goes there. Every key is read inside one.
class Question {
 public:
  explicit Question(Terminal& terminal, std::string_view asked = {}) : terminal_(terminal) {
    terminal_.beginQuestion(asked);
  }
  ~Question() { terminal_.endQuestion(); }
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;

 private:
  Terminal& terminal_;
};

inline constexpr std::size_t maxLineLength = 126;

}  // namespace kav
