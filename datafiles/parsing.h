#pragma once

#include <cstdint>
#include <string_view>

namespace kav {

// errorPosition is 0 when the whole text was used, else the 1-based
// position of the first unusable character (length + 1 when the text
// ended too early). On failure the value is 0.
struct IntegerParse {
  std::int32_t value = 0;
  int errorPosition = 0;
};
struct RealParse {
  double value = 0.0;
  int errorPosition = 0;
};

IntegerParse parseInteger(std::string_view text);
RealParse parseReal(std::string_view text);

}  // namespace kav
