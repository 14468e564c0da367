/*
 * Converts text between code page 437 and the terminal's charset, in one of two modes that the
 * constructor settles for good. UTF-8 uses compiled-in glyphs and a stateless decoder; another
 * charset uses two iconv descriptors and a glyph table filled once. Incoming bytes become UTF-8,
 * then a code point, then a code page 437 byte; outgoing ones start from the glyph's UTF-8 form.
 * The descriptors keep shift state that even const methods change, so conversions reset it first
 * and threads must not share such an object.
 */
#include "platform/charset.h"

#include <array>
#include <cerrno>

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace kav {

namespace {

const iconv_t noConversion = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t iconvFailed = static_cast<std::size_t>(-1);
// A character of the terminal's charset has at most this many bytes.
constexpr std::size_t maxCharacterLength = 8;
constexpr unsigned char deleteByte = 0x7F;

bool isPlainAscii(std::string_view codeset) {
  for (const std::string_view name : {"ANSI_X3.4-1968", "ASCII", "US-ASCII"}) {
    if (equalIgnoringAsciiCase(codeset, name)) {
      return true;
    }
  }
  return false;
}

bool isUtf8Name(std::string_view name) {
  return equalIgnoringAsciiCase(name, "UTF-8") || equalIgnoringAsciiCase(name, "UTF8");
}

// A glyph must never reach the terminal as a control byte.
bool showsAsText(const std::string& bytes) {
  if (bytes.empty()) {
    return false;
  }
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass. A charset that shifts with ESC (0x1B) fails here, so that glyph
    // becomes the substitute.
    if (b < 0x20 || b == deleteByte) {
      return false;
    }
  }
  return true;
}

// One complete conversion, or nothing when a character has no counterpart.
std::optional<std::string> convert(iconv_t cd, std::string text) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::array<char, 64> out{};
  char* in = text.data();
  std::size_t inLeft = text.size();
  char* outPos = out.data();
  std::size_t outLeft = out.size();
  // The second call has no input: it appends the bytes that lead back to the initial shift state,
  // so the result stands alone. Output beyond 64 bytes fails too.
  if (iconv(cd, &in, &inLeft, &outPos, &outLeft) == iconvFailed ||
      iconv(cd, nullptr, nullptr, &outPos, &outLeft) == iconvFailed) {
    return std::nullopt;
  }
  return std::string(out.data(), outPos);
}

}  // namespace

std::string localeCharset(const char* lcAll, const char* lcCtype, const char* lang) {
  std::string_view locale;
  // The first variable that is set decides alone: LC_ALL=de_DE gives UTF-8 even when LANG names
  // another codeset.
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
  // Drops a modifier: de_DE.ISO-8859-15@euro gives ISO-8859-15. Without '@', find gives npos and
  // the whole rest stays.
  codeset = codeset.substr(0, codeset.find('@'));
  if (codeset.empty() || isPlainAscii(codeset)) {
    return utf8Name;
  }
  return std::string(codeset);
}

Charset::Charset(const std::string& name) : toUtf8_(noConversion), fromUtf8_(noConversion) {
  // An empty name would make iconv pick the C library's own locale.
  if (!name.empty() && !isUtf8Name(name)) {
    fromUtf8_ = iconv_open(name.c_str(), "UTF-8");
    toUtf8_ = iconv_open("UTF-8", name.c_str());
    // Only a pair is of use: if one direction fails, the other is closed and utf8_ stays true, so
    // the destructor closes nothing.
    if (fromUtf8_ == noConversion || toUtf8_ == noConversion) {
      if (fromUtf8_ != noConversion) iconv_close(fromUtf8_);
      if (toUtf8_ != noConversion) iconv_close(toUtf8_);
      fromUtf8_ = toUtf8_ = noConversion;
    } else {
      utf8_ = false;
    }
  }
  if (utf8_) {
    return;
  }
  glyphs_.resize(cp437::glyphs.size());
  for (std::size_t b = 0; b < glyphs_.size(); ++b) {
    const std::optional<std::string> shown = fromUtf8(std::string(cp437::utf8Glyphs[b].text()));
    glyphs_[b] = shown && showsAsText(*shown) ? *shown : std::string(1, substitute);
  }
}

