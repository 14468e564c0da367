#pragma once

#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/console.h"

namespace kav::test {

// A scripted keyboard and an 80x25 screen. Every operation is appended to
// the transcript: text bytes as they are, a line end as "\r\n", the bell as
// "\a", and the other operations as tokens such as "<pause 3000>".
class TestConsole final : public Console {
 public:
  static constexpr int columns = screenColumns;
  static constexpr int rows = screenRows;

  // charset: the locale's charset the console stands for.
  explicit TestConsole(const std::string& charset = "UTF-8");

  // Script: keys are read in the order given; then the input ends.
  void type(std::string_view characters);
  void pressExtended(std::uint8_t scanCode);
  void pressBreak();
  // The break is noticed at the next operation of any kind.
  void requestBreak() { breakRequested_ = true; }
  // The keys come from standard input, as without a terminal.
  void loseTerminal() { readsTerminal_ = false; }
  // The text goes to the journal, as a service's does.
  void becomeJournal() { writesToJournal_ = true; }

  const std::string& transcript() const { return transcript_; }
  // The transcript with the tokens for cursor and screen operations left out.
  std::string plainText() const;
  std::string row(int row) const;  // 80 characters
  std::string rowTrimmed(int row) const;
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  std::size_t keysLeft() const { return keys_.size(); }
  // False if anything written was still unflushed at a read or a pause.
  bool flushedBeforeEveryWait() const { return flushedBeforeEveryWait_; }
  bool hasWrittenSinceFlush() const { return unflushed_; }

  void write(std::string_view cp437) override;
  void lineEnd() override;
  void bell() override;
  void eraseBack() override;
  void clearScreen() override;
  void moveCursor(int column, int row) override;
  void clearToEndOfRow() override;
  void flush() override;
  Key readKey() override;
  void discardWaitingKeys() override;
  bool breakRequested() override;
  void pause(std::chrono::milliseconds duration) override;
  bool readsTerminal() override { return readsTerminal_; }
  // One stream: nothing moves, but the text asked is kept apart.
  bool setAsking(bool asking) override {
    asking_ = asking;
    return false;
  }
  // The text, line ends and bells written while a question was asked.
  const std::string& askedText() const { return asked_; }
  bool writesToJournal() override { return writesToJournal_; }
  // Appended to the transcript as "<error TEXT>".
  void writeErrorLine(std::string_view cp437) override;
  const Charset& charset() const override { return charset_; }

 private:
  void token(const std::string& text);
  void putCharacter(char c);
  void newLine();
  void noteWait();

  Charset charset_;
  std::deque<Key> keys_;
  std::string transcript_;
  std::array<std::string, rows> screen_;
  int column_ = 1;
  int row_ = 1;
  bool breakRequested_ = false;
  bool readsTerminal_ = true;
  bool asking_ = false;
  std::string asked_;
  bool writesToJournal_ = false;
  bool unflushed_ = false;
  bool flushedBeforeEveryWait_ = true;
};

}  // namespace kav::test
