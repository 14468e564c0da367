/*
 * Turns the words after the program name into Options or one fault. A single pass takes the
 * options and sets the other words aside; these then give the command and the directory, and only
 * a line still without a fault is checked for options that do not fit together. parseOptions hands
 * out the options or nothing, while optionsToRun also writes the usage or the error line.
 */
#include "viewer/options.h"

#include "platform/calendar.h"
#include "runtime/command_line.h"
#include "runtime/console_text.h"
#include "runtime/program_end.h"
#include "runtime/program_info.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {

namespace {

using Fault = CommandLineFault;

// The value of an option given as "--name=value" or as "--name value";
// `missing` when the name stands last without one.
std::optional<std::string> optionValue(const std::vector<std::string>& words, std::size_t& i,
                                       std::string_view name, bool& missing) {
  const std::string& word = words[i];
  // The size test keeps word[name.size()] inside the word, and the '=' keeps a longer name such as
  // "--vonx" from matching.
  if (word.size() > name.size() && word.compare(0, name.size(), name) == 0 &&
      word[name.size()] == '=') {
    return word.substr(name.size() + 1);
  }
  if (word == name) {
    // The next word is the value whatever it looks like: "--von --json" takes "--json" as the date
    // and ends in a bad date. `i` then stands on the value, so the caller's loop does not read it
    // again.
    missing = i + 1 == words.size();
    if (!missing) return words[++i];
  }
  return std::nullopt;
}

Fault setOnce(Grouping& grouping, Grouping value) {
  // Grouping::none means not set yet, so the same option given twice is a fault too.
  if (grouping != Grouping::none) return Fault::twice;
  grouping = value;
  return Fault::none;
}

Fault setOnce(Form& form, Form value) {
  // No option sets Form::text, so any other form here comes from an earlier --json or --csv.
  if (form != Form::text) return Fault::twice;
  form = value;
  return Fault::none;
}

Fault takeDate(std::optional<CalendarDate>& date, const std::string& text) {
  date = parseDay(text);
  return date ? Fault::none : Fault::badDate;
}

// The option at words[i] (and its value, which may be the next word).
Fault takeOption(Options& options, const std::vector<std::string>& words, std::size_t& i) {
  const std::string& word = words[i];
  if (word == "--json") return setOnce(options.form, Form::json);
  if (word == "--csv") return setOnce(options.form, Form::csv);
  if (word == "--tag") return setOnce(options.grouping, Grouping::day);
  if (word == "--monat") return setOnce(options.grouping, Grouping::month);
  if (word == "--jahr") return setOnce(options.grouping, Grouping::year);
  // optionValue writes `missing` only for the name that matches, so a true value outlasts the
  // calls for the other names.
  bool missing = false;
  if (const auto from = optionValue(words, i, "--von", missing))
    return takeDate(options.from, *from);
  if (const auto to = optionValue(words, i, "--bis", missing)) return takeDate(options.to, *to);
  if (const auto target = optionValue(words, i, "--ziel", missing)) {
    options.target = *target;
    return Fault::none;
  }
  return missing ? Fault::missingValue : Fault::unknownOption;
}

bool endsWithSlash(const std::string& word) { return !word.empty() && word.back() == '/'; }

// The command word, if the first word is one, then the directory.
void takeWords(CommandLine& line, const std::vector<std::string>& positional) {
  // Without words the defaults stay: the status command and an empty dataPath.
  if (positional.empty()) return;
  const std::string command = toUpperAscii(positional[0]);
  line.commandGiven = true;
  if (command == text::commandHistory) {
    line.options.command = Command::history;
  } else if (command == text::commandMetrics) {
    line.options.command = Command::metrics;
  } else if (command != text::commandStatus) {
    line.commandGiven = false;
  }
  const std::size_t directoryAt = line.commandGiven ? 1 : 0;
  if (directoryAt >= positional.size()) return;
  const std::string& directory = positional[directoryAt];
  if (!endsWithSlash(directory)) {
    // After a command the word can only be meant as a directory; in first place it may as well be
    // a mistyped command.
    line.fault = line.commandGiven ? Fault::directoryWithoutSlash : Fault::unknownCommand;
    line.word = directory;
    return;
  }
  line.options.dataPath = directory;
}

// Options that belong to another command, or a period that ends before it begins.
Fault fitsTogether(const Options& options) {
  // Without a command word the command is status, so "--von=1.5.2026" alone is refused here while
  // "--json" alone passes.
  const bool history = options.command == Command::history;
  const bool period = options.from || options.to || options.grouping != Grouping::none;
  if ((period && !history) || (options.form == Form::csv && !history) ||
      (options.form != Form::text && options.command == Command::metrics) ||
      (options.target && options.command != Command::metrics)) {
    return Fault::notForCommand;
  }
  // Equal dates pass: they make a period of one day.
  return options.from && options.to && *options.to < *options.from ? Fault::periodBackwards
                                                                   : Fault::none;
}

// Digits only, 1 to `most` of them.
std::optional<int> number(std::string_view text, std::size_t most) {
  // The limit on the length also keeps the value from overflowing: the callers allow 4 digits at
  // most, so 9999 is the highest.
  if (text.empty() || text.size() > most) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The three parts of "a.b.c" or "a-b-c".
std::optional<std::array<std::string_view, 3>> threeParts(std::string_view text, char separator) {
  const std::size_t first = text.find(separator);
  if (first == text.npos) return std::nullopt;
  const std::size_t second = text.find(separator, first + 1);
  // Exactly two separators are needed: "1.5" and "1.5.2026.3" both give nothing. Empty parts pass
  // here and are refused by number.
  if (second == text.npos || text.find(separator, second + 1) != text.npos) return std::nullopt;
  return std::array<std::string_view, 3>{
      text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
}

std::string faultText(const CommandLine& line, const std::string& word) {
  switch (line.fault) {
    case Fault::unknownCommand:
      return std::string(text::unknownCommandOpening) + word +
             std::string(text::unknownCommandClosing);
    case Fault::unknownOption:
      return std::string(text::unknownOptionOpening) + word + std::string(text::quoteClosing);
    case Fault::missingValue:
      return std::string(text::missingValueOpening) + word + std::string(text::missingValueClosing);
    case Fault::badDate:
      return std::string(text::badDateOpening) + word + std::string(text::badDateClosing);
    case Fault::directoryWithoutSlash:
      return std::string(text::noSlashOpening) + word + std::string(text::noSlashClosing);
    case Fault::twice:
      return std::string(text::twiceOpening) + word + std::string(text::twiceClosing);
    case Fault::notForCommand:
      return std::string(text::notForCommand);
    case Fault::periodBackwards:
    case Fault::none:
      break;
  }
  return std::string(text::periodBackwards);
}

std::string_view usageOf(const CommandLine& line) {
  // The command alone cannot tell a status asked for from the default, so commandGiven decides
  // whether the general usage is shown.
  if (!line.commandGiven) return text::programInfo.usage;
  switch (line.options.command) {
    case Command::status:
      return text::statusUsage;
    case Command::history:
      return text::historyUsage;
    case Command::metrics:
      break;
  }
  return text::metricsUsage;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments) {
  const std::vector<std::string> words = parameters(arguments);
  CommandLine line;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is an ordinary word, and so is everything after "--".
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      positional.push_back(word);
      continue;
    }
    // takeOption may move i on to the value, so the place of the option is kept: a bad date is
    // reported by its value, any other fault by the option.
    const std::size_t at = i;
    Fault fault = Fault::none;
    if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help") {
      // The loop goes on, so that a command word after --help still chooses the usage.
      line.help = true;
    } else {
      fault = word[1] == '-' ? takeOption(line.options, words, i) : Fault::unknownOption;
    }
    if (fault != Fault::none && line.fault == Fault::none) {
      line.fault = fault;
      line.word = fault == Fault::badDate ? words[i] : words[at];
    }
  }
  // takeWords runs even after a fault, because --help needs the command, and it may write a fault
  // of its own over this one.
  const Fault earlier = line.fault;
  const std::string earlierWord = line.word;
  takeWords(line, positional);
  if (earlier != Fault::none) {
    line.fault = earlier;  // the first fault of the line is the one it tells
    line.word = earlierWord;
  }
  if (line.fault == Fault::none) line.fault = fitsTogether(line.options);
  return line;
}

