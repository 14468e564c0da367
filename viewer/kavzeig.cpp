#include "viewer/kavzeig.h"

#include "accounting/account.h"
#include "accounting/true_period.h"
#include "common/anchor_file.h"
#include "common/command_line.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "common/program_end.h"
#include "common/program_info.h"
#include "common/sign_of_life.h"
#include "common/texts.h"
#include "platform/calendar.h"
#include "viewer/format_helpers.h"
#include "viewer/metrics.h"
#include "viewer/reports.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {

namespace {

using Handle = FileSystem::Handle;

// The value of an option given as "--name=value" or as "--name value".
std::optional<std::string> optionValue(const std::vector<std::string>& words, std::size_t& i,
                                       std::string_view name) {
  const std::string& word = words[i];
  if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
      word[name.size()] == '=') {
    return word.substr(name.size() + 1);
  }
  if (word == name && i + 1 < words.size()) {
    return words[++i];
  }
  return std::nullopt;
}

bool setOnce(Grouping& grouping, Grouping value) {
  if (grouping != Grouping::none) return false;
  grouping = value;
  return true;
}

bool setOnce(Form& form, Form value) {
  if (form != Form::text) return false;
  form = value;
  return true;
}

// The record's stamp as an instant: of a time that occurs twice, the
// earliest, as the logger counts a period from it.
Stamp recordStamp(KavzeigRun& run) {
  const HoursRecord& r = run.record;
  if (r.month < 1 || r.month > 12) {
    accounting::stopWithRangeError(run.session, outOfRangeStep::monthOutOfRange);
  }
  const WallClockTime wall{r.year, r.month, r.day, r.hour, r.minute, r.second};
  const std::int32_t offset = run.platform.clock.utcOffsetAt(wall, Occurrence::earliest);
  return stampAt(wallSeconds(wall) - offset, offset);
}

// The hours kavlor AUS would book now, counted by accounting's one rule
// without the clock dialog: where that would be asked about a clock before
// the switch-on and only the calendar can count, 0 hours and a clock
// before the switch-on; where the boot clock knows the period, the true
// hours, as a switch-off without a terminal or with "J" books them. The
// stored event's offset is the pass of a repeated hour the count took.
void countRunningSession(KavzeigRun& run) {
  HoursRecord counted = run.record;  // the count steps the record's date
  accounting::PeriodEnd end{run.snapshot, std::nullopt, run.bootNow};
  const accounting::PeriodCount count =
      accounting::countRunningPeriod(run.session, counted, run.switchOnAnchor, end, nullptr);
  run.clockBeforeSwitchOn = !count.known;
  run.sessionHours = count.hours;
  const std::int64_t stored = run.lastEvent.instant + run.lastEvent.utcOffset;
  run.lastEvent = stampAt(stored - count.startUtcOffset, count.startUtcOffset);
}

// The status and month of the record, as every program checks them. A
// bad one ends the run, but VERLAUF shows the history all the same.
bool recordCountable(KavzeigRun& run) {
  const HoursRecord& r = run.record;
  const bool statusKnown = statusIs(r, statusRunning) || statusIs(r, statusSwitchedOff);
  if (run.options.command == Command::history && (!statusKnown || r.month < 1 || r.month > 12)) {
    run.recordBad = true;
    return false;
  }
  if (!statusKnown) {
    abortWithMessage(
        run.session.terminal, 2,
        std::string(kav::text::dataFileErrorFirst) + std::string(kav::text::dataFileErrorSecond),
        ExitCode::onWithBadStatus);
  }
  return true;
}

// What the status and the metrics need of the history; VERLAUF reads it
// as it writes its list.
void readHistorySummary(KavzeigRun& run) {
  if (run.history.access != HistoryAccess::read) return;
  if (run.options.command == Command::status) {
    readHistoryEnd(run.historyFile, run.history);
  } else if (run.options.command == Command::metrics) {
    readHistoryLines(run.historyFile, &run.record, run.history, {});
  }
}

