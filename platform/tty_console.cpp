#include "platform/tty_console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/output_target.h"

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

}  // namespace

std::unique_ptr<TtyConsole> TtyConsole::open() {
  return std::make_unique<TtyConsole>(
      localeCharset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
}

TtyConsole::TtyConsole(const std::string& charset)
    : charset_(charset), decoder_(charset_) {
  static_assert(handledSignals.size() == handledSignalCount);
  installSignalHandlers();
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    inputFd_ = tty;
    outputFd_ = tty;
    ownsTty_ = true;
    enterRawMode();
  }
  // Without a terminal a line feed (or CR LF) ends a line like Enter.
  decoder_.setLineFeedIsEnter(!rawMode_);
  outputIsTerminal_ = isatty(outputFd_) == 1;
}

bool TtyConsole::writesToJournal() const {
  return outputTargetOf(outputFd_, std::getenv("JOURNAL_STREAM")) == OutputTarget::journal;
}

TtyConsole::~TtyConsole() {
  flush();
  if (rawMode_) {
    tcsetattr(inputFd_, TCSANOW, &savedTermios_);
  }
  if (ownsTty_) {
    close(inputFd_);
  }
  restoreSignalHandlers();
}

void TtyConsole::enterRawMode() {
  if (tcgetattr(inputFd_, &savedTermios_) != 0) {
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
  rawMode_ = tcsetattr(inputFd_, TCSANOW, &raw) == 0;
}

// A stop from outside (kill -TSTP) hands the terminal to the shell, which
// may set its own modes; when continued, the console takes raw mode again.
void TtyConsole::resumeIfContinued() {
  if (continueSignalled == 0) {
    return;
  }
  continueSignalled = 0;
  if (rawMode_) {
    tcsetattr(inputFd_, TCSANOW, &rawTermios_);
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

void TtyConsole::write(std::string_view cp437) {
  for (const char c : cp437) {
    output_ += charset_.glyph(static_cast<unsigned char>(c));
  }
  if (output_.size() >= outputFlushSize) {
    flush();
  }
}

void TtyConsole::writeControl(std::string_view bytes) { output_ += bytes; }

void TtyConsole::lineEnd() { writeControl("\r\n"); }

// Written to a file or the journal, the bell and the screen sequences
// would only be noise.
void TtyConsole::bell() {
  if (outputIsTerminal_) writeControl("\a");
}

void TtyConsole::eraseBack() { writeControl("\b \b"); }

void TtyConsole::clearScreen() {
  if (outputIsTerminal_) writeControl("\x1b[H\x1b[2J");
}

void TtyConsole::moveCursor(int column, int row) {
  if (!outputIsTerminal_ || column < 1 || column > screenColumns || row < 1 || row > screenRows) {
    return;
  }
  writeControl("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TtyConsole::clearToEndOfRow() {
  if (outputIsTerminal_) writeControl("\x1b[K");
}

void TtyConsole::flush() {
  resumeIfContinued();
  std::size_t done = 0;
  while (done < output_.size()) {
    const ssize_t n = ::write(outputFd_, output_.data() + done, output_.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd writable{outputFd_, POLLOUT, 0};
      poll(&writable, 1, -1);
    } else {
      break;  // the terminal or the pipe is gone; nothing more can be shown
    }
  }
  output_.clear();
}

bool TtyConsole::breakRequested() { return breakSignalled != 0; }

void TtyConsole::pause(std::chrono::milliseconds duration) {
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
    case Wait::ready: readAvailable(); break;
    case Wait::timedOut: decoder_.timeOut(); break;
    case Wait::interrupted: break;  // the caller looks at the flags
    case Wait::failed: endInput(); break;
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
  decoder_.endOfInput();
}

Key TtyConsole::readKey() {
  flush();
  constexpr int escapeWaitMs = static_cast<int>(KeyDecoder::escapeWait.count());
  while (!decoder_.hasKey()) {
    if (breakSignalled != 0) {
      return Key::breakKey();
    }
    if (inputEnded_) {
      return Key::endOfInput();
    }
    takeWait(waitForInput(decoder_.inSequence() ? escapeWaitMs : -1));
  }
  return decoder_.nextKey();
}

void TtyConsole::discardWaitingKeys() {
  if (rawMode_) {
    tcflush(inputFd_, TCIFLUSH);
  }
  decoder_.clear();
}

}  // namespace kav
