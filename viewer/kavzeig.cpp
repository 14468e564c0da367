#include "viewer/kavzeig.h"

#include <chrono>

#include "accounting/account.h"
#include "accounting/true_period.h"
#include "datafiles/data_files.h"
#include "platform/calendar.h"
#include "platform/float_bits.h"
#include "runtime/command_line.h"
#include "runtime/console_text.h"
#include "runtime/program_end.h"
#include "runtime/program_info.h"
#include "runtime/texts.h"
#include "sidefiles/anchor_file.h"
#include "sidefiles/sign_of_life.h"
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

// The hours kavlor AUS would book now, counted by accounting's one rule
// without the clock dialog: where that would be asked about a clock before
// the switch-on and only the calendar can count, 0 hours and a clock
// before the switch-on; where the boot clock knows the period, the true
// hours, as a switch-off without a terminal or with "J" books them. The
// stored event's offset is the pass of a repeated hour the count took.
void countRunningSession(KavzeigRun& run) {
  HoursRecord counted = run.record;  // the count steps the record's date
  accounting::PeriodEnd end{run.snapshot, std::nullopt, run.bootNow};
  const accounting::PeriodCount count =
      accounting::countRunningPeriod(run.session, counted, run.switchOnAnchor, end, nullptr);
  run.clockBeforeSwitchOn = !count.known;
  run.sessionHours = count.hours;
  const std::int64_t stored = run.lastEvent.instant + run.lastEvent.utcOffset;
  run.lastEvent = stampAt(stored - count.startUtcOffset, count.startUtcOffset);
}

// The history's last total is the record's: a writer appends its line
// just after its save. The end read is what the status shows.
bool historyEndAgrees(KavzeigRun& run) {
  if (run.history.access != HistoryAccess::read) return true;
  readLastHistoryLine(run.historyFile, run.history);
  const bool agrees = historyAgrees(run);
  if (run.options.command != Command::status) {
    run.history = HistoryFile{};  // read again as a whole
    run.history.access = HistoryAccess::read;
  }
  return agrees;
}

// The record, the history and the sign of life of one moment, without a
// lock, so that no writer ever waits for a reader: the record is read
// again after the others, and all of it again where a save came between,
// or where the history's last total is not yet the record's. The history
// is then read to the length it had at that moment.
void readConsistently(KavzeigRun& run) {
  constexpr int attempts = 5;
  constexpr std::chrono::milliseconds betweenAttempts{20};
  DataFiles& files = *run.dataFiles;
  for (int attempt = 1;; ++attempt) {
    run.record = readRecord(files, Locking::readOnly);
    const std::optional<RecordBytes> before = files.recordAsRead();
    run.switchOnAnchor =
        switchOnAnchor(files, run.options.dataPath, run.record, SideFileUse::reader);
    closeHistory(run.historyFile);
    run.history = {};
    run.history.access = openHistory(files, run.historyFile);
    if (run.options.command == Command::metrics) {
      run.signOfLife = readSignOfLife(files, run.options.dataPath, SideFileUse::reader);
    }
    static_cast<void>(readRecord(files, Locking::readOnly));
    const bool unchanged = files.recordAsRead() == before;
    run.totalHours = decodeSixByteReal(run.record.totalHours);
    if (unchanged && historyEndAgrees(run)) {
      return;
    }
    if (attempt == attempts) {
      // The report says where history and record disagree.
      if (!unchanged) {
        writeStandardErrorLine(
            run.session, Priority::warning,
            files.pathOf(files.dataName()) + ": changed while the history was read");
      }
      return;
    }
    run.platform.console.pause(betweenAttempts);
  }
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
    closeHistory(run.historyFile);  // its end was read with the record
  } else if (run.options.command == Command::metrics) {
    readHistorySums(run.historyFile, &run.record, run.history);
  }
}

void readEverything(KavzeigRun& run) {
  run.snapshot = run.platform.clock.read();
  run.bootNow = bootMomentNow(run.platform.bootClock);
  const WallClockTime nowWall = wallClockOf(run.snapshot);
  const std::int32_t nowOffset = run.platform.clock.utcOffsetAt(nowWall, Occurrence::latest);
  run.now = stampAt(wallSeconds(nowWall) - nowOffset, nowOffset);

  run.dataFiles.emplace(run.session, run.options.dataPath);
  readConsistently(run);
  run.dataFiles->close();

  const HoursRecord& r = run.record;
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

// The command line read, the files read and the one report written.
void readAndReport(KavzeigRun& run, const std::vector<std::string>& arguments) {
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
      output = metricsText(metricsInputOf(run));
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
  return runProgram(kavzeig.session, [&] { readAndReport(kavzeig, arguments); });
}

}  // namespace kav::viewer
