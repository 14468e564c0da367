#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <signal.h>
#include <termios.h>

#include "platform/charset.h"
#include "platform/console.h"
#include "platform/key_decoder.h"

namespace kav {

// The calls on the terminal device whose effect outlives the program or
// depends on the shell's job control; tests stand in for them.
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // The controlling terminal, opened for reading and writing; -1 without one.
  virtual int openControlling() const = 0;
  virtual bool isTerminal(int fd) const = 0;
  virtual bool getModes(int fd, termios& modes) const = 0;
  virtual bool setModes(int fd, const termios& modes) const = 0;
  // True while this process's group is the terminal's foreground group.
  virtual bool inForeground(int fd) const = 0;
  // Waits until the output is sent. In the background the terminal first
  // stops the program (SIGTTOU), as any shell job that wants it, until the
  // shell brings it to the foreground.
  virtual void drainOutput(int fd) const = 0;
  virtual void discardInput(int fd) const = 0;
};

// The system's calls.
const TerminalDevice& systemTerminal();

// The console on /dev/tty in raw mode, or on standard input and output when
// the process has no controlling terminal. Where standard output is a file
// or a pipe, the text goes there as plain lines, and only the questions
// (setAsking) go to the terminal. Bytes written are code page 437
// and are shown as their glyphs in the terminal's charset. This class keeps
// the file descriptors, the terminal modes and the signals; the charset and
// the key decoder do the rest.
//
// Nothing is opened before the first write or key: a run without output
// costs no system call beyond the signal handlers. The modes are changed
// only while the program is in the terminal's foreground; in the background
// the output is written as it is, and a key waits until the shell brings
// the program to the foreground.
class TtyConsole final : public Console {
 public:
  // What the console takes from the environment.
  struct Environment {
    std::string charset;                       // the locale's, as iconv names it
    std::string term;                          // TERM, empty when unset
    std::optional<std::string> journalStream;  // JOURNAL_STREAM
  };
  // This process's.
  static Environment environment();
  static std::unique_ptr<TtyConsole> open();

  // A charset that iconv does not know is replaced by UTF-8.
  explicit TtyConsole(const Environment& environment,
                      const TerminalDevice& device = systemTerminal());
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

  bool setAsking(bool asking) override;
  bool writesToJournal() override;
  bool readsTerminal() override;
  void writeErrorLine(std::string_view cp437) override;
  const Charset& charset() const override { return charset_; }

 private:
  enum class Wait : std::uint8_t { ready, timedOut, interrupted, failed };

  // SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGCONT to come back to raw mode.
  static constexpr std::size_t handledSignalCount = 5;

  void attach();
  void takeModesForKeys();
  void enterRawMode();
  void installSignalHandlers();
  void restoreSignalHandlers();
  void resumeIfContinued();
  bool toReport() const { return separateReport_ && !asking_; }
  int currentFd() const { return toReport() ? reportFd_ : outputFd_; }
  bool outputIsTerminal();
  bool addressesCursor();
  bool toJournal();

  void writeControl(std::string_view bytes);
  void endFullRow();
  void writeBlanks(int count);
  Wait waitForInput(int timeoutMs);
  void takeWait(Wait wait);
  void readAvailable();
  void endInput();

  const TerminalDevice& device_;
  const Environment environment_;
  bool attached_ = false;
  int inputFd_ = 0;
  int outputFd_ = 1;
  // Standard output, when it is not the terminal but a file or a pipe.
  int reportFd_ = 1;
  bool separateReport_ = false;
  bool asking_ = false;
  bool ownsTty_ = false;
  // The modes were read and raw mode is known; rawApplied_ while it is on.
  bool modesTaken_ = false;
  bool rawApplied_ = false;
  bool inputEnded_ = false;
  std::optional<bool> outputIsTerminal_;
  std::optional<bool> writesToJournal_;
  termios savedTermios_{};
  termios rawTermios_{};
  std::array<struct sigaction, handledSignalCount> savedActions_{};
  sigset_t savedMask_{};

  // Where the cursor stands; a terminal's full row is ended here.
  int column_ = 1;
  int row_ = 1;
  // The same for the stream not written to now, when there are two.
  int otherColumn_ = 1;
  int otherRow_ = 1;
  // The last character filled a terminal's row, which is still to be ended.
  bool rowFull_ = false;

  Charset charset_;
  KeyDecoder decoder_;
  std::string output_;
};

}  // namespace kav
