/*
 * Puts a counted account into German text: the stored time and date, a sentence for the period and
 * a line for the total. The sentence gets its hours and minutes from splitDuration and its words
 * from the shared texts. storedDateText reads the record as it stands, so it must run before
 * elapsedHours steps that date to the end's.
 */
#include "accounting/period_report.h"

#include <cmath>

#include "accounting/accounting_texts.h"
#include "platform/float_bits.h"
#include "runtime/console_text.h"
#include "runtime/error_locations.h"

namespace kav::accounting {

namespace {

// Periods are never negative here, so rounding half away from zero is
// rounding halves upward.
double roundHalfUp(double value) { return roundHalfAwayFromZero(value); }

}  // namespace

std::string storedTimeText(const Account& account) {
  const HoursRecord& r = account.record;
  // Must come before the casts below: a minute of -1 would wrap to 65535 as an unsigned value.
  checkStoredTime(account.session, r);
  return wholeNumber(r.hour) + ":" + formatTwoDigits(static_cast<std::uint16_t>(r.minute)) + "." +
         formatTwoDigits(static_cast<std::uint16_t>(r.second));
}

std::string storedDateText(const Account& account) {
  const HoursRecord& r = account.record;
  return wholeNumber(r.day) + "." + wholeNumber(r.month) + "." + wholeNumber(r.year);
}

DurationSplit splitDuration(double hours) {
  DurationSplit split{static_cast<std::int64_t>(std::trunc(hours)), 0};
  split.minutes = static_cast<int>(roundHalfUp((hours - static_cast<double>(split.hours)) * 60.0));
  // Rounding can fill the hour: 1.995 h leaves 59.7 minutes, which round to 60 and carry to 2 h 0
  // min.
  if (split.minutes == 60) {
    ++split.hours;
    split.minutes = 0;
  }
  return split;
}

void writeDurationSentence(Terminal& terminal, double hours, std::string_view singularOpening,
                           std::string_view pluralOpening) {
  if (roundHalfUp(hours * 60.0) == 0.0) return;
  const DurationSplit split = splitDuration(hours);
  const std::int64_t h = split.hours;
  const int m = split.minutes;

  std::string sentence;
  // From 2 hours on neither opening of the caller is used. Below that, exactly 1 hour or 1 minute
  // takes the singular; 1 h 1 min takes the plural.
  if (h >= 2) {
    sentence = text::fullHours;
  } else if ((h == 1 && m == 0) || (h == 0 && m == 1)) {
    sentence = singularOpening;
  } else {
    sentence = pluralOpening;
  }
  if (h == 1) {
    sentence += text::oneHour;
  } else if (h >= 2) {
    sentence += wholeNumber(h) + std::string(text::hoursUnit);
  }
  if (h >= 1 && m >= 1) {
    sentence += text::hoursAndMinutes;
  }
  if (m == 1) {
    sentence += text::oneMinute;
  } else if (m >= 2) {
    sentence += wholeNumber(m) + std::string(text::minutesUnit);
  }
  sentence += text::sentenceEnd;

  terminal.lineEnd();
  terminal.write(sentence);
  terminal.lineEnd(2);
}

void writeTotalLine(Terminal& terminal, double totalHours) {
  terminal.lineEnd();
  terminal.write(text::totalOpening);
  writeHoursTenths(terminal, totalHours);
  terminal.write(text::totalClosing);
  terminal.lineEnd(2);
}

}  // namespace kav::accounting
