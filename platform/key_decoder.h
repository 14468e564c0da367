#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/console.h"

namespace kav {

// Turns the bytes a terminal sends into keys: characters of the terminal's
// charset into code page 437 characters, escape sequences and Alt with a key
// into extended keys with their PC scan codes. Knows nothing of file
// descriptors: the caller feeds bytes and tells it when the escape wait
// passed without one.
class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of an escape sequence.
  static constexpr std::chrono::milliseconds escapeWait{50};

  explicit KeyDecoder(const Charset& charset) : charset_(charset) {}

  // Without a terminal a line feed (or CR LF) ends a line like Enter.
  void setLineFeedIsEnter(bool on) { lineFeedIsEnter_ = on; }

  void take(std::string_view bytes);
  void take(std::uint8_t byte);
  // The escape wait passed without a further byte.
  void timeOut();
  // No byte will follow: an unfinished sequence ends as if timed out.
  void takeEndOfInput();
  // Forgets keys and everything begun.
  void clear();

  // True while an escape sequence has begun: the caller waits at most
  // escapeWait for the next byte and otherwise calls timeOut().
  bool inSequence() const { return escape_ != Escape::none; }
  bool hasKey() const { return !keys_.empty(); }
  // The oldest key; only when hasKey().
  Key nextKey();

 private:
  enum class Escape : std::uint8_t { none, started, csi, linuxKey, ss3 };

  void takeControl(std::uint8_t byte);
  void takeText(std::uint8_t byte);
  void continueEscape(std::uint8_t byte);
  void finishSequence(std::uint8_t finalByte);
  void altWith(std::uint8_t character);
  void altWithControl(std::uint8_t byte);

  const Charset& charset_;
  bool lineFeedIsEnter_ = false;
  bool previousWasCr_ = false;
  // The character being collected came after a lone Esc.
  bool altText_ = false;
  std::deque<Key> keys_;
  std::string pendingText_;  // the first bytes of a multibyte character
  Escape escape_ = Escape::none;
  std::string sequence_;  // parameter bytes of the escape sequence being read
};

}  // namespace kav
