#include "logger/logger.h"

#include <string>

#include "common/console_text.h"
#include "common/history_file.h"
#include "logger/logger_texts.h"

namespace kav::logger {

void noteInHistory(KavlorRun& logger, std::string_view program, HistoryEvent event,
                   const HoursRecord* switchedOn, double period) {
  Platform& platform = logger.session.platform;
  HistoryEntry entry = historyEntryOf(event, logger.record, platform.clock);
  if (switchedOn != nullptr) {
    addPeriodFields(entry, *switchedOn, period, platform.clock);
  }
  if (event == HistoryEvent::switchedOff && logger.cause == suspendCause) {
    entry.fields.push_back({std::string(history_key::cause), std::string(suspendCause)});
  }
  addBootField(entry, platform.bootClock);
  appendAfterSave(*logger.dataFiles, program, std::move(entry));
}

void stopWithRangeError(KavlorRun& logger, std::uint16_t step) {
  stopWithRuntimeError(logger.session, toInt(ExitCode::recordOutOfRange), {location::logger, step});
}

void releaseDataFiles(KavlorRun& logger) {
  if (logger.dataFiles) {
    logger.dataFiles->close();
  }
}

void abortWithDataFileError(KavlorRun& logger, ExitCode exitCode) {
  // Nothing is saved: the next run need not wait out the pause.
  releaseDataFiles(logger);
  const std::string message =
      std::string(text::dataFileErrorFirst) + std::string(text::dataFileErrorSecond);
  abortWithMessage(logger.session.terminal, 2, message, exitCode);
}

}  // namespace kav::logger
