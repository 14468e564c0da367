#include "booker/kavnach.h"

#include <array>
#include <utility>

#include "accounting/account.h"
#include "accounting/elapsed_hours.h"
#include "accounting/period_report.h"
#include "booker/booker_texts.h"
#include "common/command_line.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "common/history_file.h"
#include "common/own_file.h"
#include "common/program_info.h"
#include "common/texts.h"
#include "platform/calendar.h"

namespace kav::booker {

namespace {

using Handle = FileSystem::Handle;

// Only kavnach writes it; others may read it, whatever the umask allows more.
constexpr std::uint32_t signOfLifeMode = 0644;

void writeLine(KavnachRun& run, std::string_view line) {
  Terminal& terminal = run.session.terminal;
  terminal.write(line);
  terminal.lineEnd();
}

// Nothing changes: the lock goes and one line says why.
void notBooked(KavnachRun& run, std::string_view reason) {
  run.dataFiles->close();
  writeLine(run, reason);
}

[[noreturn]] void stopWriting(KavnachRun& run, const IoError& error, std::uint16_t step) {
  stopWithRuntimeError(run.session, error, {location::writeSignOfLife, step});
}

// The directory the data files lie in, by the same rule and with the same
// message as the record's: it must hold a KAVLOR.DAT that kavlor could
// use, so that a path without its slash leaves no stray file beside it.
void openDataDirectory(KavnachRun& run) {
  DataFiles& files = *run.dataFiles;
  Entry data;
  if (files.namesCollide() || files.open() ||
      files.fileSystem().find(files.directory(), files.dataName(), data) != ioOk ||
      !data.status.exists || !data.status.isRegular || data.status.readOnly) {
    files.close();
    abortWithMessage(run.session.terminal, 1, kav::text::invalidPathWithExample,
                     ExitCode::dataFileMissing);
  }
}

// The stored event as an instant: of a time that occurs twice, the
// earliest, as the logger counts a period from it.
std::int64_t storedInstant(KavnachRun& run) {
  const HoursRecord& r = run.record;
  // What kavlor AUS would refuse, in the order it refuses it.
  accounting::checkStoredTime(run.session, r);
  if (r.month < 1 || r.month > 12) {
    accounting::stopWithRangeError(run.session, outOfRangeStep::monthOutOfRange);
  }
  const WallClockTime stored{r.year, r.month, r.day, r.hour, r.minute, r.second};
  return wallSeconds(stored) - run.session.platform.clock.utcOffsetAt(stored, Occurrence::earliest);
}

void reportBooking(KavnachRun& run, const accounting::Account& account, double period) {
  std::string line(text::bookedOpening);
  line += accounting::storedDateText(account);
  line += text::bookedAt;
  line += accounting::storedTimeText(account);
  line += text::bookedClosing;
  writeLine(run, line);
  Terminal& terminal = run.session.terminal;
  accounting::writeDurationSentence(terminal, period, text::addedOne, text::addedMany);
  accounting::writeTotalLine(terminal, decodeSixByteReal(run.record.totalHours));
}

void run(KavnachRun& run, const std::vector<std::string>& arguments) {
  const bool signMode = toUpperAscii(parameter(arguments, 0)) == text::commandSignOfLife;
  run.dataPath = parameter(arguments, signMode ? 1 : 0);
  run.dataFiles.emplace(run.session, run.dataPath);
  if (signMode) {
    writeSignOfLife(run);
    return;
  }
  run.record = readRecord(*run.dataFiles, Locking::untilSave);
  run.session.terminal.lineEnd();
  bookMissedSwitchOff(run);
}

// The booking's line: at the sign of life, with the offset the sign kept.
// No boot id: the session ended in an earlier boot.
void noteBookingInHistory(KavnachRun& run, const HoursRecord& running, double period) {
  Clock& clock = run.session.platform.clock;
  HistoryEntry entry = historyEntryOf(HistoryEvent::booked, run.record, clock);
  entry.time.utcOffset = run.signOfLife->utcOffset;
  addPeriodFields(entry, running, period, clock);
  appendAfterSave(*run.dataFiles, text::programInfo.name, std::move(entry));
}

// What the open `file` holds, closing it; none for anything but one line.
std::optional<SignOfLife> signOfLifeIn(FileSystem& fs, Handle file) {
  // One byte more than a sign of life: a longer file is none.
  std::array<std::uint8_t, signOfLifeSize + 1> bytes{};
  std::size_t count = 0;
  const IoError error = fs.readAt(file, 0, bytes, count);
  static_cast<void>(fs.close(file));
  if (error != ioOk || count != signOfLifeSize) {
    return std::nullopt;
  }
  return decodeSignOfLife(std::span(bytes).first(signOfLifeSize));
}

}  // namespace

std::string signOfLifeName(const std::string& dataPath) {
  return fileOf(formFileName(dataPath, signOfLifeFileName));
}

void writeSignOfLife(KavnachRun& run) {
  openDataDirectory(run);
  FileSystem& fs = run.session.platform.files;
  const std::string line =
      encodeSignOfLife(signOfLifeNow(run.session.platform.clock, run.session.platform.bootClock));

  Handle file = -1;
  bool created = false;
  if (const Failure failure = openOwnFile(*run.dataFiles, signOfLifeName(run.dataPath),
                                          signOfLifeMode, file, created)) {
    stopWriting(run, failure.error, failure.step);
  }
  // Written over the old line in place: at no moment is the file empty.
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  std::size_t written = 0;
  IoError error = fs.writeAt(file, 0, bytes, written);
  std::uint16_t step = signStep::write;
  if (error == ioOk && written != bytes.size()) {
    error = partlyWritten(run.dataFiles->pathOf(signOfLifeName(run.dataPath)));
  }
  // A longer file, written by anything else, is cut to the one line.
  if (error == ioOk && !created) {
    error = fs.truncate(file, line.size());
    step = signStep::truncate;
  }
  // Synced: after a power cut the file holds this line, not one from
  // seconds earlier that the page cache had not yet written back.
  if (error == ioOk) {
    error = fs.sync(file);
    step = signStep::sync;
  }
  IoError closed = fs.close(file);
  if (error == ioOk && closed) {
    error = std::move(closed);
    step = signStep::close;
  }
  // A new name is durable only with its directory: the first time only.
  if (error == ioOk && created) {
    error = fs.sync(run.dataFiles->directory());
    step = signStep::syncDirectory;
  }
  if (error != ioOk) {
    stopWriting(run, error, step);
  }
  run.dataFiles->close();
}

std::optional<SignOfLife> readSignOfLife(KavnachRun& run) {
  Handle file = -1;
  bool created = false;
  // Refused as for writing: a link or a data file is no sign of life.
  if (openOwnFile(*run.dataFiles, signOfLifeName(run.dataPath), std::nullopt, file, created)) {
    return std::nullopt;
  }
  return signOfLifeIn(run.session.platform.files, file);
}

// For a reader that never writes: read-only, but never through a link.
std::optional<SignOfLife> readSignOfLife(FileSystem& fs, Handle directory,
                                         const std::string& dataPath) {
  Entry entry;
  if (fs.find(directory, signOfLifeName(dataPath), entry) != ioOk || !entry.status.exists ||
      entry.status.isSymlink || !entry.status.isRegular) {
    return std::nullopt;
  }
  Handle file = -1;
  if (fs.openFileForReading(directory, entry.name, file) != ioOk) {
    return std::nullopt;
  }
  return signOfLifeIn(fs, file);
}

void bookMissedSwitchOff(KavnachRun& run) {
  if (!statusIs(run.record, statusRunning)) {
    notBooked(run, text::notRunning);
    return;
  }
  const std::int64_t bootStart = run.session.platform.bootClock.bootStart();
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
  const SignOfLife& sign = *run.signOfLife;
  accounting::Account account(run.session, run.record, sign.time, sign.utcOffset);
  // The logger would ask about a clock before the stored event; a period
  // that is not one ends here instead.
  // Both are whole seconds, cut down: a sign of life in the second the boot
  // began was written before it.
  if (signedAt <= switchedOn || signedAt > bootStart ||
      accounting::clockDateBeforeRecord(account)) {
    notBooked(run, text::noSignInPeriod);
    return;
  }
  const std::optional<double> period = accounting::elapsedHours(account);
  if (!period || *period < 0.0) {
    notBooked(run, text::noSignInPeriod);
    return;
  }
  const HoursRecord running = run.record;
  accounting::addPeriodToTotal(account, *period);
  stampRecord(run.record, statusSwitchedOff, sign.time);
  noteBookingInHistory(run, running, *period);
  saveRecordWithBackup(*run.dataFiles, run.record);
  reportBooking(run, account, *period);
}

int runKavnach(Platform& platform, const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavnachRun kavnach(platform);
  return runProgram(kavnach.session, [&] { run(kavnach, arguments); });
}

}  // namespace kav::booker
