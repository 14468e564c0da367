/*
 * Carries out one logger command, from its arguments to the closing line with the total hours.
 * Help and version requests are answered before a KavlorRun exists. Otherwise run fills that
 * object in a fixed order, and dispatch picks a handler from the command word and the stored
 * status.
 */
#include "logger/kavlor.h"

#include <string>

#include "accounting/period_report.h"
#include "datafiles/data_files.h"
#include "logger/logger_texts.h"
#include "logger/switch_events.h"
#include "runtime/command_line.h"
#include "runtime/console_text.h"
#include "runtime/program_end.h"
#include "runtime/program_info.h"
#include "sidefiles/anchor_file.h"

namespace kav::logger {

namespace {

// The handler that fits the command word and the stored status.
void dispatch(KavlorRun& logger) {
  const HoursRecord& r = logger.record;
  if (logger.commandWord == text::commandOn) {
    if (statusIs(r, statusRunning)) {
      switchOnWhileRunning(logger);
    } else if (statusIs(r, statusSwitchedOff)) {
      switchOnAfterSwitchOff(logger);
    } else {
      abortWithDataFileError(logger, ExitCode::onWithBadStatus);
    }
  } else if (statusIs(r, statusRunning)) {
    switchOffWhileRunning(logger);
  } else {
    // This includes a record already switched off, since AUS then has no running period to end.
    abortWithDataFileError(logger, ExitCode::offWithBadStatus);
  }
}

void run(KavlorRun& logger, const std::vector<std::string>& arguments) {
  logger.commandWord = toUpperAscii(parameter(arguments, 0));
  if (logger.commandWord != text::commandOn && logger.commandWord != text::commandOff) {
    // Before the clock is read or any file is touched.
    abortWithMessage(logger.session.terminal, 1, text::invalidParameters, ExitCode::wrongCommand);
  }
  // Looked up as typed first, then ignoring case, which also finds the
  // spelling in capitals.
  logger.dataPath = parameter(arguments, 1);
  // Both clocks are read before the data files are opened, so time spent on the files does not
  // shift them.
  logger.snapshot = logger.session.platform.clock.read();
  logger.bootNow = bootMomentNow(logger.session.platform.bootClock);
  logger.dataFiles.emplace(logger.session, logger.dataPath);
  // The lock lasts until the save, which keeps another logger run from saving between this read
  // and that save.
  logger.record = readRecord(*logger.dataFiles, Locking::untilSave);
  logger.switchOnAnchor = switchOnAnchor(*logger.dataFiles, logger.dataPath, logger.record);
  logger.session.terminal.lineEnd(2);
  dispatch(logger);
  accounting::writeTotalLine(logger.session.terminal, logger.workingHours);
}

}  // namespace

int runKavlor(Platform& platform, const std::vector<std::string>& arguments,
              std::string_view cause) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavlorRun logger(platform, text::programInfo.name);
  // Stores the constant and not the caller's view, and treats any other cause as none.
  logger.cause = cause == suspendCause ? suspendCause : "";
  return runProgram(logger.session, [&] { run(logger, arguments); });
}

}  // namespace kav::logger
