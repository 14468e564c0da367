/*
 * Takes one UTF-8 character off the front of a byte string and finds the code page 437 byte for a
 * code point, keeping no state between calls.
 */
#include "platform/cp437.h"

namespace kav::cp437 {

namespace {

constexpr std::uint8_t firstUpperByte = 0x80;
constexpr std::uint8_t firstControlGlyph = 0x01;
constexpr std::uint8_t deleteByte = 0x7F;

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::optional<std::uint8_t> fromCodePoint(char32_t codePoint) {
  if (codePoint < firstUpperByte) {
    return static_cast<std::uint8_t>(codePoint);
  }
  for (std::size_t b = firstUpperByte; b < glyphs.size(); ++b) {
    if (glyphs[b] == codePoint) return static_cast<std::uint8_t>(b);
  }
  // These glyphs give a byte of the control range, so a caller that acts on control bytes must
  // filter the result, as KeyDecoder::takeText does.
  for (std::size_t b = firstControlGlyph; b < 0x20; ++b) {
    if (glyphs[b] == codePoint) return static_cast<std::uint8_t>(b);
  }
  if (glyphs[deleteByte] == codePoint) return deleteByte;
  return std::nullopt;
}

// `bytes` must not be empty, as its first byte is read unchecked.
Utf8Character decodeUtf8(std::string_view bytes) {
  using Status = Utf8Character::Status;
  const auto lead = static_cast<unsigned char>(bytes.front());
  if (lead < 0x80) {
    return {Status::complete, 1, lead};
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;  // anything below is an overlong form
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only values beyond
  // 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    lowest = 0x10000;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) {
      return {Status::incomplete, i, 0};
    }
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (!isContinuation(next)) {
      return {};
    }
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
  }
  // E0 80 80 gives 0, below 0x800, and ED A0 80 gives the surrogate 0xD800; both are refused.
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {};
  }
  return {Status::complete, length, value};
}

}  // namespace kav::cp437
