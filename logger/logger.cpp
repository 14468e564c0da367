/*
 * Holds steps shared by logger runs: passing a switch event to the history, releasing the data
 * files, and ending a run whose record does not fit.
 */
#include "logger/logger.h"

#include <string>

#include "logger/logger_texts.h"
#include "runtime/console_text.h"
#include "sidefiles/history_file.h"

namespace kav::logger {

void noteInHistory(KavlorRun& logger, HistoryEvent event, const HoursRecord* switchedOn,
                   double period) {
  // Stays empty without an anchor, so that an unknown offset is not taken for an offset of 0.
  std::optional<std::int32_t> switchOnOffset;
  if (logger.switchOnAnchor) switchOnOffset = logger.switchOnAnchor->utcOffset;
  noteSwitchInHistory(*logger.dataFiles, event, logger.record, switchedOn, period, logger.cause,
                      switchOnOffset);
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
