#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Case in ASCII only, as DOS names and the programs' answers know it: bytes
// outside a-z and A-Z (umlauts in code page 437 or UTF-8) stay as they are.
namespace kav {

constexpr std::uint8_t toUpperAscii(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

inline std::string toUpperAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    c = static_cast<char>(toUpperAscii(static_cast<std::uint8_t>(c)));
  }
  return folded;
}

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toUpperAscii(static_cast<std::uint8_t>(a[i])) !=
        toUpperAscii(static_cast<std::uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace kav
