#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "logger/logger.h"
#include "platform/platform.h"

namespace kav::logger {

// The whole run; returns the exit code. `cause` is what KAVLOR_CAUSE says
// (see logger.h); it reaches only the history.
int runKavlor(Platform& platform, const std::vector<std::string>& arguments,
              std::string_view cause = {});

}  // namespace kav::logger
