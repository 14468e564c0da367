#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/data_files.h"
#include "common/record.h"
#include "common/session.h"
#include "common/sign_of_life.h"
#include "platform/platform.h"
#include "viewer/history.h"

namespace kav::viewer {

enum class Command : std::uint8_t { status, history, metrics };
enum class Form : std::uint8_t { text, json, csv };

// What the command line asks for.
struct Options {
  Command command = Command::status;
  Form form = Form::text;
  Grouping grouping = Grouping::none;
  std::optional<CalendarDate> from;
  std::optional<CalendarDate> to;
  std::optional<std::string> target;  // --ziel: where kavlor.prom goes
  std::string dataPath;
};

// The words after the program name; empty when they are no valid command
// line. Command words in any case; options as GNU programs take them, also
// after the other words; words after the directory are ignored.
std::optional<Options> parseOptions(const std::vector<std::string>& arguments);

// Everything one run of kavzeig works on. A running session is counted
// as a switch-off now would count it.
struct KavzeigRun {
  explicit KavzeigRun(Platform& platformOfRun);

  Platform& platform;
  Session session;
  std::optional<DataFiles> dataFiles;  // open while it reads
  HoursRecord record;
  ClockSnapshot snapshot;  // the clock, read once
  Options options;
  HistoryFile history;
  std::optional<SignOfLife> signOfLife;

  Stamp now;
  Stamp lastEvent;  // the record's time and date
  bool running = false;
  double totalHours = 0.0;  // the record's
  // The running session so far; 0 with a clock before its switch-on.
  double sessionHours = 0.0;
  bool clockBeforeSwitchOn = false;
};

// The whole run; returns the exit code.
int runKavzeig(Platform& platform, const std::vector<std::string>& arguments);

// The running session as a row of the history, when there is one.
std::optional<HistoryRow> runningSession(const KavzeigRun& run);

// The last total of the history against the record's, at 4 decimals;
// true when there is nothing to say.
bool historyAgrees(const KavzeigRun& run);

// A number as the machine-readable forms write it: 4 decimals, a point.
std::string decimalText(double value);
// "2026-12-25T18:20:05+01:00".
std::string isoText(const Stamp& stamp);

}  // namespace kav::viewer
