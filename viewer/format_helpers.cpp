#include "viewer/format_helpers.h"

#include <cstdio>
#include <string_view>

namespace kav::viewer {

std::string decimalText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  const std::string_view written(text);
  // No "-0.0000": a value that rounds to zero has no sign.
  return written == "-0.0000" ? std::string("0.0000") : std::string(written);
}

std::string isoText(const Stamp& stamp) {
  return isoTimeText(HistoryTime{stamp.wall, stamp.utcOffset});
}

}  // namespace kav::viewer
