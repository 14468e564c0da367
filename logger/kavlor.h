#pragma once

#include <string>
#include <vector>

#include "logger/logger.h"
#include "platform/platform.h"

namespace kav::logger {

// The whole run; returns the exit code.
int runKavlor(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace kav::logger
