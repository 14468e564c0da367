#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/model.h"

namespace kav::viewer {

// The words after the program name; empty when they are no valid command
// line. Command words in any case; options as GNU programs take them, also
// after the other words; words after the directory are ignored.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments);

}  // namespace kav::viewer
