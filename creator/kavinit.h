#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "datafiles/data_files.h"
#include "datafiles/record.h"
#include "platform/clock.h"
#include "runtime/session.h"
#include "sidefiles/anchor.h"

namespace kav::creator {

// Longest directory prefix kept; the rest of a longer parameter is dropped.
inline constexpr std::size_t maxDataPathLength = 255;

// Everything kavinit holds for its run.
struct KavinitRun {
  KavinitRun(Platform& platform, std::string_view program) : session(platform, program) {}
  Session session;
  std::string dataPath;
  ClockSnapshot snapshot;
  BootMoment boot;  // read with the snapshot
  HoursRecord record;
};

// The whole program; returns its exit code.
int runKavinit(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace kav::creator
