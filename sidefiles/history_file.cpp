/*
 * Adds events to the history file beside the data files. A switch or an edit is first made into an
 * entry from the record and the clocks, and then handed over to be appended after the next save.
 * The append checks what kind of file it finds, reads its tail, adds the fields that depend on
 * that tail, and writes the line at the end. The running sums on some lines spare it from reading
 * the whole history. Since gap= and the sums are worked out from hours=, the period's fields must
 * be in the entry before it is appended.
 */
#include "sidefiles/history_file.h"

#include <array>
#include <span>
#include <string>

#include "platform/calendar.h"
#include "runtime/program_end.h"

namespace kav {

namespace {

using Handle = FileSystem::Handle;

// history_key::wasPrefix and the key, as an EDIT line names old values.
constexpr std::string_view wasStatusKey = "was.status";
// Spelled out in full, so it must change together with the prefix and the key: recordBeforeOf, not
// finding it, would take the new total for the old one.
constexpr std::string_view wasTotalKey = "was.total";

// The length decides: with length zero the character is ignored, whatever it holds.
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
  std::string name = files.historyName();
  return {ioerr::accessDenied, std::move(name), systemCall::open, 0, why};
}

// The end of the history as an append finds it: whether its last line
// is torn, and its last whole line, where that one is sound.
struct Tail {
  // When this is set, `last` may still hold the whole line in front of the torn one, but `sums` is
  // empty, as the torn line may have added a period.
  bool torn = false;
  std::optional<HistoryEntry> last;
  std::optional<HistorySums> sums;
};

IoError readTail(FileSystem& fs, Handle file, std::uint64_t size, Tail& tail) {
  // A longer history is entered somewhere in the middle of a line. `from == 0` tells the helpers
  // below whether the first line in the buffer can be taken as whole.
  const std::uint64_t from = size > historyTailSize ? size - historyTailSize : 0;
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  std::span buffer(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  std::size_t count = 0;
  if (IoError error = fs.readAt(file, from, buffer, count)) {
    return error;
  }
  // Fewer bytes than asked for may arrive; the zero bytes left over would otherwise look like a
  // torn line.
  bytes.resize(count);
  tail.torn = !bytes.empty() && bytes.back() != '\n';
  if (const auto line = lastWholeLine(bytes, from == 0)) tail.last = parseHistoryLine(*line);
  tail.sums = sumsAtEnd(bytes, from == 0);
  return {};
}

// Asked both when a line is written and when the tail is searched, so the search stops at the
// newest line that could hold sums.
bool carriesSums(HistoryEvent event) {
  return event == HistoryEvent::switchedOff || event == HistoryEvent::booked ||
         event == HistoryEvent::created;
}

// sessions= and booked= on a line that carries them, where the sums before
// it are known; none is written rather than a guess.
void addSumFields(HistoryEntry& entry, const std::optional<HistorySums>& before) {
  // With sessions=10.0000 and booked=1 before it, a NACH line of hours=2.5000 gets
  // sessions=12.5000 and booked=2. A NEU line repeats the sums unchanged.
  if (!carriesSums(entry.event) || !before) return;
  const auto after = sumsAfter(*before, entry);
  if (!after) return;
  entry.fields.push_back(
      {std::string(history_key::sessions), historyUnitsText(after->sessionUnits)});
  entry.fields.push_back({std::string(history_key::booked), historyCountText(after->booked)});
}

// gap= where the history's end is not the record before the event;
// was.total= on a NEU line after an earlier history. A history that
// begins here has nothing before it to miss.
void markWhatIsMissing(HistoryEntry& entry, const Tail& tail) {
  if (entry.event == HistoryEvent::created) {
    // A last line that does not parse leaves the NEU line without was.total=.
    if (tail.last) {
      entry.fields.push_back({std::string(history_key::wasPrefix) + std::string(history_key::total),
                              historyHoursText(tail.last->total)});
    }
    return;
  }
  const auto before = recordBeforeOf(entry);
  if (!before) return;
  // A torn end counts as a gap even if the whole line before it fits, because the torn line was an
  // event too. An AN line of total=100.0000 follows a switched-off line of the same total; after
  // one of 95.0000 it gets gap=100.0000.
  const bool follows = !tail.torn && tail.last && tail.last->status == before->status &&
                       totalsAgree(tail.last->total, before->total);
  if (!follows) {
    entry.fields.push_back({std::string(history_key::gap), historyHoursText(before->total)});
  }
}

// The one write of the line, after a line end of its own when the last
// line was torn, so that it stays one damaged line and spoils no other.
IoError writeLine(FileSystem& fs, Handle file, const std::string& name, bool torn,
                  std::uint64_t size, const std::string& line) {
  const std::string bytes = (torn ? "\n" : "") + line;
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::size_t written = 0;
  if (IoError error = fs.writeAt(file, size, data, written)) {
    return error;
  }
  // What a short write leaves of the line lacks its LF, so the next append finds it torn and
  // starts a line of its own.
  if (written != data.size()) {
    return partlyWritten(name);
  }
  return fs.sync(file);
}

// The tail read, the line marked and written.
IoError appendTo(FileSystem& fs, Handle file, const std::string& name, bool created,
                 std::uint64_t size, HistoryEntry entry) {
  // Here the sums are known to be zero: a first AUS line of hours=3.2500 gets sessions=3.2500.
  if (created || size == 0) {
    addSumFields(entry, HistorySums{});
    return writeLine(fs, file, name, false, size, formatHistoryLine(entry));
  }
  Tail tail;
  if (IoError error = readTail(fs, file, size, tail)) return error;
  // The line is formatted last, as its checksum must cover the fields added here.
  markWhatIsMissing(entry, tail);
  addSumFields(entry, tail.sums);
  return writeLine(fs, file, name, tail.torn, size, formatHistoryLine(entry));
}

IoError append(DataFiles& files, const HistoryEntry& line) {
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
  // Writing through a link would change a file somewhere else.
  if (status.exists && (status.isSymlink || !status.isRegular)) {
    return refusedHistory(files, "not a regular file");
  }
  // With a second hard link the append would also change the file under its other name.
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
  IoError failure = appendTo(fs, file, files.pathOf(entry.name), created, size, line);
  // The file is closed whether or not the append worked. An error of the close counts only when
  // there was none before, so the first cause is the one reported.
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

// Returns nothing and reports its own failures: an entry or a file that is refused costs a
// warning, and the caller goes on.
void appendHistoryLine(DataFiles& files, const HistoryEntry& entry) {
  // A line no reader would read is not written; the log says so instead.
  if (const std::string part = unreadablePart(entry); !part.empty()) {
    const std::string name = files.historyName();
    writeStandardErrorLine(
        files.session(), Priority::warning,
        name + ": not written: " + part + " lies outside what the history holds");
    return;
  }
  if (const IoError error = append(files, entry)) {
    warn(files.session(), error);
  }
}

void appendAfterSave(DataFiles& files, HistoryEntry entry) {
  // The entry is fixed now and moved into the callback, but `files` is held by reference and must
  // still exist when it runs.
  files.afterNextSave([&files, entry = std::move(entry)] { appendHistoryLine(files, entry); });
}

void appendAfterSave(DataFiles& files, std::function<std::optional<HistoryEntry>()> entry) {
  // Here the entry is made only when the callback runs, so whatever `entry` refers to must live
  // until then. If it returns nothing, no line is written.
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
  HistoryEntry entry = historyEntryOf(event, record, platform.clock);
  // Needed for AUS and NACH: without since= and hours= the line would not read back, and
  // appendHistoryLine would refuse it.
  if (switchedOn != nullptr) {
    addPeriodFields(entry, *switchedOn, period, platform.clock, switchOnOffset);
  }
  // Any other cause is dropped silently, and so is this one on another event.
  if (event == HistoryEvent::switchedOff && cause == suspendCause) {
    entry.fields.push_back({std::string(history_key::cause), std::string(suspendCause)});
  }
  addBootField(entry, platform.bootClock);
  appendAfterSave(files, std::move(entry));
}

// In "ab\ncd\nef" the last whole line is "cd\n". In "cd\nef" it is "cd\n" only from the file's
// start; otherwise "cd" may be the end of a longer line.
std::optional<std::string_view> lastWholeLine(std::string_view tail, bool fromStart) {
  const std::size_t end = tail.rfind('\n');
  if (end == std::string_view::npos) return std::nullopt;
  // For an LF at position 0, `end - 1` would wrap round and the search would find the same LF
  // again.
  const std::size_t before = end == 0 ? std::string_view::npos : tail.rfind('\n', end - 1);
  if (before == std::string_view::npos && !fromStart) return std::nullopt;
  const std::size_t start = before == std::string_view::npos ? 0 : before + 1;
  return tail.substr(start, end + 1 - start);
}

std::optional<HistorySums> sumsOf(const HistoryEntry& entry) {
  const auto sessions = entry.field(history_key::sessions);
  const auto booked = entry.field(history_key::booked);
  const auto units = sessions ? parseHistoryUnits(*sessions) : std::nullopt;
  const auto count = booked ? parseHistoryCount(*booked) : std::nullopt;
  // Both or neither: one sum without the other counts as unknown.
  if (!units || !count) return std::nullopt;
  return HistorySums{*units, *count};
}

// Walks back over AN and EDIT lines to the newest line that can carry sums. A damaged line on the
// way ends the search, as it may have added a period. Where the line found has no sums they are
// unknown, so the next line gets none either, and this goes on until a history begins anew.
std::optional<HistorySums> sumsAtEnd(std::string_view tail, bool fromStart) {
  if (!tail.empty() && tail.back() != '\n') return std::nullopt;  // torn
  while (!tail.empty()) {
    const auto line = lastWholeLine(tail, fromStart);
    const auto entry = line ? parseHistoryLine(*line) : std::nullopt;
    if (!entry) return std::nullopt;
    if (carriesSums(entry->event)) return sumsOf(*entry);
    // The tail ends in LF here, so the line found is its very end, and what remains is empty or
    // ends in LF again.
    tail.remove_suffix(line->size());
  }
  // Only lines that add nothing, from the file's start.
  return fromStart ? std::optional<HistorySums>(HistorySums{}) : std::nullopt;
}

std::optional<HistorySums> sumsAfter(const HistorySums& before, const HistoryEntry& entry) {
  HistorySums after = before;
  if (entry.event != HistoryEvent::switchedOff && entry.event != HistoryEvent::booked) {
    return after;
  }
  const auto hours = entry.field(history_key::hours);
  const auto units = hours ? parseHistoryUnits(*hours) : std::nullopt;
  // Added in whole ten-thousandths, so the sum matches the written hours= values exactly, without
  // the drift of adding doubles. On overflow the changed copy is dropped.
  if (!units || __builtin_add_overflow(after.sessionUnits, *units, &after.sessionUnits)) {
    return std::nullopt;
  }
  if (entry.event == HistoryEvent::booked &&
      __builtin_add_overflow(after.booked, std::int64_t{1}, &after.booked)) {
    return std::nullopt;
  }
  return after;
}

std::optional<RecordBefore> recordBeforeOf(const HistoryEntry& entry) {
  namespace k = history_key;
  switch (entry.event) {
    case HistoryEvent::created:
      break;
    case HistoryEvent::switchedOn:
      // A switch-on adds no hours, so the total before it is the same.
      return RecordBefore{std::string(1, static_cast<char>(statusSwitchedOff)), entry.total};
    case HistoryEvent::switchedOff:
    case HistoryEvent::booked: {
      const auto hours = entry.field(k::hours);
      const auto period = hours ? parseHistoryHours(*hours) : std::nullopt;
      if (!period) break;
      // A total of 105.5000 after a period of 5.5000 means a running record of 100.0000 before.
      return RecordBefore{std::string(1, static_cast<char>(statusRunning)), entry.total - *period};
    }
    case HistoryEvent::edited: {
      const auto status = entry.field(wasStatusKey);
      const auto total = entry.field(wasTotalKey);
      // Starts from the values after the edit and puts back those with a "was." field, since an
      // edit names only what it changed.
      RecordBefore before{entry.status, entry.total};
      if (status) before.status = parseHistoryStatus(*status).value_or(entry.status);
      if (total) before.total = parseHistoryHours(*total).value_or(entry.total);
      return before;
    }
  }
  return std::nullopt;
}

bool totalsAgree(double a, double b) {
  // Three values each rounded to half a unit of the fourth decimal, and
  // the six-byte real's own rounding: 39 bits, a few units of 2^-39 of the
  // total.
  const double tolerance = 0.00016 + (a < 0.0 ? -a : a) * 1e-11;
  // Near 100 hours a difference of 0.0001 agrees and one of 0.0002 does not. The part that grows
  // with the total equals the fixed part only at 16 million hours. A total that is not a number
  // agrees with nothing.
  return a - b <= tolerance && b - a <= tolerance;
}

HistoryEntry historyEntryOf(HistoryEvent event, const HoursRecord& record, Clock& clock) {
  HistoryEntry entry;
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
  // A stamp that occurs twice when clocks go back is taken as the first one here, but as the last
  // one for the event itself in historyEntryOf. A known offset takes precedence over both.
  const HistoryTime since{stamp,
                          switchOnOffset.value_or(clock.utcOffsetAt(stamp, Occurrence::earliest))};
  entry.fields.push_back({std::string(history_key::since), isoTimeText(since)});
  entry.fields.push_back({std::string(history_key::hours), historyHoursText(hours)});
}

void addBootField(HistoryEntry& entry, BootClock& bootClock) {
  const std::string id = bootClock.bootId();
  // An id of another form is left out, as valueFits would refuse it and the whole line with it.
  if (isBootId(id)) {
    entry.fields.push_back({std::string(history_key::boot), id});
  }
}

void addUserFields(HistoryEntry& entry, const UserIdentity& user) {
  if (user.uid) {
    entry.fields.push_back({std::string(history_key::uid), std::to_string(*user.uid)});
  }
  // A blank in the name would split the field into two tokens. A user whose name does not qualify
  // is still named by uid=.
  const bool portable = !user.login.empty() && user.login.size() <= 32 &&
                        user.login.find_first_not_of(
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                            "0123456789._-") == std::string::npos;
  if (portable) {
    entry.fields.push_back({std::string(history_key::user), user.login});
  }
}

HistoryEntry editEntryOf(const HoursRecord& before, const HoursRecord& after, Clock& clock) {
  namespace k = history_key;
  HistoryEntry entry;
  // The line bears the time of the edit; the record's own stamp appears only in time= and date=.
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
    // Moving only the day from 24 to 25 writes time=, date= and was.date=, but no was.time=.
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
  // Compared as stored, not as text: a change too small for four decimals still writes was.total=,
  // with the same digits as total=.
  if (before.totalHours != after.totalHours) {
    was(k::total, historyHoursText(decodeSixByteReal(before.totalHours)));
  }
  return entry;
}

}  // namespace kav
