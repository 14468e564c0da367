#include "viewer/kavzeig.h"

#include "accounting/account.h"
#include "accounting/elapsed_hours.h"
#include "common/command_line.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "common/program_end.h"
#include "common/program_info.h"
#include "common/sign_of_life.h"
#include "common/texts.h"
#include "platform/calendar.h"
#include "viewer/format_helpers.h"
#include "viewer/metrics.h"
#include "viewer/options.h"
#include "viewer/reports.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {

namespace {

using Handle = FileSystem::Handle;

// The record's stamp as an instant: of a time that occurs twice, the
// earliest, as the logger counts a period from it.
Stamp recordStamp(KavzeigRun& run) {
  const HoursRecord& r = run.record;
  if (r.month < 1 || r.month > 12) {
    accounting::stopWithRangeError(run.session, outOfRangeStep::monthOutOfRange);
  }
  const WallClockTime wall{r.year, r.month, r.day, r.hour, r.minute, r.second};
  const std::int32_t offset = run.platform.clock.utcOffsetAt(wall, Occurrence::earliest);
  return stampAt(wallSeconds(wall) - offset, offset);
}

// The hours a switch-off now would count, without the clock dialog: a
// clock before the switch-on counts 0.
void countRunningSession(KavzeigRun& run) {
  HoursRecord counted = run.record;  // the count steps the record's date
  accounting::Account account(run.session, counted, run.snapshot);
  double hours = 0.0;
  if (accounting::clockDateBeforeRecord(account)) {
    // Only where the clocks went back across midnight is the clock after
    // the switch-on; the instants tell.
    hours = static_cast<double>(run.now.instant - run.lastEvent.instant) / 3600.0;
  } else {
    // Empty where the logger would ask about the clock: before the switch-on.
    hours = accounting::elapsedHours(account).value_or(-1.0);
  }
  run.clockBeforeSwitchOn = hours < 0.0;
  run.sessionHours = hours < 0.0 ? 0.0 : hours;
}

// The status and month of the record, as every program checks them. A
// bad one ends the run, but VERLAUF shows the history all the same.
bool recordCountable(KavzeigRun& run) {
  const HoursRecord& r = run.record;
  const bool statusKnown = statusIs(r, statusRunning) || statusIs(r, statusSwitchedOff);
  if (run.options.command == Command::history && (!statusKnown || r.month < 1 || r.month > 12)) {
    run.recordBad = true;
    return false;
  }
  if (!statusKnown) {
    abortWithMessage(
        run.session.terminal, 2,
        std::string(kav::text::dataFileErrorFirst) + std::string(kav::text::dataFileErrorSecond),
        ExitCode::onWithBadStatus);
  }
  return true;
}

// What the status and the metrics need of the history; VERLAUF reads it
// as it writes its list.
void readHistorySummary(KavzeigRun& run) {
  if (run.history.access != HistoryAccess::read) return;
  if (run.options.command == Command::status) {
    readHistoryEnd(run.historyFile, run.history);
  } else if (run.options.command == Command::metrics) {
    readHistoryLines(run.historyFile, &run.record, run.history, {});
  }
}

void readEverything(KavzeigRun& run) {
  run.snapshot = run.platform.clock.read();
  const WallClockTime nowWall = wallClockOf(run.snapshot);
  const std::int32_t nowOffset = run.platform.clock.utcOffsetAt(nowWall, Occurrence::latest);
  run.now = stampAt(wallSeconds(nowWall) - nowOffset, nowOffset);

  run.dataFiles.emplace(run.session, run.options.dataPath);
  // Held from the record to the history's open, so that the two are of
  // the same moment: no save runs in between, and the history is read to
  // the length it had then.
  run.record = readRecord(*run.dataFiles, Locking::shared);
  run.history.access = openHistory(*run.dataFiles, text::programInfo.name, run.historyFile);
  if (run.options.command == Command::metrics) {
    run.signOfLife =
        readSignOfLife(run.platform.files, run.dataFiles->directory(), run.options.dataPath);
  }
  run.dataFiles->close();

  const HoursRecord& r = run.record;
  run.totalHours = decodeSixByteReal(r.totalHours);
  if (recordCountable(run)) {
    run.running = statusIs(r, statusRunning);
    run.lastEvent = recordStamp(run);
    if (run.running) {
      countRunningSession(run);
    }
  }
  readHistorySummary(run);
}

// VERLAUF's exit code, for a script to test: the record bad, no history,
// or a history that is not whole.
int historyExitCode(const KavzeigRun& run) {
  const HistoryFile& history = run.history;
  if (run.recordBad) return toInt(ExitCode::onWithBadStatus);
  if (history.access != HistoryAccess::read) return toInt(ExitCode::historyMissing);
  if (history.skipped > 0 || history.breakCount > 0 || !history.last || !historyAgrees(run)) {
    return toInt(ExitCode::historyNotWhole);
  }
  return 0;
}

void run(KavzeigRun& run, const std::vector<std::string>& arguments) {
  const auto options = optionsToRun(run, arguments);
  if (!options) return;  // the usage was asked for
  run.options = *options;
  readEverything(run);
  std::string output;
  switch (run.options.command) {
    case Command::status:
      output = statusReport(run);
      break;
    case Command::history:
      writeHistoryReport(run);
      if (const int code = historyExitCode(run)) throw ProgramEnd{code};
      return;
    case Command::metrics:
      output = metricsText(run);
      if (run.options.target) {
        writeMetricsFile(run, *run.options.target, output);
        return;
      }
      break;
  }
  run.platform.standardOutput.write(output);
}

}  // namespace

int runKavzeig(Platform& platform, const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavzeigRun kavzeig(platform);
  return runProgram(kavzeig.session, [&] { run(kavzeig, arguments); });
}

}  // namespace kav::viewer
