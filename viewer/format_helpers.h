#pragma once

#include <string>

#include "viewer/history_line.h"

namespace kav::viewer {

// A number as the machine-readable forms write it: 4 decimals, a point.
std::string decimalText(double value);
// "2026-12-25T18:20:05+01:00", as the history writes a time.
std::string isoText(const Stamp& stamp);

}  // namespace kav::viewer
