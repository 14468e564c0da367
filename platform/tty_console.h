#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include <signal.h>
#include <termios.h>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/key_decoder.h"

namespace kav {

// The console on /dev/tty in raw mode, or on standard input and output when
// the process has no controlling terminal. Bytes written are code page 437
// and are shown as their glyphs in the terminal's charset. This class keeps
// the file descriptors, the terminal modes and the signals; the charset and
// the key decoder do the rest.
class TtyConsole final : public Console {
 public:
  // Takes the charset from the locale variables of the environment.
  static std::unique_ptr<TtyConsole> open();

  // charset: the terminal's charset as iconv names it; one that iconv does
  // not know is replaced by UTF-8.
  explicit TtyConsole(const std::string& charset);
  ~TtyConsole() override;

  TtyConsole(const TtyConsole&) = delete;
  TtyConsole& operator=(const TtyConsole&) = delete;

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

  bool writesToJournal() const override;
  const Charset& charset() const override { return charset_; }

 private:
  enum class Wait : std::uint8_t { ready, timedOut, interrupted, failed };

  // SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGCONT to come back to raw mode.
  static constexpr std::size_t handledSignalCount = 5;

  void enterRawMode();
  void installSignalHandlers();
  void restoreSignalHandlers();
  void resumeIfContinued();

  void writeControl(std::string_view bytes);
  Wait waitForInput(int timeoutMs);
  void takeWait(Wait wait);
  void readAvailable();
  void endInput();

  int inputFd_ = 0;
  int outputFd_ = 1;
  bool ownsTty_ = false;
  bool rawMode_ = false;
  bool inputEnded_ = false;
  bool outputIsTerminal_ = true;
  termios savedTermios_{};
  termios rawTermios_{};
  std::array<struct sigaction, handledSignalCount> savedActions_{};
  sigset_t savedMask_{};

  Charset charset_;
  KeyDecoder decoder_;
  std::string output_;
};

}  // namespace kav
