#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "common/data_files.h"
#include "common/history.h"
#include "common/record.h"
#include "platform/boot_clock.h"
#include "platform/clock.h"

namespace kav {

// Appends the line of `entry` to KAVLOR.LOG in the open directory of
// `files`, created where missing, synced. The history follows the record
// and never steers it: a failure is one warning line of the run's program,
// and nothing else of the run changes.
void appendHistoryLine(DataFiles& files, const HistoryEntry& entry);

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
// kavedit's save at the clock's time: every field that changed from
// `before` to `after`, with its old value.
HistoryEntry editEntryOf(const HoursRecord& before, const HoursRecord& after, Clock& clock);

}  // namespace kav
