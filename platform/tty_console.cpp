#include "platform/tty_console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/output_target.h"

namespace kav {

namespace {

// Set by the signal handler; the console reports it as a break.
volatile std::sig_atomic_t breakSignalled = 0;

void onBreakSignal(int) { breakSignalled = 1; }

constexpr std::array<int, 4> breakSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t breakSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : breakSignals) {
    sigaddset(&set, s);
  }
  return set;
}

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int escapeWaitMs = 50;
// Parameter bytes kept of one sequence; longer ones are still swallowed whole.
constexpr std::size_t maxSequenceLength = 16;
// A character of the terminal's charset has at most this many bytes.
constexpr std::size_t maxCharacterLength = 8;
constexpr std::size_t outputFlushSize = 8192;

constexpr std::uint8_t escapeByte = 0x1B;
constexpr std::uint8_t deleteByte = 0x7F;
constexpr std::uint8_t backspaceKey = 8;
constexpr std::uint8_t enterKey = 13;
constexpr std::uint8_t lineFeed = 10;

// PC scan codes.
constexpr std::uint8_t scanCtrlAt = 0x03;
constexpr std::uint8_t scanF1 = 0x3B;
constexpr std::uint8_t scanF6 = 0x40;
constexpr std::uint8_t scanF11 = 0x85;
constexpr std::uint8_t scanF12 = 0x86;
constexpr std::uint8_t scanHome = 0x47;
constexpr std::uint8_t scanUp = 0x48;
constexpr std::uint8_t scanPageUp = 0x49;
constexpr std::uint8_t scanLeft = 0x4B;
constexpr std::uint8_t scanRight = 0x4D;
constexpr std::uint8_t scanEnd = 0x4F;
constexpr std::uint8_t scanDown = 0x50;
constexpr std::uint8_t scanPageDown = 0x51;
constexpr std::uint8_t scanInsert = 0x52;
constexpr std::uint8_t scanDelete = 0x53;

// The screen glyphs of the control range 0x00-0x1F; 0x00 shows as a blank.
constexpr std::array<char32_t, 32> controlGlyphs{
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t deleteGlyph = U'\u2302';

const iconv_t noConversion = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t iconvFailed = static_cast<std::size_t>(-1);

std::string utf8(char32_t c) {
  const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
  std::string s;
  if (c < 0x80) {
    s += byte(c);
  } else if (c < 0x800) {
    s += byte(0xC0 | (c >> 6));
    s += byte(0x80 | (c & 0x3F));
  } else {
    s += byte(0xE0 | (c >> 12));
    s += byte(0x80 | ((c >> 6) & 0x3F));
    s += byte(0x80 | (c & 0x3F));
  }
  return s;
}

// One complete conversion of text, or nothing when a character has no
// counterpart in the target charset.
std::optional<std::string> convert(iconv_t cd, std::string text) {
  if (cd == noConversion) {
    return std::nullopt;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::array<char, 64> out{};
  char* in = text.data();
  std::size_t inLeft = text.size();
  char* outPos = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &outPos, &outLeft) == iconvFailed ||
      iconv(cd, nullptr, nullptr, &outPos, &outLeft) == iconvFailed) {
    return std::nullopt;
  }
  return std::string(out.data(), outPos);
}

// A glyph must never reach the terminal as a control byte.
bool showsAsText(const std::string& bytes) {
  if (bytes.empty()) {
    return false;
  }
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == deleteByte) {
      return false;
    }
  }
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (upper(a[i]) != upper(b[i])) {
      return false;
    }
  }
  return true;
}

bool isPlainAscii(std::string_view codeset) {
  for (const std::string_view name : {"ANSI_X3.4-1968", "ASCII", "US-ASCII"}) {
    if (equalsIgnoringCase(codeset, name)) {
      return true;
    }
  }
  return false;
}

tcflag_t flags(unsigned int bits) { return static_cast<tcflag_t>(bits); }

std::optional<std::uint8_t> cursorKey(std::uint8_t finalByte) {
  switch (finalByte) {
    case 'A': return scanUp;
    case 'B': return scanDown;
    case 'C': return scanRight;
    case 'D': return scanLeft;
    case 'H': return scanHome;
    case 'F': return scanEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return static_cast<std::uint8_t>(scanF1 + (finalByte - 'P'));
    default: return std::nullopt;
  }
}

