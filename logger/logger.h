#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/account.h"
#include "datafiles/data_files.h"
#include "datafiles/record.h"
#include "platform/clock.h"
#include "runtime/program_end.h"
#include "runtime/session.h"
#include "sidefiles/anchor.h"
#include "sidefiles/history.h"

namespace kav::logger {

// Everything one run of the logger works on.
struct KavlorRun {
  KavlorRun(Platform& platform, std::string_view program) : session(platform, program) {}

  Session session;
  std::string commandWord;
  std::string dataPath;  // as typed; see DataFiles for the lookup
  // Locked from before the record is read to the end of the save.
  std::optional<DataFiles> dataFiles;
  // The clock as read at the start; the clock dialog may correct it.
  ClockSnapshot snapshot;
  HoursRecord record;
  // The running period while a handler runs, then the total the last line shows.
  double workingHours = 0.0;
  // The record's stored event and the snapshot, for the report's texts;
  // the running period is counted by accounting::countRunningPeriod.
  accounting::Account account{session, record, snapshot};
  // suspendCause when the suspend unit runs the logger; only the history
  // says so.
  std::string_view cause;
  // The boot clock read with the snapshot, and again after the clock dialog.
  BootMoment bootNow;
  // The anchor of the stored switch-on, where one names it.
  std::optional<Anchor> switchOnAnchor;
};

// The history's line of the event that the next save stores, the record
// as it will be saved; `switchedOn` the record before a switch-off.
void noteInHistory(KavlorRun& logger, HistoryEvent event, const HoursRecord* switchedOn = nullptr,
                   double period = 0.0);

// Ends the lock of a run that will not save.
void releaseDataFiles(KavlorRun& logger);
// The stored record does not fit the command or the clock: message, pause, exit code.
[[noreturn]] void abortWithDataFileError(KavlorRun& logger, ExitCode exitCode);

}  // namespace kav::logger
