#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/data_directory.h"
#include "datafiles/record.h"
#include "sidefiles/history_file.h"
#include "viewer/history_chain.h"
#include "viewer/history_line.h"

namespace kav::viewer {

// Missing and unreadable are told apart: a FIFO, a directory, a symbolic
// link, a file with a further name or without read permission is no
// missing history.
enum class HistoryAccess : std::uint8_t { read, missing, unreadable };

// KAVLOR.LOG as read, without keeping its lines: its complete, sound lines
// counted and summed; a line without its line feed (torn by a crash), with
// a wrong check sum or of another form is skipped and counted.
struct HistoryFile {
  HistoryAccess access = HistoryAccess::missing;
  bool present = false;   // read, wholly or its last line
  bool wholly = false;    // every line, not only the last
  std::size_t lines = 0;  // skipped ones included
  std::size_t skipped = 0;
  std::optional<LoggedEvent> last;  // the last sound line
  // The hours of every AUS and NACH line in ten-thousandths, as written,
  // however many NEU lines came between, and the NACH lines: what a
  // counter may add up. Summed over every line, or taken from the end
  // where its lines carry them; none where neither is known.
  std::optional<HistorySums> sums;
  // Since the last NEU line, which started at startHours: the hours of the
  // AUS and NACH lines and what EDIT lines changed the total by, so that
  // the three add up to the last total of a whole history.
  double startHours = 0.0;
  double sessionHours = 0.0;
  double correctionHours = 0.0;
  std::vector<ChainBreak> breaks;  // the first few
  std::size_t breakCount = 0;
};

// As many breaks as the summary keeps; the list shows every one where it is.
inline constexpr std::size_t breaksKept = 100;

// The history as a run found it while it held the lock: the file open for
// reading and its length then. Lines appended later belong to a record
// the run has not read.
struct OpenHistory {
  FileSystem* fs = nullptr;
  FileSystem::Handle file = -1;
  std::uint64_t size = 0;
};

// Opens KAVLOR.LOG of `files` for reading as the writers open it for
// appending: never through a symbolic link, only a regular file with one
// name. A refusal or failure is a warning on standard error in the
// writers' form ("kavzeig: KAVLOR.LOG: open: not a regular file").
HistoryAccess openHistory(DataFiles& files, OpenHistory& open);

// What the caller does with each sound line and each break as it comes.
struct HistorySinks {
  std::function<void(const LoggedEvent&)> event;
  std::function<void(const ChainBreak&)> broken;
};

// Every line of the open history up to its length, read in pieces and
// followed as a chain, then its end against `record` unless that is
// null (a bad record); closes the file.
void readHistoryLines(OpenHistory& open, const HoursRecord* record, HistoryFile& history,
                      const HistorySinks& sinks);
// Only the last line, read from the end, the file left open.
void readLastHistoryLine(const OpenHistory& open, HistoryFile& history);
// The same, then the file closed: what the status needs.
void readHistoryEnd(OpenHistory& open, HistoryFile& history);
// The sums from the history's end where it carries them, else from every
// line as readHistoryLines reads them; closes the file.
void readHistorySums(OpenHistory& open, const HoursRecord* record, HistoryFile& history);
// Closes the file, where it is open.
void closeHistory(OpenHistory& open);

}  // namespace kav::viewer
