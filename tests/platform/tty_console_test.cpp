#include "platform/tty_console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kav {
namespace {

// A terminal made of a socket pair: the console gets one end, the test
// types and reads on the other. The modes are kept here, and every change
// of them is logged as "raw" or "cooked".
class FakeTerminal final : public TerminalDevice {
 public:
  FakeTerminal() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
    modes_.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    modes_.c_iflag = ICRNL | IXON;
    modes_.c_oflag = OPOST;
  }
  ~FakeTerminal() override {
    close(ends_[0]);
    close(ends_[1]);
  }
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  int openControlling() const override { return dup(ends_[0]); }
  bool isTerminal(int) const override { return true; }
  bool getModes(int, termios& modes) const override {
    modes = modes_;
    return true;
  }
  bool setModes(int, const termios& modes) const override {
    modes_ = modes;
    changes_.push_back((modes.c_lflag & ICANON) != 0 ? "cooked" : "raw");
    return true;
  }
  bool inForeground(int) const override { return foreground_; }
  // As a shell job control would: the program stops, and `fg` continues it
  // in the foreground.
  void drainOutput(int) const override {
    ++stops_;
    foreground_ = true;
  }
  void discardInput(int) const override {}

  void type(const std::string& keys) const {
    EXPECT_EQ(::write(ends_[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Everything written so far.
  std::string shown() const {
    std::string text;
    pollfd readable{ends_[1], POLLIN, 0};
    char buffer[4096];
    while (poll(&readable, 1, 0) > 0) {
      const ssize_t n = ::read(ends_[1], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  void moveToBackground() const { foreground_ = false; }

  const std::vector<std::string>& changes() const { return changes_; }
  bool cooked() const { return (modes_.c_lflag & ICANON) != 0 && (modes_.c_lflag & ECHO) != 0; }
  int stops() const { return stops_; }

 private:
  int ends_[2] = {-1, -1};
  mutable termios modes_{};
  mutable std::vector<std::string> changes_;
  mutable bool foreground_ = true;
  mutable int stops_ = 0;
};

TtyConsole::Environment environment(const std::string& term = "xterm") {
  return {"UTF-8", term, std::nullopt};
}

using Changes = std::vector<std::string>;

TEST(TtyConsoleTest, InTheForegroundRawFromTheFirstWriteAndRestoredByTheDestructor) {
  const FakeTerminal tty;
  {
    TtyConsole console(environment(), tty);
    EXPECT_EQ(tty.changes(), Changes{}) << "nothing before the console is used";
    console.write("a");
    console.lineEnd();
    console.flush();
    EXPECT_EQ(tty.shown(), "a\r\n");
    EXPECT_EQ(tty.changes(), Changes{"raw"});
    EXPECT_FALSE(tty.cooked());
    tty.type("x");
    EXPECT_EQ(console.readKey(), Key::character('x'));
  }
  EXPECT_EQ(tty.changes(), (Changes{"raw", "cooked"}));
  EXPECT_TRUE(tty.cooked());
}

TEST(TtyConsoleTest, ContinuedAfterAStopRawAgainOnlyInTheForeground) {
  const FakeTerminal tty;
  TtyConsole console(environment(), tty);
  console.write("a");
  console.flush();
  std::raise(SIGCONT);  // the shell has set its own modes meanwhile
  console.write("b");
  console.flush();
  EXPECT_EQ(tty.changes(), (Changes{"raw", "raw"}));

  tty.moveToBackground();  // stopped, then continued by `bg`
  std::raise(SIGCONT);
  console.write("c");
  console.flush();
  EXPECT_EQ(tty.changes(), (Changes{"raw", "raw"})) << "no mode is set from the background";
  EXPECT_EQ(tty.shown(), "abc");

  tty.type("k");
  EXPECT_EQ(console.readKey(), Key::character('k'));  // waits for `fg` first
  EXPECT_EQ(tty.stops(), 1);
  EXPECT_EQ(tty.changes(), (Changes{"raw", "raw", "raw"}));
}

TEST(TtyConsoleTest, InTheBackgroundOutputLeavesTheModesAndAKeyWaitsForTheForeground) {
  const FakeTerminal tty;
  tty.moveToBackground();
  {
    TtyConsole console(environment(), tty);
    console.write("report");
    console.lineEnd();
    console.flush();
    EXPECT_EQ(tty.shown(), "report\r\n");
    EXPECT_EQ(tty.changes(), Changes{});
    EXPECT_EQ(tty.stops(), 0);

    tty.type("j");
    EXPECT_EQ(console.readKey(), Key::character('j'));
    EXPECT_EQ(tty.stops(), 1);
    EXPECT_EQ(tty.changes(), Changes{"raw"});
  }
  EXPECT_EQ(tty.changes(), (Changes{"raw", "cooked"}));

  const FakeTerminal quiet;
  quiet.moveToBackground();
  {
    TtyConsole console(environment(), quiet);
    console.write("report");
    console.flush();
  }
  EXPECT_EQ(quiet.changes(), Changes{}) << "a run without keys never touches the modes";
}

// What a terminal that TERM does not name, or names "dumb", is sent: plain
// lines instead of cursor addressing and clearing.
TEST(TtyConsoleTest, WithoutCursorAddressingPlainLines) {
  const auto screen = [](TtyConsole& console) {
    console.write("junk");
    console.clearScreen();
    console.write("Status : a");
    console.moveCursor(10, 1);  // back on the row
    console.write("l");
    console.lineEnd();
    console.moveCursor(5, 2);  // ahead on the row
    console.write("x");
    console.moveCursor(1, 20);
    console.clearToEndOfRow();
    console.moveCursor(3, 9);  // another row, at its start
    console.write("y");
    console.bell();
    console.flush();
  };
  const struct {
    const char* term;
    std::string shown;
  } cases[] = {
      {"xterm", "junk\x1b[H\x1b[2JStatus : a\x1b[1;10Hl\r\n\x1b[2;5Hx\x1b[20;1H\x1b[K\x1b[9;3Hy\a"},
      {"dumb", "junk\r\nStatus : a\r\n         l\r\n    x\r\n  y\a"},
      {"", "junk\r\nStatus : a\r\n         l\r\n    x\r\n  y\a"},
  };
  for (const auto& c : cases) {
    const FakeTerminal tty;
    TtyConsole console(environment(c.term), tty);
    screen(console);
    EXPECT_EQ(tty.shown(), c.shown) << "TERM=" << c.term;
  }
}

// The console's cursor leaves a full row at once; a terminal's stays on it
// until the next character, so whatever else follows first ends the row.
TEST(TtyConsoleTest, AFullRowIsEndedAsOnTheConsole) {
  const std::string row(screenColumns, 'x');
  const struct {
    const char* what;
    const char* term;
    void (*then)(TtyConsole&);
    std::string shown;
  } cases[] = {
      {"a line end leaves an empty row", "xterm", [](TtyConsole& c) { c.lineEnd(); },
       row + "\r\n\r\n"},
      {"text wraps in the terminal", "xterm", [](TtyConsole& c) { c.write("y"); }, row + "y"},
      {"an erase on the next row", "xterm", [](TtyConsole& c) { c.eraseBack(); },
       row + "\r\n\b \b"},
      {"the cursor waits on the next row", "xterm", [](TtyConsole& c) { c.pause({}); },
       row + "\r\n"},
      {"a row cleared is the next one", "xterm", [](TtyConsole& c) { c.clearToEndOfRow(); },
       row + "\r\n\x1b[K"},
      {"a move needs no row end", "xterm", [](TtyConsole& c) { c.moveCursor(1, 1); },
       row + "\x1b[1;1H"},
      {"plain lines have no rows", "dumb", [](TtyConsole& c) { c.lineEnd(); }, row + "\r\n"},
  };
  for (const auto& c : cases) {
    const FakeTerminal tty;
    TtyConsole console(environment(c.term), tty);
    console.write(row);
    c.then(console);
    console.flush();
    EXPECT_EQ(tty.shown(), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace kav
