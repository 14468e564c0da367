#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/model.h"

namespace kav::viewer {

// Why a command line cannot be run.
enum class CommandLineFault : std::uint8_t {
  none,
  unknownCommand,  // a first word that is no command and no directory
  unknownOption,
  missingValue,
  badDate,
  directoryWithoutSlash,
  twice,  // a second form or grouping
  notForCommand,
  periodBackwards,
};

// What the words after the program name ask for. Command words in any
// case; options as GNU programs take them, also after the other words;
// words after the directory are ignored.
struct CommandLine {
  Options options;
  bool commandGiven = false;
  bool help = false;  // --help anywhere before "--"
  CommandLineFault fault = CommandLineFault::none;
  std::string word;  // the one at fault, as typed
};

// One pass over the words: its cost grows with their number, no faster.
CommandLine readCommandLine(const std::vector<std::string>& arguments);

// The options of a command line that can be run; empty for any other.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments);

// A day as kavzeig writes it (24.12.2026) or in ISO 8601 (2026-12-24), the
// year in four digits, day and month with or without a leading zero; empty
// unless the calendar has that day.
std::optional<CalendarDate> parseDay(std::string_view text);

// The options to run with. For --help it writes the usage of the command
// to standard output and gives none; a fault ends the program with one
// line on standard error.
std::optional<Options> optionsToRun(KavzeigRun& run, const std::vector<std::string>& arguments);

}  // namespace kav::viewer
