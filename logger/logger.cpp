#include "logger/logger.h"

#include <string>

#include "common/console_text.h"
#include "logger/logger_texts.h"

namespace kav::logger {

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
