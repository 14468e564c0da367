#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <iconv.h>
#include <signal.h>
#include <termios.h>

#include "platform/console.h"

namespace kav {

// The terminal's charset as the locale variables name it: the codeset of the
// first non-empty one, or UTF-8 when there is none, the locale is C or POSIX,
// or the codeset is plain ASCII. Null pointers count as unset.
std::string localeCharset(const char* lcAll, const char* lcCtype, const char* lang);

// The console on /dev/tty in raw mode, or on standard input and output when
// the process has no controlling terminal. Bytes written are code page 437
// and are shown as their glyphs in the terminal's charset.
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

  bool keyWaiting() override;
  Key readKey() override;
  void discardWaitingKeys() override;
  bool breakRequested() override;

  void pause(std::chrono::milliseconds duration) override;

  bool writesToJournal() const override;

 private:
  enum class Escape : std::uint8_t { none, started, csi, linuxKey, ss3 };
  enum class Wait : std::uint8_t { ready, timedOut, interrupted, failed };

  static constexpr std::size_t breakSignalCount = 4;

  void setUpCharset(const std::string& charset);
  void enterRawMode();
  void installBreakHandlers();
  void restoreBreakHandlers();

  void writeControl(std::string_view bytes);
  Wait waitForInput(int timeoutMs);
  void takeWait(Wait wait);
  void readAvailable();
  void endInput();
  void takeByte(std::uint8_t byte);
  void takeControl(std::uint8_t byte);
  void takeText(std::uint8_t byte);
  void continueEscape(std::uint8_t byte);
  void finishSequence(std::uint8_t finalByte);
  void escapeTimedOut();

  int inputFd_ = 0;
  int outputFd_ = 1;
  bool ownsTty_ = false;
  bool rawMode_ = false;
  // Without a terminal a line feed (or CR LF) ends a line like Enter.
  bool lineFeedIsEnter_ = false;
  bool previousWasCr_ = false;
  bool inputEnded_ = false;
  bool outputIsTerminal_ = true;
  termios savedTermios_{};
  std::array<struct sigaction, breakSignalCount> savedActions_{};
  sigset_t savedMask_{};

  // Bytes to show for each code page 437 byte, in the terminal's charset.
  std::array<std::string, 256> glyphs_;
  iconv_t toCp437_;
  std::string output_;

  std::deque<Key> keys_;
  std::string pendingText_;  // the first bytes of a multibyte character
  Escape escape_ = Escape::none;
  std::string sequence_;  // parameter bytes of the escape sequence being read
};

}  // namespace kav
