#include "creator/kavinit.h"

#include <cstdint>

#include "creator/creator_texts.h"
#include "platform/calendar.h"
#include "runtime/command_line.h"
#include "runtime/console_text.h"
#include "runtime/program_end.h"
#include "runtime/program_info.h"
#include "runtime/texts.h"
#include "sidefiles/anchor_file.h"
#include "sidefiles/history_file.h"

namespace kav::creator {

namespace {

// dataPath names a file, so it is in the locale's charset; shown, it goes
// through Terminal::write like every other text, so each of its bytes is
// shown as a glyph and none can act on the terminal.
void writeQuestion(Terminal& terminal, const std::string& dataPath) {
  terminal.write(text::createQuestionStart);
  terminal.write(terminal.fromLocale(dataPath));
  terminal.write(text::createQuestionEnd);
}

// Status "a", the snapshot's time and date, zero hours.
HoursRecord prepareRecord(const ClockSnapshot& snapshot) {
  HoursRecord record;  // zero hours
  stampRecord(record, statusRunning, snapshot);
  return record;
}

// Asks until the user answers J; N lets the user type a new dataPath.
void confirmTargetPath(Terminal& terminal, std::string& dataPath) {
  const Question asking(terminal);
  terminal.lineEnd();
  for (;;) {
    writeQuestion(terminal, dataPath);
    const std::uint8_t answer = toUpperAscii(terminal.waitForKey());
    if (answer == kav::text::answerYes) {
      return;
    }
    if (answer == kav::text::answerNo) {
      terminal.lineEnd(2);
      terminal.write(text::newPathRequest);
      terminal.lineEnd();
      dataPath = terminal.toLocale(terminal.readLine());
    }
    // Any other key asks again on the same line.
  }
}

}  // namespace

int runKavinit(Platform& platform, const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavinitRun state(platform, text::programInfo.name);
  return runProgram(state.session, [&] {
    state.dataPath = parameter(arguments, 0).substr(0, maxDataPathLength);
    // The files carry the moment of the start, however long the answer takes.
    state.snapshot = platform.clock.read();
    state.boot = bootMomentNow(platform.bootClock);
    state.record = prepareRecord(state.snapshot);
    confirmTargetPath(state.session.terminal, state.dataPath);
    DataFiles files(state.session, state.dataPath);
    appendAfterSave(files, historyEntryOf(HistoryEvent::created, state.record, platform.clock));
    createDataFiles(files, state.record);
    // The new log says "running" since now: anchored in this boot (the
    // build host's, when the log is made for a machine image).
    anchorEvent(files, state.dataPath, state.record,
                platform.clock.utcOffsetAt(wallClockOf(state.snapshot), Occurrence::latest),
                state.boot);
  });
}

}  // namespace kav::creator
