#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <iconv.h>

#include "platform/cp437.h"

namespace kav {

// The terminal's charset as the locale variables name it: the codeset of the
// first non-empty one, or UTF-8 when there is none, the locale is C or POSIX,
// or the codeset is plain ASCII. Null pointers count as unset.
std::string localeCharset(const char* lcAll, const char* lcCtype, const char* lang);

// Text between code page 437 inside and the locale's charset outside: glyphs
// for the screen, typed characters, file names. UTF-8 is compiled in; only
// other charsets go through iconv.
class Charset {
 public:
  // A name iconv does not know stands for UTF-8.
  explicit Charset(const std::string& name);
  ~Charset();
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

  bool isUtf8() const { return utf8_; }

  // The bytes that show `cp437` as its glyph; never a control byte ("?" when
  // the charset lacks the glyph).
  std::string_view glyph(std::uint8_t cp437) const {
    return utf8_ ? cp437::utf8Glyphs[cp437].text() : std::string_view(glyphs_[cp437]);
  }

  // The first character of `bytes` (which are not empty) and the code page
  // 437 byte of its glyph, if there is one.
  struct Character {
    using Status = cp437::Utf8Character::Status;
    Status status = Status::invalid;
    std::size_t length = 1;
    std::optional<std::uint8_t> cp437;
  };
  Character decode(std::string_view bytes) const;

  // Locale text (a command-line word) as code page 437; a character without
  // a glyph there, or a byte that is no character, becomes "?".
  std::string toCp437(std::string_view text) const;
  // Code page 437 text (a typed path) in the locale's charset; bytes of the
  // control range stay as they are.
  std::string fromCp437(std::string_view cp437) const;

  static constexpr char substitute = '?';

 private:
  std::optional<std::string> fromUtf8(const std::string& text) const;

  bool utf8_ = true;
  iconv_t toUtf8_;
  iconv_t fromUtf8_;
  // One per byte, for a charset other than UTF-8 only: built for every run,
  // 256 strings would cost the start of a program more than its work.
  std::vector<std::string> glyphs_;
};

}  // namespace kav
