#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "booker/boot_clock.h"
#include "booker/sign_of_life.h"
#include "logger/logger.h"
#include "platform/platform.h"

namespace kav::booker {

// Everything one run of kavnach works on. The booking is a switch-off of
// the logger's: it runs on the logger's run state, whose clock is the sign
// of life, so the period is added exactly as a switch-off at that moment
// would have added it.
struct KavnachRun {
  KavnachRun(Platform& platform, BootClock& bootClock);

  Platform& platform;
  BootClock& bootClock;
  SignOfLifeClock signClock;
  Platform bookingPlatform;
  logger::KavlorRun logger;
  std::string dataPath;  // as typed
  std::optional<SignOfLife> signOfLife;
};

// The whole run; returns the exit code.
int runKavnach(Platform& platform, BootClock& bootClock, const std::vector<std::string>& arguments);

// The name of KAVLOR.LEB formed as the data files' names are.
std::string signOfLifeName(const std::string& dataPath);

// Writes the clock's time and the boot's start over KAVLOR.LEB, synced.
void writeSignOfLife(KavnachRun& run);
// What KAVLOR.LEB in the open data directory holds; empty when it is
// missing, unreadable or not a sign of life. Only reads.
std::optional<SignOfLife> readSignOfLife(KavnachRun& run);
std::optional<SignOfLife> readSignOfLife(FileSystem& fs, FileSystem::Handle directory,
                                         const std::string& dataPath);

// The switch-off at the sign of life, when the record and the sign of life
// call for it; otherwise one line why not. Never asks.
void bookMissedSwitchOff(KavnachRun& run);

}  // namespace kav::booker
