#pragma once

#include <optional>

#include "accounting/account.h"

namespace kav::accounting {

// Hours from the stored event to the account's end: the calendar's hours,
// corrected by any change of the local offset from UTC between the two;
// negative when the end stands before the stored event on its day. Steps
// the record's date to the end's. Empty, with the record untouched, when
// the end's date lies before the stored one and no change of the offset
// makes up for the days: the clock must be asked about first.
std::optional<double> elapsedHours(Account& account);

// The end's date lies before the stored one: elapsedHours may find no
// period unless a change of the offset makes up for the days.
bool clockDateBeforeRecord(const Account& account);

}  // namespace kav::accounting
