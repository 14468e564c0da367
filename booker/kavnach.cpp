#include "booker/kavnach.h"

#include <array>
#include <chrono>
#include <utility>

#include "accounting/account.h"
#include "accounting/period_report.h"
#include "accounting/true_period.h"
#include "booker/booker_texts.h"
#include "datafiles/data_files.h"
#include "platform/calendar.h"
#include "platform/float_bits.h"
#include "runtime/command_line.h"
#include "runtime/console_text.h"
#include "runtime/program_info.h"
#include "runtime/texts.h"
#include "sidefiles/anchor_file.h"
#include "sidefiles/history_file.h"
#include "sidefiles/side_file.h"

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

// The switch-off at `sign`, counted as a switch-off at that moment would
// have counted it, saved and anchored at the sign's moment; where the
// clock then stood before the switch-on, nothing is booked.
void bookAtSign(KavnachRun& run, const SignOfLife& sign) {
  const HoursRecord running = run.record;
  accounting::PeriodEnd end{sign.time, sign.utcOffset, sign.boot.value_or(BootMoment{})};
  const accounting::PeriodCount count =
      accounting::countRunningPeriod(run.session, run.record, run.switchOnAnchor, end, nullptr);
  if (!count.known) {
    notBooked(run, text::noSignInPeriod);
    return;
  }
  accounting::Account account(run.session, run.record, sign.time, sign.utcOffset);
  accounting::addPeriodToTotal(account, count.hours);
  stampRecord(run.record, statusSwitchedOff, sign.time);
  noteBookingInHistory(run, running, count.hours, sign.utcOffset);
  saveRecordWithBackup(*run.dataFiles, run.record);
  anchorEvent(*run.dataFiles, run.dataPath, run.record, sign.utcOffset,
              sign.boot.value_or(BootMoment{}));
  reportBooking(run, account, count.hours,
                [&](Terminal& terminal) { accounting::reportClockSet(terminal, count); });
}

// The switch-on was anchored in an earlier boot: its sign of life, if that
// boot left one after it, ends the period; without one the switch-off is
// booked at the switch-on itself, with no hours.
void bookByBoot(KavnachRun& run, const Anchor& on) {
  if (on.boot.bootId == run.session.platform.bootClock.bootId()) {
    notBooked(run, text::switchedOnThisBoot);
    return;
  }
  run.signOfLife = readSignOfLife(*run.dataFiles, run.dataPath, SideFileUse::writer);
  const SignOfLife* sign = run.signOfLife && run.signOfLife->boot ? &*run.signOfLife : nullptr;
  if (sign && accounting::bootHours(on.boot, *sign->boot)) {
    bookAtSign(run, *sign);
    return;
  }
  accounting::Account account(run.session, run.record, on.time, on.utcOffset);
  const HoursRecord running = run.record;
  setStatus(run.record, statusSwitchedOff);
  noteBookingInHistory(run, running, 0.0, on.utcOffset);
  saveRecordWithBackup(*run.dataFiles, run.record);
  anchorEvent(*run.dataFiles, run.dataPath, run.record, on.utcOffset, on.boot);
  reportBooking(run, account, 0.0,
                [](Terminal& terminal) { writeNoticeLine(terminal, text::bookedAtSwitchOn); });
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
  if (line.empty()) {
    // A sign no reader would read is not written: the one before stays.
    writeStandardErrorLine(
        run.session, Priority::warning,
        signOfLifeName(run.dataPath) +
            ": not written: the clock's reading lies outside what the sign of life holds");
    run.dataFiles->close();
    return;
  }
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  if (const IoError failure = writeSideFile(*run.dataFiles, signOfLifeName(run.dataPath), bytes)) {
    stopWriting(run, failure, failure.step);
  }
  run.dataFiles->close();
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
  BootClock& bootClock = run.session.platform.bootClock;
  const std::int64_t bootStart = bootClock.bootStart();
  const std::int64_t switchedOn = storedInstant(run);
  if (switchedOn >= bootStart) {
    // Only the clock puts the switch-on in this boot; one that reads a time
    // before the switch-on tells no more than that.
    const std::int64_t now =
        bootStart + std::chrono::duration_cast<std::chrono::seconds>(bootClock.sinceBoot()).count();
    notBooked(run, switchedOn > now ? text::clockBeforeSwitchOn : text::switchedOnThisBoot);
    return;
  }
  run.signOfLife = readSignOfLife(*run.dataFiles, run.dataPath, SideFileUse::writer);
  if (!run.signOfLife) {
    notBooked(run, text::noSignOfLife);
    return;
  }
  // Both are whole seconds, cut down: a sign of life in the second the boot
  // began was written before it.
  const std::int64_t signedAt = instantOf(*run.signOfLife);
  if (signedAt <= switchedOn || signedAt > bootStart) {
    notBooked(run, text::noSignInPeriod);
    return;
  }
  bookAtSign(run, *run.signOfLife);
}

int runKavnach(Platform& platform, const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavnachRun kavnach(platform);
  return runProgram(kavnach.session, [&] { run(kavnach, arguments); });
}

}  // namespace kav::booker
