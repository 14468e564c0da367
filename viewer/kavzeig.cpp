#include "viewer/kavzeig.h"

#include <chrono>
#include <cstdio>

#include "accounting/account.h"
#include "accounting/elapsed_hours.h"
#include "common/command_line.h"
#include "common/console_text.h"
#include "common/data_files.h"
#include "common/float_bits.h"
#include "common/program_info.h"
#include "common/sign_of_life.h"
#include "common/texts.h"
#include "platform/calendar.h"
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

// Reads all of KAVLOR.LOG in the open data directory; absent when it is
// missing or cannot be read.
HistoryFile readHistory(KavzeigRun& run) {
  DataFiles& files = *run.dataFiles;
  FileSystem& fs = files.fileSystem();
  const std::string name = fileOf(formFileName(run.options.dataPath, historyFileName));
  Entry entry;
  Handle file = -1;
  if (fs.find(files.directory(), name, entry) != ioOk || !entry.status.exists ||
      fs.openFileForReading(files.directory(), entry.name, file) != ioOk) {
    return {};
  }
  std::string bytes;
  std::vector<std::uint8_t> chunk(64 * 1024);
  IoError error = ioOk;
  for (;;) {
    std::size_t count = 0;
    error = fs.readAt(file, bytes.size(), chunk, count);
    if (error != ioOk || count == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk.data()), count);
  }
  static_cast<void>(fs.close(file));
  if (error != ioOk) return {};
  return parseHistory(bytes);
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

// The hours a switch-off now would count, without the clock dialog: a
// clock before the switch-on counts 0.
void countRunningSession(KavzeigRun& run) {
  HoursRecord counted = run.record;  // the count steps the record's date
  accounting::Account account(run.session, counted, run.snapshot);
  double hours = 0.0;
  if (accounting::clockDateBeforeRecord(account)) {
    // Only where the clocks went back across midnight is the clock after
    // the switch-on; the instants tell.
    hours = static_cast<double>(run.now.instant - run.lastEvent.instant) / 3600.0;
  } else {
    // Empty where the logger would ask about the clock: before the switch-on.
    hours = accounting::elapsedHours(account).value_or(-1.0);
  }
  run.clockBeforeSwitchOn = hours < 0.0;
  run.sessionHours = hours < 0.0 ? 0.0 : hours;
}

// The record, the history and the sign of life of one moment, without a
// lock, so that no writer ever waits for a reader: the record is read
// again after the others, and all of it again where a save came between,
// or where the history's last total is not yet the record's (a writer
// appends its line just after its save).
void readConsistently(KavzeigRun& run) {
  constexpr int attempts = 5;
  constexpr std::chrono::milliseconds betweenAttempts{20};
  DataFiles& files = *run.dataFiles;
  for (int attempt = 1;; ++attempt) {
    run.record = readRecord(files, Locking::readOnly);
    const std::optional<RecordBytes> before = files.recordAsRead();
    run.history = readHistory(run);
    if (run.options.command == Command::metrics) {
      run.signOfLife = readSignOfLife(run.platform.files, files.directory(), run.options.dataPath);
    }
    static_cast<void>(readRecord(files, Locking::readOnly));
    const bool unchanged = files.recordAsRead() == before;
    run.totalHours = decodeSixByteReal(run.record.totalHours);
    if (unchanged && historyAgrees(run)) {
      return;
    }
    if (attempt == attempts) {
      // The report says where history and record disagree.
      if (!unchanged) {
        writeStandardErrorLine(
            run.session, Priority::warning,
            files.pathOf(files.dataName()) + ": changed while the history was read");
      }
      return;
    }
    run.session.terminal.pause(betweenAttempts);
  }
}

void readEverything(KavzeigRun& run) {
  run.snapshot = run.platform.clock.read();
  const WallClockTime nowWall = wallClockOf(run.snapshot);
  const std::int32_t nowOffset = run.platform.clock.utcOffsetAt(nowWall, Occurrence::latest);
  run.now = stampAt(wallSeconds(nowWall) - nowOffset, nowOffset);

  run.dataFiles.emplace(run.session, run.options.dataPath);
  readConsistently(run);
  run.dataFiles->close();

  const HoursRecord& r = run.record;
  if (!statusIs(r, statusRunning) && !statusIs(r, statusSwitchedOff)) {
    abortWithMessage(
        run.session.terminal, 2,
        std::string(kav::text::dataFileErrorFirst) + std::string(kav::text::dataFileErrorSecond),
        ExitCode::onWithBadStatus);
  }
  run.running = statusIs(r, statusRunning);
  run.totalHours = decodeSixByteReal(r.totalHours);
  run.lastEvent = recordStamp(run);
  if (run.running) {
    countRunningSession(run);
  }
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
      output = historyReport(run);
      break;
    case Command::metrics:
      output = metricsText(run);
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

KavzeigRun::KavzeigRun(Platform& platformOfRun)
    : platform(platformOfRun), session(platformOfRun, text::programInfo.name) {}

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

std::optional<HistoryRow> runningSession(const KavzeigRun& run) {
  if (!run.running) return std::nullopt;
  HistoryRow row;
  row.kind = HistoryRow::Kind::session;
  row.start = run.lastEvent;
  row.end = run.now;
  row.hours = run.sessionHours;
  row.how = SessionEnd::running;
  row.totalText = decimalText(run.totalHours + run.sessionHours);
  return row;
}

bool historyAgrees(const KavzeigRun& run) {
  if (!run.history.present) return true;  // said otherwise
  if (run.history.events.empty()) return false;
  return run.history.events.back().totalText == decimalText(run.totalHours);
}

std::string decimalText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  const std::string_view written(text);
  // No "-0.0000": a value that rounds to zero has no sign.
  return written == "-0.0000" ? std::string("0.0000") : std::string(written);
}

std::string isoText(const Stamp& stamp) {
  const WallClockTime& w = stamp.wall;
  const int offset = stamp.utcOffset < 0 ? -stamp.utcOffset : stamp.utcOffset;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", w.year, w.month,
                w.day, w.hour, w.minute, w.second, stamp.utcOffset < 0 ? '-' : '+', offset / 3600,
                offset / 60 % 60);
  return text;
}

int runKavzeig(Platform& platform, const std::vector<std::string>& arguments) {
  if (const auto answered = answerInfoRequest(platform, arguments, text::programInfo)) {
    return *answered;
  }
  KavzeigRun kavzeig(platform);
  return runProgram(kavzeig.session, [&] { run(kavzeig, arguments); });
}

}  // namespace kav::viewer
