/*
 * Carries out the switch events on the one KavlorRun they share. Each function first prints what
 * the record says, because a stamp or the clock dialog may change what that sentence is built
 * from. The period is counted before the record is changed or saved, as asking about the clock can
 * end the run. A real change then goes to the history, the data files and the anchor, in that
 * order, while a switch-on that finds the logger running only reports.
 */
#include "logger/switch_events.h"

#include <string>

#include "accounting/period_report.h"
#include "accounting/true_period.h"
#include "datafiles/data_files.h"
#include "logger/clock_dialog.h"
#include "logger/logger_texts.h"
#include "platform/calendar.h"
#include "platform/float_bits.h"
#include "runtime/console_text.h"
#include "sidefiles/anchor_file.h"

namespace kav::logger {

namespace {

// Compares calendar dates, not elapsed time: 23:00 on 3.1. and 01:00 on 4.1. differ, though only
// two hours apart.
bool recordDateDiffersFromClock(const KavlorRun& logger) {
  const HoursRecord& r = logger.record;
  const ClockSnapshot& c = logger.snapshot;
  return r.day != c.day || r.month != c.month || r.year != c.year;
}

void writeLine(KavlorRun& logger, const std::string& line) {
  logger.session.terminal.write(line);
  logger.session.terminal.lineEnd();
}

// "dem 3.1.1995, " when the stored date is not today.
std::string sinceDatePart(const KavlorRun& logger) {
  if (!recordDateDiffersFromClock(logger)) return "";
  return std::string(text::sinceDate) + accounting::storedDateText(logger.account) +
         std::string(text::afterSinceDate);
}

// The anchor of the event just saved. After the save: its failure changes
// nothing, and the record is the log.
void anchorSavedEvent(KavlorRun& logger) {
  // Where the clocks went back and the time occurs twice, the later instant is asked for.
  const std::int32_t offset =
      logger.session.platform.clock.utcOffsetAt(wallClockOf(logger.snapshot), Occurrence::latest);
  anchorEvent(*logger.dataFiles, logger.dataPath, logger.record, offset, logger.bootNow);
}

// The clock dialog as the count asks it, on the logger's terminal; after
// a correction the boot clock is read again, as the period runs to the end
// of the dialog, as the stamp does.
class TerminalClockDialog final : public accounting::ClockDialog {
 public:
  explicit TerminalClockDialog(KavlorRun& logger) : logger_(logger) {}

  bool canAsk() override { return logger_.session.terminal.readsTerminal(); }

  // A confirmed clock leaves `end` untouched. After a correction both `end` and the logger hold
  // the new time and boot moment, so the later stamp matches the counted period.
  Answer ask(accounting::PeriodEnd& end) override {
    if (askAboutClock(logger_) == ClockAnswer::confirmed) return Answer::confirmed;
    logger_.bootNow = bootMomentNow(logger_.session.platform.bootClock);
    end.time = logger_.snapshot;
    end.boot = logger_.bootNow;
    return Answer::corrected;
  }

 private:
  KavlorRun& logger_;
};

}  // namespace

void switchOnWhileRunning(KavlorRun& logger) {
  releaseDataFiles(logger);  // only a report, perhaps after the clock dialog
  writeLine(logger, std::string(text::alreadyRunningSince) + sinceDatePart(logger) +
                        accounting::storedTimeText(logger.account) +
                        std::string(text::inOperation));
  const double period = countPeriodAskingAboutClock(logger);
  accounting::writeDurationSentence(logger.session.terminal, period, text::onlyJustOne,
                                    text::onlyJustMany);
  // The period is added for this run only and the record keeps its total: 100 stored hours and a
  // period of 2.5 give 102.5.
  logger.workingHours = period + decodeSixByteReal(logger.record.totalHours);
}

void switchOnAfterSwitchOff(KavlorRun& logger) {
  std::string line(text::lastRunningAt);
  line += accounting::storedTimeText(logger.account);
  if (recordDateDiffersFromClock(logger)) {
    line += text::onDate;
    line += accounting::storedDateText(logger.account);
  }
  line += text::inOperation;
  writeLine(logger, line);
  stampRecord(logger.record, statusRunning, logger.snapshot);
  // Switching on adds no hours, so the stored total is the whole figure.
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  noteInHistory(logger, HistoryEvent::switchedOn);
  saveRecordWithBackup(*logger.dataFiles, logger.record);
  anchorSavedEvent(logger);
}

void switchOffWhileRunning(KavlorRun& logger) {
  // Copied before the total and the stamp change the record, as the history entry takes the
  // switch-on that this event closes.
  const HoursRecord switchedOn = logger.record;
  writeLine(logger, std::string(text::wasRunningSince) + sinceDatePart(logger) +
                        accounting::storedTimeText(logger.account) +
                        std::string(text::inOperation));
  const double period = countPeriodAskingAboutClock(logger);
  accounting::addPeriodToTotal(logger.account, period);
  accounting::writeDurationSentence(logger.session.terminal, period, text::merelyOne,
                                    text::merelyMany);
  // Stamped only after the count, which needs the stored switch-on and may have corrected the
  // snapshot.
  stampRecord(logger.record, statusSwitchedOff, logger.snapshot);
  // The total already holds the period here; adding it again, as switchOnWhileRunning does, would
  // count it twice.
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  noteInHistory(logger, HistoryEvent::switchedOff, &switchedOn, period);
  saveRecordWithBackup(*logger.dataFiles, logger.record);
  anchorSavedEvent(logger);
}

double countPeriodAskingAboutClock(KavlorRun& logger) {
  TerminalClockDialog dialog(logger);
  accounting::PeriodEnd end{logger.snapshot, std::nullopt, logger.bootNow};
  const accounting::PeriodCount count = accounting::countRunningPeriod(
      logger.session, logger.record, logger.switchOnAnchor, end, &dialog);
  // "J" where only the calendar could count: nothing is saved.
  if (!count.known) abortWithDataFileError(logger, ExitCode::clockConfirmed);
  accounting::reportClockSet(logger.session.terminal, count);
  return count.hours;
}

}  // namespace kav::logger
