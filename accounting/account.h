#pragma once

#include <cstdint>
#include <optional>

#include "datafiles/record.h"
#include "platform/clock.h"
#include "runtime/session.h"

namespace kav::accounting {

// What a period is counted on: the record, whose stored event it starts at
// and whose total it goes into; the clock reading it runs to; and the
// session that reports it and ends the run on a record it cannot use.
struct Account {
  Account(Session& sessionOfRun, HoursRecord& counted, const ClockSnapshot& runsTo,
          std::optional<std::int32_t> offsetAtEnd = std::nullopt)
      : session(sessionOfRun), record(counted), end(runsTo), endUtcOffset(offsetAtEnd) {}

  Session& session;
  HoursRecord& record;  // counting steps its date to the end's
  const ClockSnapshot& end;
  // The offset from UTC in force at `end` where it is known (which pass of
  // a repeated hour); otherwise the zone rules of the session's clock tell.
  std::optional<std::int32_t> endUtcOffset;
  // The stored event's offset where its anchor knows it (which pass of a
  // repeated hour it was); otherwise it counts as the earliest instant.
  std::optional<std::int32_t> startUtcOffset;
  // Days stepped by the current elapsedHours call.
  std::int64_t dayCount = 0;
};

// A stored record that cannot be counted: runtime error 201 at the
// logger's location and `step`.
[[noreturn]] void stopWithRangeError(Session& session, std::uint16_t step);

// A stored minute or second below 0 cannot be shown as a time: the run
// ends with its runtime error before anything is counted or written.
void checkStoredTime(Session& session, const HoursRecord& record);

// Adds `period` to the record's total as the six-byte real holds it; a
// total too large for it ends the run with its runtime error.
void addPeriodToTotal(Account& account, double period);

}  // namespace kav::accounting
