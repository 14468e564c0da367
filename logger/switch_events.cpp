#include "logger/switch_events.h"

#include <string>

#include "accounting/period_report.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "logger/clock_dialog.h"
#include "logger/elapsed_time.h"
#include "logger/logger_texts.h"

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
  saveRecordWithBackup(*logger.dataFiles, logger.record);
}

void switchOffWhileRunning(KavlorRun& logger) {
  writeLine(logger, std::string(text::wasRunningSince) + sinceDatePart(logger) +
                        accounting::storedTimeText(logger.account) +
                        std::string(text::inOperation));
  const double period = runningPeriod(logger);
  accounting::addPeriodToTotal(logger.account, period);
  accounting::writeDurationSentence(logger.session.terminal, period, text::merelyOne,
                                    text::merelyMany);
  stampRecord(logger.record, statusSwitchedOff, logger.snapshot);
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  saveRecordWithBackup(*logger.dataFiles, logger.record);
}

double runningPeriod(KavlorRun& logger) {
  logger.workingHours = elapsedHours(logger);
  while (logger.workingHours < 0.0) {
    confirmClock(logger);
    logger.workingHours = elapsedHours(logger);
  }
  return logger.workingHours;
}

}  // namespace kav::logger
