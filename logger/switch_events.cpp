#include "logger/switch_events.h"

#include <cmath>
#include <string>

#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "logger/clock_dialog.h"
#include "logger/elapsed_time.h"
#include "logger/logger_texts.h"

namespace kav::logger {

namespace {

// Periods are never negative here, so rounding half away from zero is
// rounding halves upward.
double roundHalfUp(double value) { return roundHalfAwayFromZero(value); }

bool recordDateDiffersFromClock(const KavlorRun& logger) {
  const HoursRecord& r = logger.record;
  const ClockSnapshot& c = logger.snapshot;
  return r.day != c.day || r.month != c.month || r.year != c.year;
}

}  // namespace

std::string storedTimeText(KavlorRun& logger) {
  const HoursRecord& r = logger.record;
  if (r.minute < 0 || r.second < 0) {
    stopWithRangeError(logger, outOfRangeStep::negativeMinuteOrSecond);
  }
  return wholeNumber(r.hour) + ":" + formatTwoDigits(static_cast<std::uint16_t>(r.minute)) + "." +
         formatTwoDigits(static_cast<std::uint16_t>(r.second));
}

std::string storedDateText(const KavlorRun& logger) {
  const HoursRecord& r = logger.record;
  return wholeNumber(r.day) + "." + wholeNumber(r.month) + "." + wholeNumber(r.year);
}

namespace {

void writeLine(KavlorRun& logger, const std::string& line) {
  logger.session.terminal.write(line);
  logger.session.terminal.lineEnd();
}

// "dem 3.1.1995, " when the stored date is not today.
std::string sinceDatePart(const KavlorRun& logger) {
  if (!recordDateDiffersFromClock(logger)) return "";
  return std::string(text::sinceDate) + storedDateText(logger) + std::string(text::afterSinceDate);
}

}  // namespace

DurationSplit splitDuration(double hours) {
  DurationSplit split{static_cast<std::int64_t>(std::trunc(hours)), 0};
  split.minutes = static_cast<int>(roundHalfUp((hours - static_cast<double>(split.hours)) * 60.0));
  if (split.minutes == 60) {
    ++split.hours;
    split.minutes = 0;
  }
  return split;
}

void switchOnWhileRunning(KavlorRun& logger) {
  releaseDataFiles(logger);  // only a report, perhaps after the clock dialog
  writeLine(logger, std::string(text::alreadyRunningSince) + sinceDatePart(logger) +
                        storedTimeText(logger) + std::string(text::inOperation));
  const double period = runningPeriod(logger);
  writeDurationSentence(logger, period, text::onlyJustOne, text::onlyJustMany);
  logger.workingHours = period + decodeSixByteReal(logger.record.totalHours);
}

void switchOnAfterSwitchOff(KavlorRun& logger) {
  std::string line(text::lastRunningAt);
  line += storedTimeText(logger);
  if (recordDateDiffersFromClock(logger)) {
    line += text::onDate;
    line += storedDateText(logger);
  }
  line += text::inOperation;
  writeLine(logger, line);
  stampRecord(logger.record, statusRunning, logger.snapshot);
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  noteInHistory(logger, text::programInfo.name, HistoryEvent::switchedOn);
  saveRecordWithBackup(*logger.dataFiles, logger.record);
}

void switchOffWhileRunning(KavlorRun& logger) {
  const HoursRecord switchedOn = logger.record;
  writeLine(logger, std::string(text::wasRunningSince) + sinceDatePart(logger) +
                        storedTimeText(logger) + std::string(text::inOperation));
  const double period = runningPeriod(logger);
  addPeriodToTotal(logger, period);
  writeDurationSentence(logger, period, text::merelyOne, text::merelyMany);
  stampRecord(logger.record, statusSwitchedOff, logger.snapshot);
  logger.workingHours = decodeSixByteReal(logger.record.totalHours);
  noteInHistory(logger, text::programInfo.name, HistoryEvent::switchedOff, &switchedOn, period);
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

void addPeriodToTotal(KavlorRun& logger, double period) {
  // Kept as it reads back from the file, so the total line shows what is stored.
  const auto total = roundToSixByteReal(decodeSixByteReal(logger.record.totalHours) + period);
  const auto stored = total ? encodeSixByteReal(*total) : std::nullopt;
  if (!stored) {
    stopWithRangeError(logger, outOfRangeStep::totalTooLarge);
  }
  logger.record.totalHours = *stored;
}

void writeDurationSentence(KavlorRun& logger, double hours, std::string_view singularOpening,
                           std::string_view pluralOpening) {
  if (roundHalfUp(hours * 60.0) == 0.0) return;
  const DurationSplit split = splitDuration(hours);
  const std::int64_t h = split.hours;
  const int m = split.minutes;

  std::string sentence;
  if (h >= 2) {
    sentence = text::fullHours;
  } else if ((h == 1 && m == 0) || (h == 0 && m == 1)) {
    sentence = singularOpening;
  } else {
    sentence = pluralOpening;
  }
  if (h == 1) {
    sentence += text::oneHour;
  } else if (h >= 2) {
    sentence += wholeNumber(h) + std::string(text::hoursUnit);
  }
  if (h >= 1 && m >= 1) {
    sentence += text::hoursAndMinutes;
  }
  if (m == 1) {
    sentence += text::oneMinute;
  } else if (m >= 2) {
    sentence += wholeNumber(m) + std::string(text::minutesUnit);
  }
  sentence += text::sentenceEnd;

  Terminal& terminal = logger.session.terminal;
  terminal.lineEnd();
  terminal.write(sentence);
  terminal.lineEnd(2);
}

}  // namespace kav::logger