std::optional<Options> parseOptions(const std::vector<std::string>& arguments) {
  CommandLine line = readCommandLine(arguments);
  if (line.help || line.fault != Fault::none) return std::nullopt;
  return std::move(line.options);
}

std::optional<CalendarDate> parseDay(std::string_view text) {
  const auto german = threeParts(text, '.');
  const auto iso = german ? std::nullopt : threeParts(text, '-');
  if (!german && !iso) return std::nullopt;
  const auto& parts = german ? *german : *iso;
  // The separator sets the order: 24.12.2026 has the year at index 2, 2026-12-24 at index 0. The
  // month is in the middle in both.
  const auto year = number(parts[german ? 2 : 0], 4);
  const auto month = number(parts[1], 2);
  const auto day = number(parts[german ? 0 : 2], 2);
  // number accepts fewer digits than its limit, so the length of the year is tested apart;
  // 24.12.26 is refused.
  if (!year || !month || !day || parts[german ? 2 : 0].size() != 4) return std::nullopt;
  // A day the calendar has comes back from its day number unchanged.
  std::int64_t backYear = 0;
  int backMonth = 0;
  int backDay = 0;
  civilFromDays(daysFromCivil(*year, *month, *day), backYear, backMonth, backDay);
  if (*month < 1 || *month > 12 || backYear != *year || backMonth != *month || backDay != *day) {
    return std::nullopt;
  }
  return CalendarDate{*year, *month, *day};
}

std::optional<Options> optionsToRun(KavzeigRun& run, const std::vector<std::string>& arguments) {
  CommandLine line = readCommandLine(arguments);
  // Help goes before any fault: "--help --xyz" shows the usage.
  if (line.help) {
    writeUsage(run.platform, usageOf(line));
    return std::nullopt;
  }
  if (line.fault != Fault::none) {
    // On standard error and at once: a script reading standard output gets
    // nothing, and nobody waits for a pause.
    run.platform.console.writeErrorLine(
        std::string(run.session.program) + ": " +
        faultText(line, run.session.terminal.fromLocale(line.word)));
    endProgram(ExitCode::wrongCommand);
  }
  return std::move(line.options);
}

}  // namespace kav::viewer