// The key of ESC [ n ~.
std::optional<std::uint8_t> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return scanHome;
    case 2: return scanInsert;
    case 3: return scanDelete;
    case 4:
    case 8: return scanEnd;
    case 5: return scanPageUp;
    case 6: return scanPageDown;
    case 23: return scanF11;
    case 24: return scanF12;
    default: break;
  }
  if (n >= 11 && n <= 15) {
    return static_cast<std::uint8_t>(scanF1 + (n - 11));
  }
  if (n >= 17 && n <= 21) {
    return static_cast<std::uint8_t>(scanF6 + (n - 17));
  }
  return std::nullopt;
}

// The first parameter of a sequence made of digits and ';' only (missing: 1).
std::optional<int> firstParameter(std::string_view parameters) {
  int value = 0;
  bool digits = false;
  bool inFirst = true;
  for (const char c : parameters) {
    if (c == ';') {
      inFirst = false;
    } else if (c >= '0' && c <= '9') {
      if (inFirst && value < 1000) {
        value = value * 10 + (c - '0');
        digits = true;
      }
    } else {
      return std::nullopt;  // private markers, intermediates: not a key
    }
  }
  return digits ? value : 1;
}

}  // namespace

std::string localeCharset(const char* lcAll, const char* lcCtype, const char* lang) {
  std::string_view locale;
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && *value != '\0') {
      locale = value;
      break;
    }
  }
  const std::string utf8Name = "UTF-8";
  if (locale == "C" || locale == "POSIX") {
    return utf8Name;
  }
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) {
    return utf8Name;
  }
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  if (codeset.empty() || isPlainAscii(codeset)) {
    return utf8Name;
  }
  return std::string(codeset);
}

std::unique_ptr<TtyConsole> TtyConsole::open() {
  return std::make_unique<TtyConsole>(
      localeCharset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
}

TtyConsole::TtyConsole(const std::string& charset) : toCp437_(noConversion) {
  setUpCharset(charset);
  installBreakHandlers();
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    inputFd_ = tty;
    outputFd_ = tty;
    ownsTty_ = true;
    enterRawMode();
  }
  lineFeedIsEnter_ = !rawMode_;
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
  restoreBreakHandlers();
  if (toCp437_ != noConversion) {
    iconv_close(toCp437_);
  }
}

void TtyConsole::setUpCharset(const std::string& charset) {
  std::string target = charset;
  // An empty name would make iconv pick the C library's own locale.
  iconv_t fromCp437 = charset.empty() ? noConversion : iconv_open(charset.c_str(), "CP437");
  if (fromCp437 == noConversion) {
    target = "UTF-8";
    fromCp437 = iconv_open(target.c_str(), "CP437");
  }
  const iconv_t fromUtf8 = iconv_open(target.c_str(), "UTF-8");
  for (std::size_t b = 0; b < glyphs_.size(); ++b) {
    std::optional<std::string> glyph;
    if (b < controlGlyphs.size()) {
      glyph = convert(fromUtf8, utf8(controlGlyphs[b]));
    } else if (b == deleteByte) {
      glyph = convert(fromUtf8, utf8(deleteGlyph));
    } else {
      glyph = convert(fromCp437, std::string(1, static_cast<char>(b)));
    }
    glyphs_[b] = glyph && showsAsText(*glyph) ? *glyph : "?";
  }
  if (fromUtf8 != noConversion) {
    iconv_close(fromUtf8);
  }
  if (fromCp437 != noConversion) {
    iconv_close(fromCp437);
  }
  toCp437_ = iconv_open("CP437", target.c_str());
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
  rawMode_ = tcsetattr(inputFd_, TCSANOW, &raw) == 0;
}

void TtyConsole::installBreakHandlers() {
  breakSignalled = 0;
  struct sigaction action {};
  action.sa_handler = onBreakSignal;
  sigemptyset(&action.sa_mask);
  // Blocked waits use ppoll, which returns on a signal regardless.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < breakSignals.size(); ++i) {
    sigaction(breakSignals[i], &action, &savedActions_[i]);
  }
  const sigset_t breakSet = breakSignalSet();
  sigprocmask(SIG_UNBLOCK, &breakSet, &savedMask_);
}

void TtyConsole::restoreBreakHandlers() {
  sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
  for (std::size_t i = 0; i < breakSignals.size(); ++i) {
    sigaction(breakSignals[i], &savedActions_[i], nullptr);
  }
}

