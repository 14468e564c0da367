#include "booker/kavnach.h"

#include <array>
#include <utility>

#include "accounting/account.h"
#include "accounting/elapsed_hours.h"
#include "accounting/period_report.h"
#include "accounting/true_period.h"
#include "booker/booker_texts.h"
#include "common/anchor_file.h"
#include "common/command_line.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "common/history_file.h"
#include "common/program_info.h"
#include "common/side_file.h"
#include "common/texts.h"
#include "platform/calendar.h"

namespace kav::booker {

namespace {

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
  if (run.switchOnAnchor) return wallSeconds(stored) - run.switchOnAnchor->utcOffset;
  return wallSeconds(stored) - run.session.platform.clock.utcOffsetAt(stored, Occurrence::earliest);
}

// The report of a booking saved; `between` comes after the booked line.
template <typename Between>
void reportBooking(KavnachRun& run, const accounting::Account& account, double period,
                   Between between) {
  std::string line(text::bookedOpening);
  line += accounting::storedDateText(account);
  line += text::bookedAt;
  line += accounting::storedTimeText(account);
  line += text::bookedClosing;
  writeLine(run, line);
  Terminal& terminal = run.session.terminal;
  between(terminal);
  accounting::writeDurationSentence(terminal, period, text::addedOne, text::addedMany);
  accounting::writeTotalLine(terminal, decodeSixByteReal(run.record.totalHours));
}

// The booking's line: at the moment booked, with the offset in force then;
// boot= the boot the session ran in, where its anchor names one.
void noteBookingInHistory(KavnachRun& run, const HoursRecord& running, double period,
                          std::int32_t utcOffset) {
  Clock& clock = run.session.platform.clock;
  HistoryEntry entry = historyEntryOf(HistoryEvent::booked, run.record, clock);
  entry.time.utcOffset = utcOffset;
  if (!run.switchOnAnchor) {
    addPeriodFields(entry, running, period, clock);
  } else {
    addPeriodFields(entry, running, period, clock, run.switchOnAnchor->utcOffset);
    if (!run.switchOnAnchor->boot.bootId.empty()) {
      entry.fields.push_back({std::string(history_key::boot), run.switchOnAnchor->boot.bootId});
    }
  }
  appendAfterSave(*run.dataFiles, std::move(entry));
}

// The switch-off at `sign` with `period` added, saved and anchored at the
// sign's moment.
void bookAtSign(KavnachRun& run, accounting::Account& account, const SignOfLife& sign,
                double period) {
  const HoursRecord running = run.record;
  accounting::addPeriodToTotal(account, period);
  stampRecord(run.record, statusSwitchedOff, sign.time);
  noteBookingInHistory(run, running, period, sign.utcOffset);
  saveRecordWithBackup(*run.dataFiles, run.record);
  anchorEvent(*run.dataFiles, run.dataPath, run.record, sign.utcOffset,
              sign.boot.value_or(BootMoment{}));
}

// The switch-on was anchored in an earlier boot: its sign of life, if that
// boot left one after it, ends the period by the boot-time clock; without
// one the switch-off is booked at the switch-on itself, with no hours.
void bookByBoot(KavnachRun& run, const Anchor& on) {
  if (on.boot.bootId == run.session.platform.bootClock.bootId()) {
    notBooked(run, text::switchedOnThisBoot);
    return;
  }
  run.signOfLife = readSignOfLife(run);
  const SignOfLife* sign = run.signOfLife && run.signOfLife->boot ? &*run.signOfLife : nullptr;
  const std::optional<double> hours =
      sign ? accounting::bootHours(on.boot, *sign->boot) : std::nullopt;
  if (!hours) {
    accounting::Account account(run.session, run.record, on.time, on.utcOffset);
    const HoursRecord running = run.record;
    setStatus(run.record, statusSwitchedOff);
    noteBookingInHistory(run, running, 0.0, on.utcOffset);
    saveRecordWithBackup(*run.dataFiles, run.record);
    anchorEvent(*run.dataFiles, run.dataPath, run.record, on.utcOffset, on.boot);
    reportBooking(run, account, 0.0,
                  [](Terminal& terminal) { writeNoticeLine(terminal, text::bookedAtSwitchOn); });
    return;
  }
  accounting::Account account(run.session, run.record, sign->time, sign->utcOffset);
  account.startUtcOffset = on.utcOffset;
  const double wallHours = static_cast<double>(accounting::wallClockSeconds(
                               on.time, on.utcOffset, sign->time, sign->utcOffset)) /
                           3600.0;
  // As the clock counts while it kept time, to the last bit.
  const std::optional<double> calendar = accounting::elapsedHours(account);
  const bool keptTime = accounting::keptTime(calendar, *hours);
  const double period = keptTime ? *calendar : *hours;
  bookAtSign(run, account, *sign, period);
  reportBooking(run, account, period, [&](Terminal& terminal) {
    if (!keptTime) accounting::reportClockSet(terminal, wallHours, period);
  });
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

}  // namespace

void writeSignOfLife(KavnachRun& run) {
  openDataDirectory(run);
  const std::string line =
      encodeSignOfLife(signOfLifeNow(run.session.platform.clock, run.session.platform.bootClock));
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  if (const IoError failure = writeSideFile(*run.dataFiles, signOfLifeName(run.dataPath), bytes)) {
    stopWriting(run, failure, failure.step);
  }
  run.dataFiles->close();
}

std::optional<SignOfLife> readSignOfLife(KavnachRun& run) {
  // One byte more than the longest sign of life: a longer file is none.
  std::array<std::uint8_t, largestSignOfLifeSize + 1> bytes{};
  std::size_t count = 0;
  if (!readSideFile(*run.dataFiles, signOfLifeName(run.dataPath), bytes, count)) {
    return std::nullopt;
  }
  return decodeSignOfLife(std::span(bytes).first(count));
}

void bookMissedSwitchOff(KavnachRun& run) {
  if (!statusIs(run.record, statusRunning)) {
    notBooked(run, text::notRunning);
    return;
  }
  run.switchOnAnchor = switchOnAnchor(*run.dataFiles, run.dataPath, run.record);
  // Which boot the switch-on was in, where both boots are known; otherwise
  // as the clock says.
  if (run.switchOnAnchor && !run.switchOnAnchor->boot.bootId.empty() &&
      !run.session.platform.bootClock.bootId().empty()) {
    bookByBoot(run, *run.switchOnAnchor);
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
  if (run.switchOnAnchor) account.startUtcOffset = run.switchOnAnchor->utcOffset;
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
  bookAtSign(run, account, sign, *period);
  reportBooking(run, account, *period, [](Terminal&) {});
}

int runKavnach(Platform& platform, const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavnachRun kavnach(platform);
  return runProgram(kavnach.session, [&] { run(kavnach, arguments); });
}

}  // namespace kav::booker
