/*
 * Opens the history once, notes its length and reads it by position up to there, line by line or
 * only at its end. openHistory fills the OpenHistory that the read functions work on, which expect
 * a file it reported as read. In a full read each whole line passes through takeLine, which parses
 * it, checks it against the chain, adds it to the summary and hands it to the caller's sinks. The
 * shorter way reads one tail and takes the last line, or the sums, from that.
 */
#include "viewer/history_reader.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "datafiles/data_file_names.h"
#include "runtime/program_end.h"

namespace kav::viewer {

namespace {

using Handle = FileSystem::Handle;

// A read of this size keeps the memory flat and the calls few.
constexpr std::size_t pieceSize = 64 * 1024;
// Longer than any line the programs write; a longer one is damaged.
constexpr std::size_t longestLine = 16 * 1024;

void warn(DataFiles& files, std::string_view reason) {
  std::string line = files.historyName();
  line += ": open: ";
  line += reason;
  writeStandardErrorLine(files.session(), Priority::warning, line);
}

// Takes the error's own reason first, then what follows the last ": " of its description, so "a:
// b: c" gives "c". A description without that mark gives the bare code, such as "error 5".
std::string reasonOf(const IoError& error) {
  if (!error.reason.empty()) return std::string(error.reason);
  const std::string described = describe(error);
  const std::size_t colon = described.rfind(": ");
  return colon == std::string::npos ? "error " + std::to_string(error.code)
                                    : described.substr(colon + 2);
}

// Why the entry found or the file opened is none the writers would append to.
std::string_view refusalOf(const FileStatus& status) {
  if (status.isSymlink || !status.isRegular) return "not a regular file";
  if (status.links > 1) return "more than one name";
  return {};
}

// The summary's part of a sound line.
void count(HistoryFile& history, const LoggedEvent& event) {
  if (history.sums) history.sums = sumsAfter(*history.sums, event.entry);
  switch (event.kind()) {
    case HistoryEvent::booked:
    case HistoryEvent::switchedOff:
      history.sessionHours += event.hours.value_or(0.0);
      break;
    case HistoryEvent::edited:
      // A correction from 100.0 to 98.5 adds -1.5. Without a record of the state before, the
      // change is unknown and adds nothing.
      if (const auto before = recordBeforeOf(event.entry)) {
        history.correctionHours += event.totalHours() - before->total;
      }
      break;
    case HistoryEvent::created:
      // The three parts restart together so that they still add up to the total: a start of 100, 5
      // session hours and -2 of corrections make 103. The sums run on across a new log.
      history.startHours = event.totalHours();
      history.sessionHours = history.correctionHours = 0.0;
      break;
    case HistoryEvent::switchedOn:
      break;
  }
}

void noteBreak(HistoryFile& history, const HistorySinks& sinks, const ChainBreak& found) {
  ++history.breakCount;
  if (history.breaks.size() < breaksKept) history.breaks.push_back(found);
  if (sinks.broken) sinks.broken(found);
}

// One whole line, its line feed included.
void takeLine(std::string_view line, HistoryChain& chain, HistoryFile& history,
              const HistorySinks& sinks) {
  // Counted before parsing, so the chain gets the line's own number, from 1, for damaged lines
  // too.
  ++history.lines;
  auto event = line.size() > longestLine ? std::nullopt : loggedEventOf(line);
  if (!event) {
    ++history.skipped;
    noteBreak(history, sinks, chain.damaged(history.lines));
    return;
  }
  if (const auto found = chain.follow(*event, history.lines)) {
    noteBreak(history, sinks, *found);
  }
  count(history, *event);
  if (sinks.event) sinks.event(*event);
  // Moved last, as the steps above still read the event. A sink must not keep a pointer to it,
  // because the local is gone once this call returns.
  history.last = std::move(event);
}

}  // namespace

void closeHistory(OpenHistory& open) {
  if (open.file >= 0) static_cast<void>(open.fs->close(open.file));
  open.file = -1;
}

HistoryAccess openHistory(DataFiles& files, OpenHistory& open) {
  FileSystem& fs = files.fileSystem();
  // The old handle is overwritten, not closed, so a caller that opens again closes first, as
  // readConsistently does.
  open = {&fs, -1, 0};
  if (files.historyPath().empty()) {
    warn(files, "the name, cut to 79 characters, is another file's");
    return HistoryAccess::unreadable;
  }
  Entry entry;
  if (const IoError error = fs.find(files.directory(), fileOf(files.historyPath()), entry)) {
    warn(files, reasonOf(error));
    return HistoryAccess::unreadable;
  }
  if (!entry.status.exists) return HistoryAccess::missing;
  std::string refused(refusalOf(entry.status));
  FileStatus opened;
  if (refused.empty()) {
    if (const IoError error = fs.openFileForReading(files.directory(), entry.name, open.file)) {
      // Whatever a failed open left here must not reach closeHistory as a handle.
      open.file = -1;
      refused = reasonOf(error);
    } else if (const IoError failed = fs.statusOf(open.file, opened)) {
      refused = reasonOf(failed);
    } else if (!opened.sameFileAs(entry.status)) {
      refused = "changed while opened";  // nothing swapped in between the look and the open
    } else {
      // The same test on the open file, as a second name may have been added since the look.
      refused = refusalOf(opened);
    }
  }
  if (!refused.empty()) {
    closeHistory(open);
    warn(files, refused);
    return HistoryAccess::unreadable;
  }
  open.size = opened.size;
  return HistoryAccess::read;
}

void readHistoryLines(OpenHistory& open, const HoursRecord* record, HistoryFile& history,
                      const HistorySinks& sinks) {
  // The counts add to what history already holds, and its last event stays if no line is sound, so
  // the caller passes a fresh one.
  history.present = history.wholly = true;
  history.sums = HistorySums{};
  HistoryChain chain;
  std::vector<std::uint8_t> piece(pieceSize);
  std::string pending;  // the start of a line the next piece ends
  std::uint64_t at = 0;
  while (at < open.size) {
    // Never asks past the noted length, so lines appended later stay out. With full reads, 150000
    // bytes come as 65536, 65536 and 18928.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, open.size - at));
    std::size_t got = 0;
    // A read that gives no bytes must end the loop too, or it would ask for the same place
    // forever.
    if (open.fs->readAt(open.file, at, std::span(piece).first(wanted), got) != ioOk || got == 0) {
      break;  // what is left counts as one torn line
    }
    at += got;
    std::string_view bytes(reinterpret_cast<const char*>(piece.data()), got);
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
      if (pending.empty()) {
        takeLine(bytes.substr(0, end + 1), chain, history, sinks);
      } else {
        pending.append(bytes.substr(0, end + 1));
        takeLine(pending, chain, history, sinks);
        pending.clear();
      }
      bytes.remove_prefix(end + 1);
    }
    // Of a line too long to be sound only its start is kept.
    const std::size_t room = pending.size() > longestLine ? 0 : longestLine + 1 - pending.size();
    // pending stops growing here at 16385 bytes, one above longestLine, so takeLine still finds
    // the line too long once its end arrives.
    pending.append(bytes.substr(0, std::min(bytes.size(), room)));
  }
  closeHistory(open);
  if (!pending.empty() || at < open.size) {
    ++history.lines;
    ++history.skipped;  // torn: the rest of the line never came
    noteBreak(history, sinks, chain.damaged(history.lines));
  }
  if (record == nullptr) return;
  if (const auto found = chain.end(*record)) noteBreak(history, sinks, *found);
}