Charset::~Charset() {
  if (!utf8_) {
    iconv_close(fromUtf8_);
    iconv_close(toUtf8_);
  }
}

// For the iconv mode only; in UTF-8 mode there is no open descriptor.
std::optional<std::string> Charset::fromUtf8(const std::string& text) const {
  return convert(fromUtf8_, text);
}

Charset::Character Charset::decode(std::string_view bytes) const {
  using Status = Character::Status;
  if (utf8_) {
    const cp437::Utf8Character c = cp437::decodeUtf8(bytes);
    Character result{c.status, c.length, std::nullopt};
    if (c.status == Status::complete) {
      result.cp437 = cp437::fromCodePoint(c.codePoint);
    }
    return result;
  }
  // The shortest prefix that iconv takes as one whole character.
  const std::size_t longest = bytes.size() < maxCharacterLength ? bytes.size() : maxCharacterLength;
  // Given more bytes, iconv would convert several characters at once, so the prefix grows
  // bytewise, each try from a reset state. In EUC-JP 0xA4 alone is unfinished and 0xA4 0xA2
  // converts: length 2.
  for (std::size_t length = 1; length <= longest; ++length) {
    iconv(toUtf8_, nullptr, nullptr, nullptr, nullptr);
    std::string in(bytes.substr(0, length));
    char* inPos = in.data();
    std::size_t inLeft = in.size();
    std::array<char, 16> out{};
    char* outPos = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(toUtf8_, &inPos, &inLeft, &outPos, &outLeft);
    if (result != iconvFailed && inLeft == 0) {
      const std::string_view converted(out.data(), static_cast<std::size_t>(outPos - out.data()));
      if (converted.empty()) {
        continue;  // a shift sequence without a character yet
      }
      const cp437::Utf8Character c = cp437::decodeUtf8(converted);
      Character character{Status::complete, length, std::nullopt};
      // A character that converts to several code points has no single glyph: it is complete, but
      // cp437 stays empty.
      if (c.status == Status::complete && c.length == converted.size()) {
        character.cp437 = cp437::fromCodePoint(c.codePoint);
      }
      return character;
    }
    // EINVAL means the prefix ends inside a character, so a longer one may do. Other errors give
    // up one byte, and decoding resumes at the next.
    if (result == iconvFailed && errno != EINVAL) {
      return {Status::invalid, 1, std::nullopt};
    }
  }
  // Fewer than 8 bytes may still grow into a character; 8 without one are invalid, so a caller
  // never waits endlessly.
  if (bytes.size() < maxCharacterLength) {
    return {Status::incomplete, bytes.size(), std::nullopt};
  }
  return {Status::invalid, 1, std::nullopt};
}

std::string Charset::toCp437(std::string_view text) const {
  std::string shown;
  while (!text.empty()) {
    const Character c = decode(text);
    shown += c.cp437 ? static_cast<char>(*c.cp437) : substitute;
    // No more bytes will come, so an unfinished character at the end gives one "?" for all that is
    // left.
    text.remove_prefix(c.status == Character::Status::incomplete ? text.size() : c.length);
  }
  return shown;
}

std::string Charset::fromCp437(std::string_view cp437Text) const {
  std::string local;
  for (const char c : cp437Text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == deleteByte) {
      local += c;
      continue;
    }
    const std::string_view glyph = cp437::utf8Glyphs[b].text();
    if (utf8_) {
      local += glyph;
    } else {
      // Not read from glyphs_, where a form with control bytes is already "?"; here its shift
      // sequences are kept.
      local += fromUtf8(std::string(glyph)).value_or(std::string(1, substitute));
    }
  }
  return local;
}

}  // namespace kav
