#include "viewer/kavzeig.h"

#include "accounting/account.h"
#include "accounting/elapsed_hours.h"
#include "common/command_line.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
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

// Reads all of KAVLOR.LOG in the open data directory; absent when it is
// missing or cannot be read.
HistoryFile readHistory(KavzeigRun& run) {
  DataFiles& files = *run.dataFiles;
  FileSystem& fs = files.fileSystem();
  const std::string name = fileOf(formFileName(run.options.dataPath, historyFileName));
  Entry entry;
  Handle file = -1;
  if (fs.find(files.directory(), name, entry) != ioOk || !entry.status.exists ||
      fs.openFileForReading(files.directory(), entry.name, file) != ioOk) {
    return {};
  }
  std::string bytes;
  std::vector<std::uint8_t> chunk(64 * 1024);
  IoError error = ioOk;
  for (;;) {
    std::size_t count = 0;
    error = fs.readAt(file, bytes.size(), chunk, count);
    if (error != ioOk || count == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk.data()), count);
  }
  static_cast<void>(fs.close(file));
  if (error != ioOk) return {};
  return parseHistory(bytes);
}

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

void readEverything(KavzeigRun& run) {
  run.snapshot = run.platform.clock.read();
  const WallClockTime nowWall = wallClockOf(run.snapshot);
  const std::int32_t nowOffset = run.platform.clock.utcOffsetAt(nowWall, Occurrence::latest);
  run.now = stampAt(wallSeconds(nowWall) - nowOffset, nowOffset);

  run.dataFiles.emplace(run.session, run.options.dataPath);
  // Held from the record to the end of the history, so that the two are
  // of the same moment: no save runs in between.
  run.record = readRecord(*run.dataFiles, Locking::shared);
  run.history = readHistory(run);
  if (run.options.command == Command::metrics) {
    run.signOfLife =
        readSignOfLife(run.platform.files, run.dataFiles->directory(), run.options.dataPath);
  }
  run.dataFiles->close();

  const HoursRecord& r = run.record;
  if (!statusIs(r, statusRunning) && !statusIs(r, statusSwitchedOff)) {
    abortWithMessage(
        run.session.terminal, 2,
        std::string(kav::text::dataFileErrorFirst) + std::string(kav::text::dataFileErrorSecond),
        ExitCode::onWithBadStatus);
  }
  run.running = statusIs(r, statusRunning);
  run.totalHours = decodeSixByteReal(r.totalHours);
  run.lastEvent = recordStamp(run);
  if (run.running) {
    countRunningSession(run);
  }
}

void run(KavzeigRun& run, const std::vector<std::string>& arguments) {
  const auto options = optionsToRun(run.session, arguments);
  if (!options) return;  // the usage was asked for
  run.options = *options;
  readEverything(run);
  std::string output;
  switch (run.options.command) {
    case Command::status:
      output = statusReport(run);
      break;
    case Command::history:
      output = historyReport(run);
      break;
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