void readEverything(KavzeigRun& run) {
  run.snapshot = run.platform.clock.read();
  run.bootNow = bootMomentNow(run.platform.bootClock);
  const WallClockTime nowWall = wallClockOf(run.snapshot);
  const std::int32_t nowOffset = run.platform.clock.utcOffsetAt(nowWall, Occurrence::latest);
  run.now = stampAt(wallSeconds(nowWall) - nowOffset, nowOffset);

  run.dataFiles.emplace(run.session, run.options.dataPath);
  // Held from the record to the history's open, so that the two are of
  // the same moment: no save runs in between, and the history is read to
  // the length it had then.
  run.record = readRecord(*run.dataFiles, Locking::shared);
  run.switchOnAnchor =
      switchOnAnchor(*run.dataFiles, run.options.dataPath, run.record, SideFileUse::reader);
  run.history.access = openHistory(*run.dataFiles, text::programInfo.name, run.historyFile);
  if (run.options.command == Command::metrics) {
    run.signOfLife = readSignOfLife(*run.dataFiles, run.options.dataPath, SideFileUse::reader);
  }
  run.dataFiles->close();

  const HoursRecord& r = run.record;
  run.totalHours = decodeSixByteReal(r.totalHours);
  if (recordCountable(run)) {
    run.running = statusIs(r, statusRunning);
    run.lastEvent = recordStamp(run);
    if (run.running) {
      countRunningSession(run);
    }
  }
  readHistorySummary(run);
}

// VERLAUF's exit code, for a script to test: the record bad, no history,
// or a history that is not whole.
int historyExitCode(const KavzeigRun& run) {
  const HistoryFile& history = run.history;
  if (run.recordBad) return toInt(ExitCode::onWithBadStatus);
  if (history.access != HistoryAccess::read) return toInt(ExitCode::historyMissing);
  if (history.skipped > 0 || history.breakCount > 0 || !history.last || !historyAgrees(run)) {
    return toInt(ExitCode::historyNotWhole);
  }
  return 0;
}

void run(KavzeigRun& run, const std::vector<std::string>& arguments) {
  const auto options = parseOptions(arguments);
  if (!options) {
    abortWithMessage(run.session.terminal, 1, text::invalidParameters, ExitCode::wrongCommand);
  }
  run.options = *options;
  readEverything(run);
  std::string output;
  switch (run.options.command) {
    case Command::status:
      output = statusReport(run);
      break;
    case Command::history:
      writeHistoryReport(run);
      if (const int code = historyExitCode(run)) throw ProgramEnd{code};
      return;
    case Command::metrics:
      output = metricsText(metricsInputOf(run));
      if (run.options.target) {
        writeMetricsFile(run, *run.options.target, output);
        return;
      }
      break;
  }
  run.platform.standardOutput.write(output);
}

// The option at words[i] (and its value, which may be the next word);
// false for one it does not take or a bad value.
bool takeOption(Options& options, const std::vector<std::string>& words, std::size_t& i) {
  const std::string& word = words[i];
  if (word == "--json") return setOnce(options.form, Form::json);
  if (word == "--csv") return setOnce(options.form, Form::csv);
  if (word == "--tag") return setOnce(options.grouping, Grouping::day);
  if (word == "--monat") return setOnce(options.grouping, Grouping::month);
  if (word == "--jahr") return setOnce(options.grouping, Grouping::year);
  if (const auto from = optionValue(words, i, "--von")) {
    options.from = parseDate(*from);
    return options.from.has_value();
  }
  if (const auto to = optionValue(words, i, "--bis")) {
    options.to = parseDate(*to);
    return options.to.has_value();
  }
  if (const auto target = optionValue(words, i, "--ziel")) {
    options.target = *target;
    return true;
  }
  return false;
}

// The command word, if the first word is one, then the directory.
void takeWords(Options& options, const std::vector<std::string>& positional) {
  std::size_t directoryAt = 0;
  if (!positional.empty()) {
    const std::string command = toUpperAscii(positional[0]);
    directoryAt = 1;
    if (command == text::commandHistory) {
      options.command = Command::history;
    } else if (command == text::commandMetrics) {
      options.command = Command::metrics;
    } else if (command != text::commandStatus) {
      directoryAt = 0;  // no command word: the status of this directory
    }
  }
  if (directoryAt < positional.size()) options.dataPath = positional[directoryAt];
}

// Options that belong to another command, or a period that ends before it begins.
bool fitsTogether(const Options& options) {
  const bool history = options.command == Command::history;
  const bool period = options.from || options.to || options.grouping != Grouping::none;
  return !((period && !history) || (options.form == Form::csv && !history) ||
           (options.form != Form::text && options.command == Command::metrics) ||
           (options.target && options.command != Command::metrics) ||
           (options.from && options.to && *options.to < *options.from));
}

}  // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (std::size_t i = 0;; ++i) {
    std::string word = parameter(arguments, i);
    if (word.empty()) break;
    words.push_back(std::move(word));
  }
  Options options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (!takeOption(options, words, i)) {
      return std::nullopt;
    }
  }
  takeWords(options, positional);
  if (!fitsTogether(options)) return std::nullopt;
  return options;
}

int runKavzeig(Platform& platform, const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavzeigRun kavzeig(platform);
  return runProgram(kavzeig.session, [&] { run(kavzeig, arguments); });
}

}  // namespace kav::viewer
