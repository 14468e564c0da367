// Drives TtyConsole through Terminal so that the tests can watch the real
// terminal: each mode says "ready" before its first read.
//
//   console_probe keys N    reads N keys, writes each as "k=<code>"
//   console_probe lines N   reads N lines, writes each as "line=<hex bytes>"
//   console_probe text      writes umlauts and control-range data bytes
//   console_probe screen    uses the screen operations
//   console_probe pause     pauses 3000 ms, writes "after", reads one key
//   console_probe discard   reads a key typed in a pause, discards the rest
//                           and the keys typed in a second pause, reads one
//   console_probe throw     runs a main sequence that writes "ready", begins
//                           a line and runs out of memory
//
// The exit code is that of the program end (255 on a break).

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <new>

#include "platform/posix_file_system.h"
#include "platform/standard_output.h"
#include "platform/system_boot_clock.h"
#include "platform/system_clock.h"
#include "platform/tty_console.h"
#include "runtime/program_end.h"
#include "runtime/session.h"
#include "runtime/terminal.h"

namespace {

using kav::Terminal;
using namespace std::chrono_literals;

std::string hexBytes(std::string_view bytes) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!text.empty()) {
      text += ' ';
    }
    text += digits[b >> 4];
    text += digits[b & 0x0F];
  }
  return text;
}

void say(Terminal& terminal, std::string_view text) {
  terminal.write(text);
  terminal.lineEnd();
  terminal.flush();
}

void readKeys(Terminal& terminal, int count) {
  say(terminal, "ready");
  for (int i = 0; i < count; ++i) {
    const std::uint8_t key = terminal.waitForKey();
    terminal.write("k=");
    terminal.writeNumber(key);
    terminal.lineEnd();
  }
}

void readLines(Terminal& terminal, int count) {
  say(terminal, "ready");
  for (int i = 0; i < count; ++i) {
    const std::string line = terminal.readLine();
    say(terminal, "line=" + hexBytes(line));
  }
}

void writeText(Terminal& terminal) {
  terminal.write("\x81 \x84 \x8e");
  terminal.lineEnd();
  static constexpr char data[] = "[\x1b\x01\x7f\x00\x07\x0d\x0a\x08\x9b\xdb]";
  terminal.write(std::string_view(data, sizeof data - 1));
  terminal.lineEnd();
}

void useScreen(Terminal& terminal, kav::Console& console) {
  terminal.write("junk");
  terminal.clearScreen();
  terminal.write("home");
  terminal.moveCursor(10, 5);
  terminal.write("X");
  // Off the screen: the cursor stays behind the X.
  terminal.moveCursor(81, 5);
  terminal.moveCursor(3, 26);
  terminal.moveCursor(0, 1);
  terminal.write("Y");
  terminal.moveCursor(1, 7);
  terminal.write("abcdef");
  terminal.moveCursor(3, 7);
  terminal.clearToEndOfRow();
  terminal.moveCursor(kav::screenColumns, kav::screenRows);
  terminal.write("Z");
  terminal.moveCursor(1, 9);
  terminal.write("123");
  terminal.bell();
  console.eraseBack();
  terminal.moveCursor(1, 10);
  terminal.write("123");
  console.eraseBack();
  terminal.write("!");
  terminal.moveCursor(1, 12);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const int count = argc > 2 ? std::atoi(argv[2]) : 1;
  const std::unique_ptr<kav::TtyConsole> console = kav::TtyConsole::open();
  if (mode == "throw") {
    kav::SystemClock clock;
    kav::SystemBootClock bootClock;
    kav::PosixFileSystem files;
    kav::StandardOutputFile standardOutput;
    kav::StandardErrorFile standardError;
    kav::Platform platform{*console, clock, bootClock, files, standardOutput, standardError};
    kav::Session session(platform, "kavtest");
    return kav::runProgram(session, [&] {
      say(session.terminal, "ready");
      session.terminal.write("begun");
      throw std::bad_alloc();
    });
  }
  Terminal terminal(*console);
  try {
    if (mode == "keys") {
      readKeys(terminal, count);
    } else if (mode == "lines") {
      readLines(terminal, count);
    } else if (mode == "text") {
      writeText(terminal);
    } else if (mode == "screen") {
      useScreen(terminal, *console);
    } else if (mode == "pause") {
      say(terminal, "ready");
      terminal.pause(3000ms);
      say(terminal, "after");
      readKeys(terminal, 1);
    } else if (mode == "discard") {
      // The rest of the keys typed in the first pause is in the console's
      // buffers, those of the second stay with the terminal; both must go.
      say(terminal, "ready");
      terminal.pause(1000ms);
      readKeys(terminal, 1);
      say(terminal, "more");
      terminal.pause(1000ms);
      console->discardWaitingKeys();
      readKeys(terminal, 1);
    } else {
      say(terminal, "unknown mode");
      return 1;
    }
    say(terminal, "done");
  } catch (const kav::ProgramEnd& end) {
    return end.exitCode;
  }
  return 0;
}
