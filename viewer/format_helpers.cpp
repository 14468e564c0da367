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
  const WallClockTime& w = stamp.wall;
  const int offset = stamp.utcOffset < 0 ? -stamp.utcOffset : stamp.utcOffset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", w.year, w.month,
                w.day, w.hour, w.minute, w.second, stamp.utcOffset < 0 ? '-' : '+', offset / 3600,
                offset / 60 % 60);
  return text;
}

}  // namespace kav::viewer
