#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "booker/booker_texts.h"
#include "datafiles/data_files.h"
#include "datafiles/record.h"
#include "platform/platform.h"
#include "runtime/session.h"
#include "sidefiles/sign_of_life.h"

namespace kav::booker {

// Everything one run of kavnach works on. The booking counts the period up
// to the sign of life as a switch-off at that moment would have counted it.
struct KavnachRun {
  explicit KavnachRun(Platform& platform) : session(platform, text::programInfo.name) {}

  Session session;
  std::string dataPath;  // as typed
  // Locked from before the record is read to the end of the save.
  std::optional<DataFiles> dataFiles;
  HoursRecord record;
  std::optional<SignOfLife> signOfLife;
  // The anchor of the stored switch-on, where one names it.
  std::optional<Anchor> switchOnAnchor;
};

// The whole run; returns the exit code.
int runKavnach(Platform& platform, const std::vector<std::string>& arguments);

// Writes the clock's time and the boot's start over KAVLOR.LEB, synced.
void writeSignOfLife(KavnachRun& run);
// The switch-off at the sign of life, when the record and the sign of life
// call for it; otherwise one line why not. Never asks.
void bookMissedSwitchOff(KavnachRun& run);

}  // namespace kav::booker
