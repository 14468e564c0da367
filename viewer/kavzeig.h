#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "viewer/model.h"

namespace kav::viewer {

// The whole run; returns the exit code.
int runKavzeig(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace kav::viewer
