#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/data_files.h"
#include "datafiles/record.h"
#include "platform/boot_clock.h"
#include "platform/clock.h"
#include "platform/user_identity.h"
#include "sidefiles/history.h"

namespace kav {

// Appends the line of `entry` to KAVLOR.LOG in the open directory of
// `files`, created where missing, synced. The history follows the record
// and never steers it: a failure is one warning line of the run's program,
// and nothing else of the run changes. Where the history's last line is
// not the record before the event (an append failed, a line was torn,
// the file is new), the line gets gap= with the total before the event,
// so the loss stays visible; a NEU line gets was.total= with the total
// the history ended with.
void appendHistoryLine(DataFiles& files, const HistoryEntry& entry);

// The record before the event of a line, as far as the line tells: the
// status and total the line before it should end with. None for NEU,
// which starts anew.
struct RecordBefore {
  std::string status;
  double total = 0.0;
};
std::optional<RecordBefore> recordBeforeOf(const HistoryEntry& entry);
// Whether two totals of the history are one, each as written with four
// decimals: a sum of such values may be off by a unit of the last place,
// and a large total by what the record's six-byte real can hold.
bool totalsAgree(double a, double b);

// The end of the history that holds its last line: more than any line
// the programs write.
inline constexpr std::size_t historyTailSize = 4096;
// The last line of `tail` that ends in a line feed, its line feed
// included; none when its start is not in `tail` (unless `fromStart`,
// the tail begins the file) or no line ends there.
std::optional<std::string_view> lastWholeLine(std::string_view tail, bool fromStart);

// The running sums a history carries on its AUS, NACH and NEU lines, in
// sessions= and booked=.
struct HistorySums {
  std::int64_t sessionUnits = 0;  // ten-thousandths of an hour
  std::int64_t booked = 0;
  friend bool operator==(const HistorySums&, const HistorySums&) = default;
};
// The sums a line carries; none when it carries none.
std::optional<HistorySums> sumsOf(const HistoryEntry& entry);
// The sums of the whole history that `tail` ends: those its last carrying
// line gives, where every line after it is sound and adds nothing to them
// (AN, EDIT). None where the end is torn, a line on the way is damaged or
// of an old writer, or no carrying line is in `tail` (`fromStart` as for
// lastWholeLine).
std::optional<HistorySums> sumsAtEnd(std::string_view tail, bool fromStart);
// `before` with the line of `entry` added; none where a sum would overflow.
std::optional<HistorySums> sumsAfter(const HistorySums& before, const HistoryEntry& entry);

// The line of `entry`, appended once the next save of `files` is durable
// and while its lock is held, so lines come in the order of the saves.
void appendAfterSave(DataFiles& files, HistoryEntry entry);
// The same with the entry made at that moment; none, no line.
void appendAfterSave(DataFiles& files, std::function<std::optional<HistoryEntry>()> entry);

// The line of a switch-on or switch-off of this boot whose record
// the next save stores: `switchedOn` the record before a switch-off,
// `cause` what the history says of why, `switchOnOffset` the switch-on's
// offset from UTC where its anchor kept it.
void noteSwitchInHistory(DataFiles& files, HistoryEvent event, const HoursRecord& record,
                         const HoursRecord* switchedOn = nullptr, double period = 0.0,
                         std::string_view cause = {},
                         std::optional<std::int32_t> switchOnOffset = std::nullopt);

// The record after an event: its stamp with the offset in force at it,
// its status and total.
HistoryEntry historyEntryOf(HistoryEvent event, const HoursRecord& record, Clock& clock);
// since= and hours= of a switch-off that ended the switch-on stamped in
// `switchedOn`: at `switchOnOffset` where the switch-on's anchor kept it,
// otherwise at its earliest occurrence, as the logger then counts.
void addPeriodFields(HistoryEntry& entry, const HoursRecord& switchedOn, double hours, Clock& clock,
                     std::optional<std::int32_t> switchOnOffset = std::nullopt);
// boot= where the boot id is known.
void addBootField(HistoryEntry& entry, BootClock& bootClock);
// uid= and user= of who made a correction, as far as the system knows:
// a login name only of the portable form ([A-Za-z0-9._-], at most 32).
void addUserFields(HistoryEntry& entry, const UserIdentity& user);
// kavedit's save at the clock's time: every field that changed from
// `before` to `after`, with its old value.
HistoryEntry editEntryOf(const HoursRecord& before, const HoursRecord& after, Clock& clock);

}  // namespace kav
