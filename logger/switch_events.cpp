#include "logger/switch_events.h"

#include <string>

#include "accounting/elapsed_hours.h"
#include "accounting/period_report.h"
#include "accounting/true_period.h"
#include "common/anchor_file.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "logger/clock_dialog.h"
#include "logger/elapsed_time.h"
#include "logger/logger_texts.h"
#include "platform/calendar.h"

namespace kav::logger {

namespace {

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
  const std::int32_t offset =
      logger.session.platform.clock.utcOffsetAt(wallClockOf(logger.snapshot), Occurrence::latest);
  anchorEvent(*logger.dataFiles, logger.dataPath, logger.record, offset, logger.bootNow);
}

// The hours the computer truly ran since the stored switch-on: known when
// it was anchored in this boot.
std::optional<double> truePeriod(const KavlorRun& logger) {
  if (!logger.switchOnAnchor) return std::nullopt;
  return accounting::bootHours(logger.switchOnAnchor->boot, logger.bootNow);
}

// What the wall clock says passed since the anchored switch-on.
double wallClockHours(KavlorRun& logger) {
  const Anchor& on = *logger.switchOnAnchor;
  const std::int32_t nowOffset =
      logger.session.platform.clock.utcOffsetAt(wallClockOf(logger.snapshot), Occurrence::latest);
  return static_cast<double>(
             accounting::wallClockSeconds(on.time, on.utcOffset, logger.snapshot, nowOffset)) /
         3600.0;
}

// The period of a switch-on anchored in this boot: the calendar's while the
// clock kept time, otherwise the true one. A clock before the switch-on is
// asked about on a terminal, as ever, and "J" is an answer like any other;
// without one nobody is asked.
double anchoredPeriod(KavlorRun& logger) {
  for (;;) {
    const double hours = truePeriod(logger).value_or(0.0);
    const std::optional<double> wall = accounting::elapsedHours(logger.account);
    if (accounting::keptTime(wall, hours)) return *wall;
    const bool ask = logger.session.terminal.readsTerminal() && wallClockHours(logger) < 0.0;
    if (!ask || askAboutClock(logger) == ClockAnswer::confirmed) {
      accounting::reportClockSet(logger.session.terminal, wallClockHours(logger), hours);
      return hours;
    }
    // The period runs to the end of the dialog, as the stamp does.
    logger.bootNow = bootMomentNow(logger.session.platform.bootClock);
  }
}

}  // namespace

void switchOnWhileRunning(KavlorRun& logger) {
  releaseDataFiles(logger);  // only a report, perhaps after the clock dialog
  writeLine(logger, std::string(text::alreadyRunningSince) + sinceDatePart(logger) +
                        accounting::storedTimeText(logger.account) +
                        std::string(text::inOperation));
  const double period = runningPeriod(logger);
  accounting::writeDurationSentence(logger.session.terminal, period, text::onlyJustOne,
                                    text::onlyJustMany);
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
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  noteInHistory(logger, HistoryEvent::switchedOn);
  saveRecordWithBackup(*logger.dataFiles, logger.record);
  anchorSavedEvent(logger);
}

void switchOffWhileRunning(KavlorRun& logger) {
  const HoursRecord switchedOn = logger.record;
  writeLine(logger, std::string(text::wasRunningSince) + sinceDatePart(logger) +
                        accounting::storedTimeText(logger.account) +
                        std::string(text::inOperation));
  const double period = runningPeriod(logger);
  accounting::addPeriodToTotal(logger.account, period);
  accounting::writeDurationSentence(logger.session.terminal, period, text::merelyOne,
                                    text::merelyMany);
  stampRecord(logger.record, statusSwitchedOff, logger.snapshot);
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  noteInHistory(logger, HistoryEvent::switchedOff, &switchedOn, period);
  saveRecordWithBackup(*logger.dataFiles, logger.record);
  anchorSavedEvent(logger);
}

double runningPeriod(KavlorRun& logger) {
  if (truePeriod(logger)) {
    logger.workingHours = anchoredPeriod(logger);
    return logger.workingHours;
  }
  logger.workingHours = elapsedHours(logger);
  while (logger.workingHours < 0.0) {
    confirmClock(logger);
    logger.workingHours = elapsedHours(logger);
  }
  return logger.workingHours;
}

}  // namespace kav::logger