void TtyConsole::write(std::string_view cp437) {
  for (const char c : cp437) {
    output_ += glyphs_[static_cast<unsigned char>(c)];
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
  if (!outputIsTerminal_ || column < 1 || column > 80 || row < 1 || row > 25) {
    return;
  }
  writeControl("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

void TtyConsole::clearToEndOfRow() {
  if (outputIsTerminal_) writeControl("\x1b[K");
}

void TtyConsole::flush() {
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
      break;  // the terminal is gone; nothing more can be shown
    }
  }
  output_.clear();
}

bool TtyConsole::breakRequested() { return breakSignalled != 0; }

void TtyConsole::pause(std::chrono::milliseconds duration) {
  flush();
  const auto ms = duration.count() > 0 ? duration.count() : 0;
  timespec remaining{static_cast<std::time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

// Waits until input is readable, the timeout (-1: none) passes or a break
// signal arrives. The signals are blocked while the flag is checked and
// unblocked only inside ppoll, so none can slip in between.
TtyConsole::Wait TtyConsole::waitForInput(int timeoutMs) {
  const sigset_t breakSet = breakSignalSet();
  sigset_t waitMask;
  sigprocmask(SIG_BLOCK, &breakSet, &waitMask);
  for (const int s : breakSignals) {
    sigdelset(&waitMask, s);
  }
  Wait result = Wait::interrupted;
  if (breakSignalled == 0) {
    pollfd input{inputFd_, POLLIN, 0};
    const timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1'000'000L};
    const int n = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &timeout, &waitMask);
    if (n > 0) {
      result = (input.revents & POLLNVAL) != 0 ? Wait::failed : Wait::ready;
    } else if (n == 0) {
      result = Wait::timedOut;
    } else {
      result = errno == EINTR ? Wait::interrupted : Wait::failed;
    }
  }
  sigprocmask(SIG_UNBLOCK, &breakSet, nullptr);
  return result;
}

void TtyConsole::takeWait(Wait wait) {
  switch (wait) {
    case Wait::ready: readAvailable(); break;
    case Wait::timedOut: escapeTimedOut(); break;
    case Wait::interrupted: break;  // the caller looks at the break flag
    case Wait::failed: endInput(); break;
  }
}

void TtyConsole::readAvailable() {
  std::array<unsigned char, 256> bytes{};
  const ssize_t n = ::read(inputFd_, bytes.data(), bytes.size());
  if (n > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      takeByte(bytes[static_cast<std::size_t>(i)]);
    }
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    endInput();  // end of file, or EIO once the terminal has hung up
  }
}

void TtyConsole::endInput() {
  inputEnded_ = true;
  if (escape_ != Escape::none) {
    escapeTimedOut();
  }
}

bool TtyConsole::keyWaiting() {
  flush();
  if (keys_.empty() && !inputEnded_) {
    pollfd input{inputFd_, POLLIN, 0};
    if (poll(&input, 1, 0) > 0) {
      readAvailable();
    }
  }
  // A sequence begun turns into a key, or into nothing, within the escape wait.
  while (keys_.empty() && !inputEnded_ && escape_ != Escape::none) {
    const Wait wait = waitForInput(escapeWaitMs);
    if (wait == Wait::interrupted) {
      break;
    }
    takeWait(wait);
  }
  // At the end of input the next read returns at once.
  return !keys_.empty() || inputEnded_;
}

