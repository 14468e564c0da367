#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace kav::fuzz {

// Stops the run, so that libFuzzer keeps the input, when a property fails.
inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `body` with the checksum a side file's line carries (the anchor, the
// sign of life): FNV-1a of what is before it, written independently of
// the programs' own.
inline std::string sealedSideLine(std::string_view body) {
  std::uint32_t hash = 2166136261U;
  for (const char c : body) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619U;
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "%08x\n", static_cast<unsigned>(hash));
  return std::string(body) + checksum;
}

}  // namespace kav::fuzz
