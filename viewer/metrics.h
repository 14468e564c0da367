#pragma once

#include <string>
#include <string_view>

#include "viewer/model.h"

namespace kav::viewer {

inline constexpr std::string_view metricsFileName = "kavlor.prom";

// The Prometheus text exposition format (version 0.0.4).
std::string metricsText(const KavzeigRun& run);

// `text` as kavlor.prom in the directory `target` (formed as the data
// files' names are), replaced in one step: a temporary file in the same
// directory, synced, given mode 0644 and renamed over it. Nothing at all
// when the directory cannot be opened.
void writeMetricsFile(KavzeigRun& run, const std::string& target, std::string_view text);

}  // namespace kav::viewer