std::vector<std::uint8_t> tailOf(const OpenHistory& open, bool& fromStart) {
  const std::uint64_t from = open.size > historyTailSize ? open.size - historyTailSize : 0;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(open.size - from));
  std::size_t got = 0;
  // A failed read leaves an empty tail and a short one just the bytes that came, so a caller that
  // needs it complete compares its size.
  if (open.fs->readAt(open.file, from, tail, got) != ioOk) got = 0;
  tail.resize(got);
  fromStart = from == 0;
  return tail;
}

void readLastHistoryLine(const OpenHistory& open, HistoryFile& history) {
  history.present = true;
  bool fromStart = false;
  const std::vector<std::uint8_t> tail = tailOf(open, fromStart);
  const std::string_view bytes(reinterpret_cast<const char*>(tail.data()), tail.size());
  if (const auto line = lastWholeLine(bytes, fromStart)) history.last = loggedEventOf(*line);
}

void readHistorySums(OpenHistory& open, const HoursRecord* record, HistoryFile& history) {
  bool fromStart = false;
  const std::vector<std::uint8_t> tail = tailOf(open, fromStart);
  const std::string_view bytes(reinterpret_cast<const char*>(tail.data()), tail.size());
  // A tail that is not the whole file yet read as short is no end.
  const bool whole = tail.size() == std::min<std::uint64_t>(open.size, historyTailSize);
  // Sums found at the end save the full read, but then neither lines nor breaks are counted and
  // the record is not compared.
  if (const auto sums = whole ? sumsAtEnd(bytes, fromStart) : std::nullopt) {
    history.present = true;
    history.sums = sums;
    if (const auto line = lastWholeLine(bytes, fromStart)) history.last = loggedEventOf(*line);
    closeHistory(open);
    return;
  }
  readHistoryLines(open, record, history, {});
}

void readHistoryEnd(OpenHistory& open, HistoryFile& history) {
  readLastHistoryLine(open, history);
  closeHistory(open);
}

}  // namespace kav::viewer
