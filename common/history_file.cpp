/*
 * Turns hour records into history entries and appends them as lines to a log beside the data
 * files. The entry builders only fill a HistoryEntry from records and clocks; the file is touched
 * in append and writeLine alone. A switch event builds its entry at once and hands it to the data
 * files to be written after the next save, while appendHistoryLine writes immediately. Errors
 * travel up as IoError and end in one warning, so callers get no result to check.
 */
#include "common/history_file.h"

#include <array>
#include <span>
#include <string>

#include "common/program_end.h"
#include "platform/calendar.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

// A length of zero gives an empty text; any other length gives exactly one character.
std::string statusOf(const HoursRecord& record) {
  return record.statusLength != 0 ? std::string(1, static_cast<char>(record.statusCharacter)) : "";
}

WallClockTime stampOf(const HoursRecord& r) {
  return {r.year, r.month, r.day, r.hour, r.minute, r.second};
}

RecordTime recordTimeOf(const HoursRecord& r) { return {r.hour, r.minute, r.second}; }
RecordDate recordDateOf(const HoursRecord& r) { return {r.year, r.month, r.day}; }

// The history left alone by a rule of ours: the open refused, and why.
IoError refusedHistory(DataFiles& files, std::string_view why) {
  // Without a usable path the error still needs a name to show, so the fixed file name stands in.
  std::string name =
      files.historyPath().empty() ? std::string(historyFileName) : files.historyPath();
  return {ioerr::accessDenied, std::move(name), systemCall::open, 0, why};
}

// The one write of the line, after a line end of its own when the last
// line was torn, so that it stays one damaged line and spoils no other.
IoError writeLine(FileSystem& fs, Handle file, const std::string& name, bool created,
                  std::uint64_t size, const std::string& line) {
  std::string bytes;
  // With a size of 120 the byte at 119 is read; if it is not a line end, the new bytes start with
  // one and go in at offset 120. A new or empty file has no last line to check.
  if (!created && size > 0) {
    std::array<std::uint8_t, 1> last{};
    std::size_t count = 0;
    if (IoError error = fs.readAt(file, size - 1, last, count)) {
      return error;
    }
    if (count != 1 || last[0] != '\n') {
      bytes = "\n";
    }
  }
  bytes += line;
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::size_t written = 0;
  if (IoError error = fs.writeAt(file, size, data, written)) {
    return error;
  }
  // Whatever part was written stays in the file. If it lacks a line end, the next append supplies
  // one before its own line.
  if (written != data.size()) {
    return partlyWritten(name);
  }
  return fs.sync(file);
}

// Checks come before the file is opened, so a refused history is neither created nor changed. The
// first failure ends the work and is returned.
IoError append(DataFiles& files, const std::string& line) {
  if (files.historyPath().empty()) {
    return refusedHistory(files, "the name, cut to 79 characters, is another file's");
  }
  FileSystem& fs = files.fileSystem();
  if (IoError error = files.open()) {
    error.name = files.historyPath();  // the directory the history is in
    return error;
  }
  Entry entry;
  if (IoError error = fs.find(files.directory(), fileOf(files.historyPath()), entry)) {
    return error;
  }
  const FileStatus& status = entry.status;
  // A missing file passes these checks and is created by the open below.
  if (status.exists && (status.isSymlink || !status.isRegular)) {
    return refusedHistory(files, "not a regular file");
  }
  // With a second hard link the same content belongs to another name too, and appending would
  // change it there.
  if (status.exists && status.links > 1) {
    return refusedHistory(files, "more than one name");
  }
  // As with the data files, a read-only file is left alone even by root.
  if (status.exists && status.readOnly) {
    return refusedHistory(files, "read-only file, left alone");
  }
  Handle file = -1;
  bool created = false;
  std::uint64_t size = 0;
  if (IoError error = fs.openForAppend(files.directory(), entry.name, 0666, file, created, size)) {
    return error;
  }
  // The file is closed whether or not the write succeeded, and a write error takes precedence over
  // one from the close.
  IoError failure = writeLine(fs, file, files.pathOf(entry.name), created, size, line);
  IoError closed = fs.close(file);
  if (!failure && closed) {
    failure = std::move(closed);
  }
  // A new name lasts only with its directory: its failure is the history's.
  if (!failure && created) {
    failure = fs.sync(files.directory());
    if (failure) {
      failure.name = files.historyPath();
    }
  }
  return failure;
}

}  // namespace

void appendHistoryLine(DataFiles& files, const HistoryEntry& entry) {
  if (const IoError error = append(files, formatHistoryLine(entry))) {
    warn(files.session(), error);
  }
}

