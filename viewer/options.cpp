#include "viewer/options.h"

#include "common/command_line.h"
#include "common/console_text.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {

namespace {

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

}  // namespace kav::viewer
