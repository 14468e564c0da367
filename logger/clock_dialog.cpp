/*
 * Asks the user whether the clock reading in the run's snapshot is right and, after a no, reads a
 * new date and then a new time. Each typed line goes through a parser that splits it at the
 * separators, converts the parts and checks their ranges. An accepted value is set on the platform
 * clock and copied into the snapshot, so the rest of the run works from the corrected values. An
 * empty line leaves both as they are.
 */
#include "logger/clock_dialog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/parsing.h"
#include "logger/logger_texts.h"
#include "platform/calendar.h"
#include "runtime/console_text.h"
#include "runtime/texts.h"

namespace kav::logger {

namespace {

struct DateEntry {
  std::uint16_t day;
  std::uint16_t month;
  std::uint16_t year;
};

struct TimeEntry {
  std::uint16_t hour;
  std::uint16_t minute;
  std::uint16_t second;
  std::uint16_t hundredths;
};

// Both views point into the text given to splitAt and are valid only while that text lives.
struct Split {
  std::string_view before;
  std::string_view after;
};

// Cuts at the first separator only, so the rest may hold more of them: 3.1.95 gives 3 and 1.95.
std::optional<Split> splitAt(std::string_view text, char separator) {
  const auto at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return Split{text.substr(0, at), text.substr(at + 1)};
}

// Counts characters and not the value, so 003 is turned down where a separator follows it.
bool shortPart(std::string_view part) { return !part.empty() && part.size() <= 2; }

std::optional<int> integerPart(std::string_view part) {
  const IntegerParse parse = parseInteger(part);
  if (parse.errorPosition != 0) return std::nullopt;
  return parse.value;
}

bool within(int value, int lowest, int highest) { return value >= lowest && value <= highest; }

// The line must not be empty, because front() needs a character. Only that first character counts,
// so "ja" answers like "J".
std::uint8_t answerOf(const std::string& line) {
  return toUpperAscii(static_cast<std::uint8_t>(line.front()));
}

// The test for an empty line has to come first, since answerOf reads the first character.
bool isAnswer(const std::string& line) {
  return !line.empty() &&
         (answerOf(line) == kav::text::answerYes || answerOf(line) == kav::text::answerNo);
}

// A typed date such as 3.1.95 or 03.01.1995; empty when it is no valid date.
std::optional<DateEntry> parseDateEntry(std::string_view line) {
  const auto first = splitAt(line, '.');
  if (!first || !shortPart(first->before)) return std::nullopt;
  const auto second = splitAt(first->after, '.');
  if (!second || !shortPart(second->before)) return std::nullopt;
  if (second->after.size() > 4) return std::nullopt;
  const auto day = integerPart(first->before);
  const auto month = integerPart(second->before);
  auto year = integerPart(second->after);
  if (!day || !month || !year) return std::nullopt;
  // Two digits are completed only from 80 to 99: 95 becomes 1995, while 05 stays 5 and fails the
  // next check, so 2005 has to be typed in full.
  if (within(*year, 80, 99)) *year += 1900;
  // The order matters: year and month are known to be in range before daysInMonth gets them.
  // 29.2.95 fails here because February 1995 had 28 days.
  if (!within(*year, 1980, 2099) || !within(*month, 1, 12) ||
      !within(*day, 1, daysInMonth(*month, *year))) {
    return std::nullopt;
  }
  // The range checks leave small positive numbers, so the casts lose nothing.
  return DateEntry{static_cast<std::uint16_t>(*day), static_cast<std::uint16_t>(*month),
                   static_cast<std::uint16_t>(*year)};
}

// A typed time such as 14, 14.5, 14.05.30 or 14.05.30,75.
std::optional<TimeEntry> parseTimeEntry(std::string_view line) {
  // Parts that are not typed count as 0; the last part typed may be of any length.
  std::string_view hourPart = line;
  // With these defaults 14 means 14:00:00, and 14.5 means 14:05, not half past two.
  std::string_view minutePart = "0";
  std::string_view secondPart = "0";
  std::string_view hundredthsPart = "0";
  if (const auto hourSplit = splitAt(line, '.')) {
    // The limit of two characters applies only to a part with a separator behind it: 14.005 gives
    // minute 5, but 14.005.30 is refused.
    if (!shortPart(hourSplit->before)) return std::nullopt;
    hourPart = hourSplit->before;
    minutePart = hourSplit->after;
    if (const auto minuteSplit = splitAt(hourSplit->after, '.')) {
      if (!shortPart(minuteSplit->before)) return std::nullopt;
      minutePart = minuteSplit->before;
      secondPart = minuteSplit->after;
      // The comma is looked for only behind the second dot, so hundredths can be given only
      // together with seconds.
      if (const auto secondSplit = splitAt(minuteSplit->after, ',')) {
        if (!shortPart(secondSplit->before)) return std::nullopt;
        secondPart = secondSplit->before;
        hundredthsPart = secondSplit->after;
      }
    }
  }
  const auto hour = integerPart(hourPart);
  const auto minute = integerPart(minutePart);
  const auto second = integerPart(secondPart);
  const auto hundredths = integerPart(hundredthsPart);
  if (!hour || !minute || !second || !hundredths) return std::nullopt;
  if (!within(*hour, 0, 23) || !within(*minute, 0, 59) || !within(*second, 0, 59) ||
      !within(*hundredths, 0, 99)) {
    return std::nullopt;
  }
  return TimeEntry{static_cast<std::uint16_t>(*hour), static_cast<std::uint16_t>(*minute),
                   static_cast<std::uint16_t>(*second), static_cast<std::uint16_t>(*hundredths)};
}

// True when the user says the clock is right.
bool askClockCorrect(KavlorRun& logger) {
  Terminal& terminal = logger.session.terminal;
  const ClockSnapshot& c = logger.snapshot;
  // Builds a line such as "Ist es jetzt wirklich: 8:05:09 am 3.1.1995 ?"; only minutes and seconds
  // are padded to two digits.
  std::string question(text::clockQuestion);
  question +=
      wholeNumber(c.hour) + ":" + formatTwoDigits(c.minute) + ":" + formatTwoDigits(c.second);
  question += text::clockQuestionDate;
  question += wholeNumber(c.day) + "." + wholeNumber(c.month) + "." + wholeNumber(c.year);
  question += text::clockQuestionEnd;

  // Declared outside the block because it is still needed after the Question object has ended.
  std::string answer;
  {
    const Question asking(terminal, question);
    terminal.lineEnd();
    terminal.bell();
    terminal.write(question);
    terminal.lineEnd();
    terminal.write(text::answerPrompt);
    // A line that is no answer is read again without repeating the question or the prompt.
    do {
      answer = terminal.readLine();
    } while (!isAnswer(answer));
  }
  return answerOf(answer) == kav::text::answerYes;
}

// Asks until a line parses or is left empty (which keeps the value as it
// is); `prompt` writes what comes before each try.
template <typename Prompt, typename Parse, typename Apply>
void askUntilParsed(Terminal& terminal, Prompt prompt, Parse parse, std::string_view invalid,
                    Apply apply) {
  const Question asking(terminal);
  for (;;) {
    prompt();
    const std::string line = terminal.readLine();
    if (line.empty()) return;
    if (const auto value = parse(line)) {
      apply(*value);
      return;
    }
    terminal.lineEnd();
    terminal.write(invalid);
    terminal.lineEnd();
  }
}

void enterNewDate(KavlorRun& logger) {
  Terminal& terminal = logger.session.terminal;
  // Runs before each try, so the instruction reappears along with the prompt after an invalid
  // date.
  const auto prompt = [&] {
    terminal.lineEnd();
    terminal.write(text::enterDateAndTime);
    terminal.lineEnd();
    terminal.write(text::datePrompt);
  };
  askUntilParsed(terminal, prompt, parseDateEntry, text::invalidDate, [&](const DateEntry& date) {
    // Only the date fields change; the snapshot keeps the time read at the start until
    // enterNewTime replaces it.
    logger.session.platform.clock.setDate(date.year, date.month, date.day);
    logger.snapshot.day = date.day;
    logger.snapshot.month = date.month;
    logger.snapshot.year = date.year;
  });
}

void enterNewTime(KavlorRun& logger) {
  Terminal& terminal = logger.session.terminal;
  const Question asking(terminal);  // the blank line above belongs to the question
  terminal.lineEnd();
  const auto prompt = [&] { terminal.write(text::timePrompt); };
  askUntilParsed(terminal, prompt, parseTimeEntry, text::invalidTime, [&](const TimeEntry& time) {
    // The snapshot takes the typed values and is not read again from the clock.
    logger.session.platform.clock.setTime(time.hour, time.minute, time.second, time.hundredths);
    logger.snapshot.hour = time.hour;
    logger.snapshot.minute = time.minute;
    logger.snapshot.second = time.second;
    logger.snapshot.hundredths = time.hundredths;
  });
}

}  // namespace

// A confirmed clock leaves the stored record as the side that does not fit, hence the data file
// error. That call does not return.
void confirmClock(KavlorRun& logger) {
  if (askAboutClock(logger) == ClockAnswer::confirmed) {
    abortWithDataFileError(logger, ExitCode::clockConfirmed);
  }
}

ClockAnswer askAboutClock(KavlorRun& logger) {
  if (askClockCorrect(logger)) return ClockAnswer::confirmed;
  enterNewDate(logger);
  enterNewTime(logger);
  // Also the result when both entries were left empty, so it does not prove that the clock was
  // changed.
  return ClockAnswer::corrected;
}

}  // namespace kav::logger
