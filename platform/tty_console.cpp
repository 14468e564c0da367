#include "platform/tty_console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/output_target.h"
#include "platform/standard_output.h"

namespace kav {

namespace {

// Set by the signal handlers; the console acts on them at its next read or write.
volatile std::sig_atomic_t breakSignalled = 0;
volatile std::sig_atomic_t continueSignalled = 0;

void onBreakSignal(int) { breakSignalled = 1; }
void onContinueSignal(int) { continueSignalled = 1; }

struct HandledSignal {
  int number;
  void (*handler)(int);
};
constexpr std::array<HandledSignal, 5> handledSignals{{
    {SIGINT, onBreakSignal},
    {SIGTERM, onBreakSignal},
    {SIGHUP, onBreakSignal},
    {SIGQUIT, onBreakSignal},
    {SIGCONT, onContinueSignal},
}};

sigset_t handledSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const HandledSignal& s : handledSignals) {
    sigaddset(&set, s.number);
  }
  return set;
}

constexpr std::size_t outputFlushSize = 8192;

tcflag_t flags(unsigned int bits) { return static_cast<tcflag_t>(bits); }

timespec fromMilliseconds(long long ms) {
  return {static_cast<std::time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

class SystemTerminal final : public TerminalDevice {
 public:
  int openControlling() const override { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }
  bool isTerminal(int fd) const override { return isatty(fd) == 1; }
  bool getModes(int fd, termios& modes) const override { return tcgetattr(fd, &modes) == 0; }
  bool setModes(int fd, const termios& modes) const override {
    return tcsetattr(fd, TCSANOW, &modes) == 0;
  }
  bool inForeground(int fd) const override { return tcgetpgrp(fd) == getpgrp(); }
  void drainOutput(int fd) const override { tcdrain(fd); }
  void discardInput(int fd) const override { tcflush(fd, TCIFLUSH); }
};

}  // namespace

const TerminalDevice& systemTerminal() {
  static const SystemTerminal device;
  return device;
}

TtyConsole::Environment TtyConsole::environment() {
  const char* journalStream = std::getenv("JOURNAL_STREAM");
  return {localeCharset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")),
          variable("TERM"),
          journalStream != nullptr ? std::optional<std::string>(journalStream) : std::nullopt};
}

std::unique_ptr<TtyConsole> TtyConsole::open() {
  return std::make_unique<TtyConsole>(environment());
}

TtyConsole::TtyConsole(const Environment& environment, const TerminalDevice& device)
    : device_(device),
      environment_(environment),
      charset_(environment.charset),
      decoder_(charset_) {
  static_assert(handledSignals.size() == handledSignalCount);
  installSignalHandlers();
}

TtyConsole::~TtyConsole() {
  flush();
  if (rawApplied_) {
    device_.setModes(inputFd_, savedTermios_);
  }
  if (ownsTty_) {
    close(inputFd_);
  }
  restoreSignalHandlers();
}

// The terminal is opened at the console's first write or key; in the
// foreground it goes into raw mode at once, so that keys typed ahead are
// not echoed.
void TtyConsole::attach() {
  if (attached_) {
    return;
  }
  attached_ = true;
  const int tty = device_.openControlling();
  if (tty >= 0) {
    inputFd_ = tty;
    outputFd_ = tty;
    ownsTty_ = true;
    separateReport_ = !device_.isTerminal(STDOUT_FILENO);
    if (device_.inForeground(tty)) {
      enterRawMode();
    }
  }
  // Without a terminal a line feed (or CR LF) ends a line like Enter.
  decoder_.setLineFeedIsEnter(!ownsTty_);
}

void TtyConsole::enterRawMode() {
  modesTaken_ = true;
  if (!device_.getModes(inputFd_, savedTermios_)) {
    decoder_.setLineFeedIsEnter(true);
    return;
  }
  termios raw = savedTermios_;
  raw.c_iflag &= ~flags(ICRNL | INLCR | IGNCR | IXON | IGNBRK | ISTRIP | PARMRK);
  raw.c_iflag |= flags(BRKINT);
  raw.c_oflag &= ~flags(OPOST);
  raw.c_lflag &= ~flags(ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
  raw.c_lflag |= flags(ISIG);  // the quit key and a hardware break stay signals
  raw.c_cflag &= ~flags(CSIZE | PARENB);
  raw.c_cflag |= flags(CS8);
  // Ctrl-C and Ctrl-Z are keys here, not signals.
  raw.c_cc[VINTR] = static_cast<cc_t>(_POSIX_VDISABLE);
  raw.c_cc[VSUSP] = static_cast<cc_t>(_POSIX_VDISABLE);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  rawTermios_ = raw;
  rawApplied_ = device_.setModes(inputFd_, raw);
  decoder_.setLineFeedIsEnter(!rawApplied_);
}

// A key needs raw mode. In the background the program waits, stopped by the
// terminal, until the shell brings it to the foreground; the modes are read
// only then, as the shell has set them for it.
void TtyConsole::takeModesForKeys() {
  attach();
  resumeIfContinued();
  if (!ownsTty_ || rawApplied_) {
    return;
  }
  if (!device_.inForeground(inputFd_)) {
    device_.drainOutput(inputFd_);
  }
  if (!modesTaken_) {
    enterRawMode();
  } else {
    rawApplied_ = device_.setModes(inputFd_, rawTermios_);
  }
}

// A stop from outside (kill -TSTP) hands the terminal to the shell, which
// may set its own modes; continued in the foreground, the console takes raw
// mode again, in the background not before it needs a key.
void TtyConsole::resumeIfContinued() {
  if (continueSignalled == 0) {
    return;
  }
  continueSignalled = 0;
  if (modesTaken_) {
    rawApplied_ = device_.inForeground(inputFd_) && device_.setModes(inputFd_, rawTermios_);
  }
}

void TtyConsole::installSignalHandlers() {
  breakSignalled = 0;
  continueSignalled = 0;
  for (std::size_t i = 0; i < handledSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = handledSignals[i].handler;
    sigemptyset(&action.sa_mask);
    // Blocked waits use ppoll, which returns on a signal regardless.
    action.sa_flags = SA_RESTART;
    sigaction(handledSignals[i].number, &action, &savedActions_[i]);
  }
  const sigset_t handledSet = handledSignalSet();
  sigprocmask(SIG_UNBLOCK, &handledSet, &savedMask_);
  // A write to a closed pipe is a failed write like any other, not the end
  // of the program; it stays so to the end of the process, whose last
  // writes come after the console is gone.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void TtyConsole::restoreSignalHandlers() {
  sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
  for (std::size_t i = 0; i < handledSignals.size(); ++i) {
    sigaction(handledSignals[i].number, &savedActions_[i], nullptr);
  }
}

bool TtyConsole::outputIsTerminal() {
  attach();
  if (toReport()) {
    return false;
  }
  if (!outputIsTerminal_) {
    outputIsTerminal_ = ownsTty_ || device_.isTerminal(outputFd_);
  }
  return *outputIsTerminal_;
}

// A terminal that TERM does not name, or names "dumb" (an editor's shell
// buffer), gets plain lines: no cursor addressing, no clearing.
bool TtyConsole::addressesCursor() {
  return outputIsTerminal() && !environment_.term.empty() && environment_.term != "dumb";
}

bool TtyConsole::writesToJournal() {
  attach();
  if (!writesToJournal_) {
    writesToJournal_ =
        (!ownsTty_ || separateReport_) &&
        isJournalStream(reportFd_,
                        environment_.journalStream ? environment_.journalStream->c_str() : nullptr);
  }
  return *writesToJournal_;
}

// Only the report's stream can be the journal; a question is on the terminal.
bool TtyConsole::toJournal() { return (!ownsTty_ || toReport()) && writesToJournal(); }

bool TtyConsole::setAsking(bool asking) {
  attach();
  if (asking == asking_ || !separateReport_) {
    asking_ = asking;
    return false;
  }
  // Left on its own stream, a question's last line is ended there.
  endFullRow();
  if (!asking && column_ != 1) {
    lineEnd();
  }
  flush();
  asking_ = asking;
  std::swap(column_, otherColumn_);
  std::swap(row_, otherRow_);
  return true;
}

bool TtyConsole::readsTerminal() {
  attach();
  return ownsTty_;
}

void TtyConsole::writeErrorLine(std::string_view cp437) {
  if (toJournal()) {
    if (column_ != 1) {
      lineEnd();
    }
    writeControl(linePrefix(OutputTarget::journal, Priority::error));
    write(cp437);
    lineEnd();
    flush();
    return;
  }
  std::string line;
  for (const char c : cp437) {
    line += charset_.glyph(static_cast<unsigned char>(c));
  }
  line += '\n';
  flush();  // what the console wrote comes first
  writeAll(STDERR_FILENO, line);
}

// The console moves the cursor to the next row as soon as a row is full,
// so that a line end after a full row leaves an empty row. A terminal of the
// xterm kind keeps it on the full row until the next character, which it
// then wraps itself; for anything else that follows, the row is ended here.
void TtyConsole::write(std::string_view cp437) {
  attach();
  const bool endsFullRows = addressesCursor();
  for (const char c : cp437) {
    output_ += charset_.glyph(static_cast<unsigned char>(c));
    rowFull_ = false;
    if (column_ < screenColumns) {
      ++column_;
      continue;
    }
    column_ = 1;
    rowFull_ = endsFullRows;
  }
  if (output_.size() >= outputFlushSize) {
    flush();
  }
}

void TtyConsole::writeControl(std::string_view bytes) { output_ += bytes; }

void TtyConsole::endFullRow() {
  if (rowFull_) {
    rowFull_ = false;
    writeControl("\r\n");
  }
}

void TtyConsole::writeBlanks(int count) {
  if (count > 0) {
    write(std::string(static_cast<std::size_t>(count), ' '));
  }
}

// The journal stores a line with a CR at its end as binary data.
void TtyConsole::lineEnd() {
  endFullRow();
  writeControl(toJournal() ? "\n" : "\r\n");
  column_ = 1;
  ++row_;
}

// Written to a file or the journal, the bell and the screen sequences
// would only be noise.
void TtyConsole::bell() {
  if (outputIsTerminal()) writeControl("\a");
}

void TtyConsole::eraseBack() {
  endFullRow();
  writeControl("\b \b");
  if (column_ > 1) --column_;
}

// Without cursor addressing a new screen begins on a line of its own.
void TtyConsole::clearScreen() {
  if (addressesCursor()) {
    writeControl("\x1b[H\x1b[2J");
  } else if (column_ != 1) {
    lineEnd();
  }
  column_ = 1;
  row_ = 1;
  rowFull_ = false;
}

// Without cursor addressing a move ahead on the same row writes blanks; any
// other move goes to the start of a fresh line and then to the column.
void TtyConsole::moveCursor(int column, int row) {
  if (column < 1 || column > screenColumns || row < 1 || row > screenRows) {
    return;
  }
  if (addressesCursor()) {
    writeControl("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  } else if (row == row_ && column >= column_) {
    writeBlanks(column - column_);
  } else {
    if (column_ != 1) {
      lineEnd();
    }
    writeBlanks(column - 1);
  }
  column_ = column;
  row_ = row;
  rowFull_ = false;
}

void TtyConsole::clearToEndOfRow() {
  endFullRow();
  if (addressesCursor()) writeControl("\x1b[K");
}

void TtyConsole::flush() {
  resumeIfContinued();
  if (output_.empty()) {
    return;
  }
  attach();
  writeAll(currentFd(), output_);
  output_.clear();
}

bool TtyConsole::breakRequested() { return breakSignalled != 0; }

void TtyConsole::pause(std::chrono::milliseconds duration) {
  endFullRow();
  flush();
  timespec remaining = fromMilliseconds(duration.count() > 0 ? duration.count() : 0);
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
  resumeIfContinued();
}

// Waits until input is readable, the timeout (-1: none) passes or a signal
// arrives. The signals are blocked while the flags are checked and unblocked
// only inside ppoll, so none can slip in between.
TtyConsole::Wait TtyConsole::waitForInput(int timeoutMs) {
  const sigset_t handledSet = handledSignalSet();
  sigset_t waitMask;
  sigprocmask(SIG_BLOCK, &handledSet, &waitMask);
  for (const HandledSignal& s : handledSignals) {
    sigdelset(&waitMask, s.number);
  }
  resumeIfContinued();
  Wait result = Wait::interrupted;
  if (breakSignalled == 0) {
    pollfd input{inputFd_, POLLIN, 0};
    const timespec timeout = fromMilliseconds(timeoutMs);
    const int n = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &timeout, &waitMask);
    if (n > 0) {
      result = (input.revents & POLLNVAL) != 0 ? Wait::failed : Wait::ready;
    } else if (n == 0) {
      result = Wait::timedOut;
    } else {
      result = errno == EINTR ? Wait::interrupted : Wait::failed;
    }
  }
  sigprocmask(SIG_UNBLOCK, &handledSet, nullptr);
  return result;
}

void TtyConsole::takeWait(Wait wait) {
  switch (wait) {
    case Wait::ready:
      readAvailable();
      break;
    case Wait::timedOut:
      decoder_.timeOut();
      break;
    case Wait::interrupted:
      break;  // the caller looks at the flags
    case Wait::failed:
      endInput();
      break;
  }
}

void TtyConsole::readAvailable() {
  std::array<char, 256> bytes{};
  const ssize_t n = ::read(inputFd_, bytes.data(), bytes.size());
  if (n > 0) {
    decoder_.take(std::string_view(bytes.data(), static_cast<std::size_t>(n)));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    endInput();  // end of file, or EIO once the terminal has hung up
  }
}

void TtyConsole::endInput() {
  inputEnded_ = true;
  decoder_.takeEndOfInput();
}

Key TtyConsole::readKey() {
  endFullRow();
  flush();
  takeModesForKeys();
  constexpr int escapeWaitMs = static_cast<int>(KeyDecoder::escapeWait.count());
  while (!decoder_.hasKey()) {
    if (breakSignalled != 0) {
      return Key::breakKey();
    }
    if (inputEnded_) {
      return Key::endOfInput();
    }
    takeWait(waitForInput(decoder_.inSequence() ? escapeWaitMs : -1));
    if (!rawApplied_ && modesTaken_) {
      takeModesForKeys();  // stopped and continued in the background meanwhile
    }
  }
  return decoder_.nextKey();
}

void TtyConsole::discardWaitingKeys() {
  if (rawApplied_) {
    device_.discardInput(inputFd_);
  }
  decoder_.clear();
}

}  // namespace kav