void appendAfterSave(DataFiles& files, HistoryEntry entry) {
  // The entry moves into the callback because the caller's copy is gone by then; `files` is held
  // by reference and must still exist when it runs.
  files.afterNextSave([&files, entry = std::move(entry)] { appendHistoryLine(files, entry); });
}

void appendAfterSave(DataFiles& files, std::function<std::optional<HistoryEntry>()> entry) {
  files.afterNextSave([&files, entry = std::move(entry)] {
    if (const auto made = entry()) {
      appendHistoryLine(files, *made);
    }
  });
}

void noteSwitchInHistory(DataFiles& files, HistoryEvent event, const HoursRecord& record,
                         const HoursRecord* switchedOn, double period, std::string_view cause,
                         std::optional<std::int32_t> switchOnOffset) {
  Platform& platform = files.session().platform;
  // Built now rather than at the save, so later changes to the record do not reach the line.
  HistoryEntry entry = historyEntryOf(event, record, platform.clock);
  if (switchedOn != nullptr) {
    addPeriodFields(entry, *switchedOn, period, platform.clock, switchOnOffset);
  }
  // Only a switch-off caused by a suspend gets this field; any other cause is dropped silently.
  if (event == HistoryEvent::switchedOff && cause == suspendCause) {
    entry.fields.push_back({std::string(history_key::cause), std::string(suspendCause)});
  }
  addBootField(entry, platform.bootClock);
  appendAfterSave(files, std::move(entry));
}

HistoryEntry historyEntryOf(HistoryEvent event, const HoursRecord& record, Clock& clock) {
  HistoryEntry entry;
  // A wall clock time can occur twice when clocks go back. If 03:00 at UTC+2 becomes 02:00 at
  // UTC+1, then 02:30 is taken here as the later one, at UTC+1.
  const WallClockTime stamp = stampOf(record);
  // The stamp is the clock's last reading, or the time set in the clock dialog.
  entry.time = {stamp, clock.utcOffsetAt(stamp, Occurrence::latest)};
  entry.event = event;
  entry.status = statusOf(record);
  entry.total = decodeSixByteReal(record.totalHours);
  return entry;
}

void addPeriodFields(HistoryEntry& entry, const HoursRecord& switchedOn, double hours, Clock& clock,
                     std::optional<std::int32_t> switchOnOffset) {
  const WallClockTime stamp = stampOf(switchedOn);
  // A kept offset settles which of two equal clock times was meant; without one the earlier is
  // chosen, unlike the entry's own stamp.
  const HistoryTime since{stamp,
                          switchOnOffset.value_or(clock.utcOffsetAt(stamp, Occurrence::earliest))};
  entry.fields.push_back({std::string(history_key::since), isoTimeText(since)});
  entry.fields.push_back({std::string(history_key::hours), historyHoursText(hours)});
}

void addBootField(HistoryEntry& entry, BootClock& bootClock) {
  const std::string id = bootClock.bootId();
  if (!id.empty()) {
    entry.fields.push_back({std::string(history_key::boot), id});
  }
}

// The entry's time is the moment of the edit, read from the clock, not the stamp in either record.
// Status and total come from the new record, and old values are added only for what differs.
HistoryEntry editEntryOf(const HoursRecord& before, const HoursRecord& after, Clock& clock) {
  namespace k = history_key;
  HistoryEntry entry;
  const WallClockTime now = wallClockOf(clock.read());
  entry.time = {now, clock.utcOffsetAt(now, Occurrence::latest)};
  entry.event = HistoryEvent::edited;
  entry.status = statusOf(after);
  entry.total = decodeSixByteReal(after.totalHours);
  const auto was = [&entry](std::string_view key, std::string value) {
    entry.fields.push_back({std::string(k::wasPrefix) + std::string(key), std::move(value)});
  };
  const bool timeChanged = recordTimeOf(before) != recordTimeOf(after);
  const bool dateChanged = recordDateOf(before) != recordDateOf(after);
  // The whole new stamp when any part of it changed.
  if (timeChanged || dateChanged) {
    // If only the time changed, both new time and new date are listed, but only the old time
    // follows.
    entry.fields.push_back({std::string(k::time), recordTimeText(recordTimeOf(after))});
    entry.fields.push_back({std::string(k::date), recordDateText(recordDateOf(after))});
  }
  if (before.statusLength != after.statusLength ||
      before.statusCharacter != after.statusCharacter) {
    was(k::status, historyStatusText(statusOf(before)));
  }
  if (timeChanged) {
    was(k::time, recordTimeText(recordTimeOf(before)));
  }
  if (dateChanged) {
    was(k::date, recordDateText(recordDateOf(before)));
  }
  // Totals are compared in their stored form and decoded only for the text.
  if (before.totalHours != after.totalHours) {
    was(k::total, historyHoursText(decodeSixByteReal(before.totalHours)));
  }
  return entry;
}

}  // namespace kav