Key TtyConsole::readKey() {
  flush();
  while (keys_.empty()) {
    if (breakSignalled != 0) {
      return Key::breakKey();
    }
    if (inputEnded_) {
      return Key::endOfInput();
    }
    takeWait(waitForInput(escape_ == Escape::none ? -1 : escapeWaitMs));
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void TtyConsole::discardWaitingKeys() {
  if (rawMode_) {
    tcflush(inputFd_, TCIFLUSH);
  }
  keys_.clear();
  pendingText_.clear();
  escape_ = Escape::none;
  sequence_.clear();
}

void TtyConsole::takeByte(std::uint8_t byte) {
  const bool afterCr = previousWasCr_;
  previousWasCr_ = false;
  if (escape_ != Escape::none) {
    continueEscape(byte);
  } else if (byte == escapeByte) {
    pendingText_.clear();
    escape_ = Escape::started;
    sequence_.clear();
  } else if (byte < 0x20 || byte == deleteByte) {
    pendingText_.clear();
    if (!(lineFeedIsEnter_ && afterCr && byte == lineFeed)) {
      takeControl(byte);
    }
  } else {
    takeText(byte);
  }
}

void TtyConsole::takeControl(std::uint8_t byte) {
  if (byte == 0) {
    // Ctrl-@ has no character of its own on the PC keyboard either; as a
    // character 0 it would pose as the start of an extended key.
    keys_.push_back(Key::extended(scanCtrlAt));
  } else if (byte == deleteByte || byte == backspaceKey) {
    keys_.push_back(Key::character(backspaceKey));
  } else if (byte == enterKey || (lineFeedIsEnter_ && byte == lineFeed)) {
    previousWasCr_ = byte == enterKey;
    keys_.push_back(Key::character(enterKey));
  } else {
    keys_.push_back(Key::character(byte));
  }
}

// Collects the bytes of one character of the terminal's charset and passes
// on its code page 437 byte; a character without one is dropped.
void TtyConsole::takeText(std::uint8_t byte) {
  pendingText_ += static_cast<char>(byte);
  if (toCp437_ == noConversion) {
    if (byte < 0x80) {
      keys_.push_back(Key::character(byte));
    }
    pendingText_.clear();
    return;
  }
  while (!pendingText_.empty()) {
    iconv(toCp437_, nullptr, nullptr, nullptr, nullptr);
    char* in = pendingText_.data();
    std::size_t inLeft = pendingText_.size();
    std::array<char, maxCharacterLength> out{};
    char* outPos = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(toCp437_, &in, &inLeft, &outPos, &outLeft);
    const int error = errno;
    for (const char* c = out.data(); c != outPos; ++c) {
      const auto cp437 = static_cast<std::uint8_t>(*c);
      // A typed glyph of the control range must not act as a control key.
      if (cp437 >= 0x20 && cp437 != deleteByte) {
        keys_.push_back(Key::character(cp437));
      }
    }
    pendingText_.erase(0, pendingText_.size() - inLeft);
    if (result != iconvFailed) {
      continue;
    }
    if (error == EINVAL && pendingText_.size() < maxCharacterLength) {
      return;  // the rest of the character is still to come
    }
    // No code page 437 counterpart, or not a character at all: skip a byte
    // (in UTF-8 the following continuation bytes go the same way).
    pendingText_.erase(0, 1);
  }
}

void TtyConsole::continueEscape(std::uint8_t byte) {
  const bool parameterByte = byte >= 0x20 && byte <= 0x3F;
  const bool finalByte = byte >= 0x40 && byte <= 0x7E;
  switch (escape_) {
    case Escape::started:
      if (byte == '[') {
        escape_ = Escape::csi;
      } else if (byte == 'O') {
        escape_ = Escape::ss3;
      } else if (byte == escapeByte) {
        keys_.push_back(Key::character(escapeByte));  // Esc pressed twice
      } else if (byte < 0x20 || byte >= deleteByte) {
        keys_.push_back(Key::character(escapeByte));
        escape_ = Escape::none;
        takeByte(byte);
      } else {
        escape_ = Escape::none;  // Esc with a character (Alt): no key of ours
      }
      return;
    case Escape::csi:
    case Escape::ss3:
      if (escape_ == Escape::csi && byte == '[' && sequence_.empty()) {
        escape_ = Escape::linuxKey;
      } else if (parameterByte) {
        if (sequence_.size() < maxSequenceLength) {
          sequence_ += static_cast<char>(byte);
        } else {
          sequence_[0] = '?';  // too long to be a key; swallowed at its end
        }
      } else if (finalByte) {
        finishSequence(byte);
      } else {
        escape_ = Escape::none;  // broken off: drop what came so far
        sequence_.clear();
        takeByte(byte);
      }
      return;
    case Escape::linuxKey:
      escape_ = Escape::none;
      if (byte >= 'A' && byte <= 'E') {
        keys_.push_back(Key::extended(static_cast<std::uint8_t>(scanF1 + (byte - 'A'))));
      } else if (!finalByte) {
        takeByte(byte);
      }
      return;
    case Escape::none: return;
  }
}

void TtyConsole::finishSequence(std::uint8_t finalByte) {
  const Escape kind = escape_;
  escape_ = Escape::none;
  const std::optional<int> first = firstParameter(sequence_);
  sequence_.clear();
  if (!first) {
    return;
  }
  std::optional<std::uint8_t> scan;
  if (kind == Escape::csi && finalByte == '~') {
    scan = tildeKey(*first);
  } else {
    scan = cursorKey(finalByte);
  }
  if (scan) {
    keys_.push_back(Key::extended(*scan));
  }
}

void TtyConsole::escapeTimedOut() {
  if (escape_ == Escape::started) {
    keys_.push_back(Key::character(escapeByte));
  }
  escape_ = Escape::none;  // an unfinished sequence is dropped
  sequence_.clear();
}

}  // namespace kav
