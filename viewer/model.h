#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "datafiles/data_files.h"
#include "datafiles/record.h"
#include "platform/platform.h"
#include "runtime/session.h"
#include "sidefiles/anchor.h"
#include "sidefiles/sign_of_life.h"
#include "viewer/error_console.h"
#include "viewer/history_reader.h"
#include "viewer/history_rows.h"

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

// Everything one run of kavzeig works on. A running session is counted
// as a switch-off now would count it.
struct KavzeigRun {
  explicit KavzeigRun(Platform& platformOfRun);

  Platform& platform;  // the report goes to its standard output
  // What the session says, errors and runtime errors alike, goes to
  // standard error.
  ErrorLineConsole messages;
  Platform messagesPlatform;
  Session session;
  std::optional<DataFiles> dataFiles;  // locked, shared, while it reads
  HoursRecord record;
  ClockSnapshot snapshot;  // the clock, read once
  BootMoment bootNow;      // the boot clock, read with it
  Options options;
  HistoryFile history;
  OpenHistory historyFile;  // open from the lock until it is read
  std::optional<SignOfLife> signOfLife;
  // The anchor of the stored switch-on, where one names it.
  std::optional<Anchor> switchOnAnchor;

  Stamp now;
  Stamp lastEvent;  // the record's time and date
  bool running = false;
  double totalHours = 0.0;  // the record's
  // The running session so far, as kavlor AUS would book it now; 0 with a
  // clock before its switch-on that no boot clock makes up for.
  double sessionHours = 0.0;
  bool clockBeforeSwitchOn = false;
  // A status or month the programs cannot count: VERLAUF still shows the
  // history and says so.
  bool recordBad = false;
};

// The running session as a row of the history, when there is one.
std::optional<HistoryRow> runningSession(const KavzeigRun& run);

// The last total of the history against the record's, at 4 decimals;
// true when there is nothing to say (no history, or a bad record).
bool historyAgrees(const KavzeigRun& run);

}  // namespace kav::viewer
