#include "platform/key_decoder.h"

#include <array>
#include <optional>

namespace kav {

namespace {

constexpr std::uint8_t deleteByte = 0x7F;
constexpr std::uint8_t lineFeed = 10;
// Parameter bytes kept of one sequence; longer ones are still swallowed whole.
constexpr std::size_t maxSequenceLength = 16;

std::optional<std::uint8_t> cursorKey(std::uint8_t finalByte) {
  switch (finalByte) {
    case 'A':
      return scan::up;
    case 'B':
      return scan::down;
    case 'C':
      return scan::right;
    case 'D':
      return scan::left;
    case 'H':
      return scan::home;
    case 'F':
      return scan::end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(scan::f1 + (finalByte - 'P'));
    default:
      return std::nullopt;
  }
}

// The key of ESC [ n ~.
std::optional<std::uint8_t> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::home;
    case 2:
      return scan::insert;
    case 3:
      return scan::del;
    case 4:
    case 8:
      return scan::end;
    case 5:
      return scan::pageUp;
    case 6:
      return scan::pageDown;
    case 23:
      return scan::f11;
    case 24:
      return scan::f12;
    default:
      break;
  }
  if (n >= 11 && n <= 15) {
    return static_cast<std::uint8_t>(scan::f1 + (n - 11));
  }
  if (n >= 17 && n <= 21) {
    return static_cast<std::uint8_t>(scan::f6 + (n - 17));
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

// The character of a keypad key in application mode (ESC O and a letter).
std::optional<std::uint8_t> keypadCharacter(std::uint8_t finalByte) {
  if (finalByte >= 'p' && finalByte <= 'y') {
    return static_cast<std::uint8_t>('0' + (finalByte - 'p'));
  }
  switch (finalByte) {
    case 'M':
      return keys::enter;
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    default:
      return std::nullopt;
  }
}

// Scan codes of the US layout by row; Shift gives the same key.
struct AltRow {
  std::string_view plain;
  std::string_view shifted;
  std::uint8_t firstScan;
};
constexpr std::array<AltRow, 5> altRows{{
    {"123456789", "!@#$%^&*(", 0x78},
    {"0-=", ")_+", 0x81},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
}};

// The PC scan code of Alt with the key that carries `character` on the US
// layout (Shift makes no difference); 0 when there is none.
std::uint8_t altScanCode(std::uint8_t character) {
  for (const AltRow& row : altRows) {
    for (const std::string_view keys : {row.plain, row.shifted}) {
      const std::size_t at = keys.find(static_cast<char>(character));
      if (at != std::string_view::npos) {
        return static_cast<std::uint8_t>(row.firstScan + at);
      }
    }
  }
  return 0;
}

}  // namespace

void KeyDecoder::take(std::string_view bytes) {
  for (const char c : bytes) {
    take(static_cast<std::uint8_t>(c));
  }
}

void KeyDecoder::take(std::uint8_t byte) {
  const bool afterCr = previousWasCr_;
  previousWasCr_ = false;
  if (escape_ != Escape::none) {
    continueEscape(byte);
  } else if (byte == keys::escape) {
    pendingText_.clear();
    altText_ = false;
    escape_ = Escape::started;
    sequence_.clear();
  } else if (byte < 0x20 || byte == deleteByte) {
    pendingText_.clear();
    altText_ = false;
    if (!(lineFeedIsEnter_ && afterCr && byte == lineFeed)) {
      takeControl(byte);
    }
  } else {
    takeText(byte);
  }
}

Key KeyDecoder::nextKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::clear() {
  keys_.clear();
  pendingText_.clear();
  altText_ = false;
  previousWasCr_ = false;
  escape_ = Escape::none;
  sequence_.clear();
}

void KeyDecoder::takeControl(std::uint8_t byte) {
  if (byte == 0) {
    // Ctrl-@ has no character of its own on the PC keyboard either; as a
    // character 0 it would pose as the start of an extended key.
    keys_.push_back(Key::extended(scan::ctrlAt));
  } else if (byte == deleteByte || byte == keys::backspace) {
    keys_.push_back(Key::character(keys::backspace));
  } else if (byte == keys::enter || (lineFeedIsEnter_ && byte == lineFeed)) {
    previousWasCr_ = byte == keys::enter;
    keys_.push_back(Key::character(keys::enter));
  } else {
    keys_.push_back(Key::character(byte));
  }
}

// Collects the bytes of one character of the terminal's charset and passes
// on its code page 437 byte; a character without one is dropped.
void KeyDecoder::takeText(std::uint8_t byte) {
  using Status = Charset::Character::Status;
  pendingText_ += static_cast<char>(byte);
  while (!pendingText_.empty()) {
    const Charset::Character c = charset_.decode(pendingText_);
    if (c.status == Status::incomplete) {
      return;  // the rest of the character is still to come
    }
    // A typed glyph of the control range must not act as a control key;
    // an invalid byte is skipped (in UTF-8 its continuation bytes follow it).
    if (c.status == Status::complete && c.cp437 && *c.cp437 >= 0x20 && *c.cp437 != deleteByte) {
      if (altText_) {
        altWith(*c.cp437);
      } else {
        keys_.push_back(Key::character(*c.cp437));
      }
    }
    altText_ = false;
    pendingText_.erase(0, c.length);
  }
}

// Esc and a character within the escape wait is Alt with that key, as the
// PC gives it: the extended key of its scan code. Alt with a blank is a
// blank there; a character without a key of the US layout is dropped.
void KeyDecoder::altWith(std::uint8_t character) {
  if (character == ' ') {
    keys_.push_back(Key::character(character));
  } else if (const std::uint8_t code = altScanCode(character); code != 0) {
    keys_.push_back(Key::extended(code));
  }
}

// Esc and a control byte within the escape wait is Alt with the key that
// sends it: Backspace, Tab and Enter have scan codes of their own, and Ctrl
// with a letter or sign gives Alt with that key, as the PC does for Ctrl and
// Alt held together. Line input ignores them all, as it ignores Alt-x.
void KeyDecoder::altWithControl(std::uint8_t byte) {
  constexpr std::uint8_t controlToCharacter = 0x40;  // 1 is Ctrl-A
  if (byte == deleteByte || byte == keys::backspace) {
    keys_.push_back(Key::extended(scan::altBackspace));
  } else if (byte == keys::tab) {
    keys_.push_back(Key::extended(scan::altTab));
  } else if (byte == keys::enter || (lineFeedIsEnter_ && byte == lineFeed)) {
    previousWasCr_ = byte == keys::enter;
    keys_.push_back(Key::extended(scan::altEnter));
  } else {
    keys_.push_back(
        Key::extended(altScanCode(static_cast<std::uint8_t>(byte + controlToCharacter))));
  }
}

void KeyDecoder::continueEscape(std::uint8_t byte) {
  const bool parameterByte = byte >= 0x20 && byte <= 0x3F;
  const bool finalByte = byte >= 0x40 && byte <= 0x7E;
  switch (escape_) {
    case Escape::started:
      if (byte == '[') {
        escape_ = Escape::csi;
      } else if (byte == 'O') {
        escape_ = Escape::ss3;
      } else if (byte == keys::escape) {
        keys_.push_back(Key::character(keys::escape));  // Esc pressed twice
      } else if (byte < 0x20 || byte == deleteByte) {
        escape_ = Escape::none;
        altWithControl(byte);
      } else {
        escape_ = Escape::none;
        altText_ = true;
        takeText(byte);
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
        take(byte);
      }
      return;
    case Escape::linuxKey:
      escape_ = Escape::none;
      if (byte >= 'A' && byte <= 'E') {
        keys_.push_back(Key::extended(static_cast<std::uint8_t>(scan::f1 + (byte - 'A'))));
      } else if (!finalByte) {
        take(byte);
      }
      return;
    case Escape::none:
      return;
  }
}

void KeyDecoder::finishSequence(std::uint8_t finalByte) {
  const Escape kind = escape_;
  escape_ = Escape::none;
  const std::optional<int> first = firstParameter(sequence_);
  sequence_.clear();
  if (!first) {
    return;
  }
  if (kind == Escape::ss3) {
    if (const std::optional<std::uint8_t> c = keypadCharacter(finalByte)) {
      keys_.push_back(Key::character(*c));
      return;
    }
  }
  std::optional<std::uint8_t> code;
  if (kind == Escape::csi && finalByte == '~') {
    code = tildeKey(*first);
  } else {
    code = cursorKey(finalByte);
  }
  if (code) {
    keys_.push_back(Key::extended(*code));
  }
}

void KeyDecoder::timeOut() {
  if (escape_ == Escape::started) {
    keys_.push_back(Key::character(keys::escape));
  } else if ((escape_ == Escape::csi || escape_ == Escape::ss3) && sequence_.empty()) {
    // Alt-[ and Alt-O begin sequences; only the wait tells them apart.
    altWith(escape_ == Escape::csi ? '[' : 'O');
  }
  escape_ = Escape::none;  // an unfinished sequence is dropped
  sequence_.clear();
}

void KeyDecoder::takeEndOfInput() {
  if (escape_ != Escape::none) {
    timeOut();
  }
  pendingText_.clear();
  altText_ = false;
}

}  // namespace kav
