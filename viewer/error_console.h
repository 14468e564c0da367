#pragma once

#include <string>

#include "platform/console.h"

namespace kav::viewer {

// The console as kavzeig's messages see it: each line goes to standard
// error (or the journal) as the console's error line, without bell or
// pause, so that standard output holds only the report and a pipe into a
// JSON or CSV reader gets a whole one or none. kavzeig asks nothing, so
// no key is ever read.
class ErrorLineConsole final : public Console {
 public:
  explicit ErrorLineConsole(Console& console) : console_(console) {}

  void write(std::string_view cp437) override { line_ += cp437; }
  void lineEnd() override;
  void bell() override {}
  void eraseBack() override {}
  void clearScreen() override {}
  void moveCursor(int column, int row) override;
  void clearToEndOfRow() override {}
  void flush() override;
  Key readKey() override { return Key::endOfInput(); }
  void discardWaitingKeys() override {}
  bool breakRequested() override { return console_.breakRequested(); }
  void pause(std::chrono::milliseconds duration) override;
  void writeErrorLine(std::string_view cp437) override { console_.writeErrorLine(cp437); }
  const Charset& charset() const override { return console_.charset(); }

 private:
  Console& console_;
  std::string line_;
};

}  // namespace kav::viewer
