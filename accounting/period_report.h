#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "accounting/account.h"
#include "runtime/terminal.h"

namespace kav::accounting {

// Whole hours and minutes of a period, minutes 0..59 after the carry.
struct DurationSplit {
  std::int64_t hours;
  int minutes;
  friend bool operator==(const DurationSplit&, const DurationSplit&) = default;
};

DurationSplit splitDuration(double hours);

// The stored event's time (8:05.09) and date (3.1.1995).
std::string storedTimeText(const Account& account);
std::string storedDateText(const Account& account);

// Writes nothing for a period below half a minute.
void writeDurationSentence(Terminal& terminal, double hours, std::string_view singularOpening,
                           std::string_view pluralOpening);

// "Bis jetzt insgesamt … Betriebsstunden." with `totalHours`.
void writeTotalLine(Terminal& terminal, double totalHours);

}  // namespace kav::accounting
