#include "booker/kavnach.h"

#include <array>

#include "booker/booker_texts.h"
#include "common/command_line.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "common/program_info.h"
#include "common/side_file.h"
#include "common/texts.h"
#include "logger/elapsed_time.h"
#include "logger/kavlor.h"
#include "logger/switch_events.h"

namespace kav::booker {

namespace {

void writeLine(KavnachRun& run, std::string_view line) {
  Terminal& terminal = run.logger.session.terminal;
  terminal.write(line);
  terminal.lineEnd();
}

// Nothing changes: the lock goes and one line says why.
void notBooked(KavnachRun& run, std::string_view reason) {
  logger::releaseDataFiles(run.logger);
  writeLine(run, reason);
}

[[noreturn]] void stopWriting(KavnachRun& run, IoError error, std::uint16_t step) {
  stopWithRuntimeError(run.logger.session, error, {location::writeSignOfLife, step});
}

// The directory the data files lie in, by the same rule and with the same
// message as the record's.
void openDataDirectory(KavnachRun& run) {
  if (!run.logger.dataFiles->open()) {
    abortWithMessage(run.logger.session.terminal, 1, kav::text::invalidPathWithExample,
                     ExitCode::dataFileMissing);
  }
}

// The stored event as an instant: of a time that occurs twice, the
// earliest, as the logger counts a period from it.
std::int64_t storedInstant(KavnachRun& run) {
  const HoursRecord& r = run.logger.record;
  if (r.month < 1 || r.month > 12) {
    logger::stopWithRangeError(run.logger, outOfRangeStep::monthOutOfRange);
  }
  const WallClockTime stored{r.year, r.month, r.day, r.hour, r.minute, r.second};
  return wallSeconds(stored) - run.platform.clock.utcOffsetAt(stored, Occurrence::earliest);
}

void reportBooking(KavnachRun& run, double period) {
  logger::KavlorRun& logger = run.logger;
  std::string line(text::bookedOpening);
  line += logger::storedDateText(logger);
  line += text::bookedAt;
  line += logger::storedTimeText(logger);
  line += text::bookedClosing;
  writeLine(run, line);
  logger::writeDurationSentence(logger, period, text::addedOne, text::addedMany);
  logger::writeTotalLine(logger);
}

void run(KavnachRun& run, const std::vector<std::string>& arguments) {
  const bool signMode = toUpperAscii(parameter(arguments, 0)) == text::commandSignOfLife;
  run.dataPath = parameter(arguments, signMode ? 1 : 0);
  run.logger.dataPath = run.dataPath;
  run.logger.dataFiles.emplace(run.logger.session, run.dataPath);
  if (signMode) {
    writeSignOfLife(run);
    return;
  }
  run.logger.record = readRecord(*run.logger.dataFiles, Locking::untilSave);
  run.logger.session.terminal.lineEnd();
  bookMissedSwitchOff(run);
}

}  // namespace

KavnachRun::KavnachRun(Platform& platformOfRun, BootClock& boot)
    : platform(platformOfRun),
      bootClock(boot),
      signClock(platformOfRun.clock),
      bookingPlatform{platformOfRun.console, signClock, platformOfRun.files,
                      platformOfRun.standardOutput},
      logger(bookingPlatform) {}

std::string signOfLifeName(const std::string& dataPath) {
  return sideFileName(dataPath, signOfLifeFileName);
}

void writeSignOfLife(KavnachRun& run) {
  openDataDirectory(run);
  SignOfLife sign;
  sign.time = run.platform.clock.read();
  sign.utcOffset = run.platform.clock.utcOffsetAt(wallClockOf(sign.time), Occurrence::latest);
  sign.bootStart = run.bootClock.bootStart();
  const std::string line = encodeSignOfLife(sign);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  if (const SideFileFailure failure =
          writeSideFile(*run.logger.dataFiles, signOfLifeName(run.dataPath), bytes)) {
    stopWriting(run, failure.error, failure.step);
  }
  run.logger.dataFiles->close();
}

std::optional<SignOfLife> readSignOfLife(KavnachRun& run) {
  // One byte more than the longest sign of life: a longer file is none.
  std::array<std::uint8_t, largestSignOfLifeSize + 1> bytes{};
  std::size_t count = 0;
  if (!readSideFile(*run.logger.dataFiles, signOfLifeName(run.dataPath), bytes, count)) {
    return std::nullopt;
  }
  return decodeSignOfLife(std::span(bytes).first(count));
}

void bookMissedSwitchOff(KavnachRun& run) {
  logger::KavlorRun& logger = run.logger;
  if (!statusIs(logger.record, statusRunning)) {
    notBooked(run, text::notRunning);
    return;
  }
  const std::int64_t bootStart = run.bootClock.bootStart();
  const std::int64_t switchedOn = storedInstant(run);
  if (switchedOn >= bootStart) {
    notBooked(run, text::switchedOnThisBoot);
    return;
  }
  run.signOfLife = readSignOfLife(run);
  if (!run.signOfLife) {
    notBooked(run, text::noSignOfLife);
    return;
  }
  const std::int64_t signedAt = instantOf(*run.signOfLife);
  run.signClock.show(*run.signOfLife);
  logger.snapshot = logger.session.platform.clock.read();
  // The logger would ask about a clock before the stored event; a period
  // that is not one ends here instead.
  // Both are whole seconds, cut down: a sign of life in the second the boot
  // began was written before it.
  if (signedAt <= switchedOn || signedAt > bootStart || logger::clockDateBeforeRecord(logger)) {
    notBooked(run, text::noSignInPeriod);
    return;
  }
  const double period = logger::elapsedHours(logger);
  if (period < 0.0) {
    notBooked(run, text::noSignInPeriod);
    return;
  }
  logger::addPeriodToTotal(logger, period);
  stampRecord(logger.record, statusSwitchedOff, logger.snapshot);
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  saveRecordWithBackup(*logger.dataFiles, logger.record);
  reportBooking(run, period);
}

int runKavnach(Platform& platform, BootClock& bootClock,
               const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavnachRun kavnach(platform, bootClock);
  return runProgram(kavnach.logger.session, [&] { run(kavnach, arguments); });
}

}  // namespace kav::booker
