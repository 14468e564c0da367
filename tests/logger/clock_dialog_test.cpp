// The clock question and the date and time entries.
#include <gtest/gtest.h>

#include "logger/clock_dialog.h"
#include "logger/logger_texts.h"
#include "logger_fixture.h"
#include "runtime/texts.h"

namespace kav::logger {
namespace {

using namespace kav::test;
using Request = kav::test::TestClock::SetRequest;

Request setDate(std::uint16_t day, std::uint16_t month, std::uint16_t year) {
  return {Request::Kind::date, year, month, day, 0};
}
Request setTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second,
                std::uint16_t hundredths) {
  return {Request::Kind::time, hour, minute, second, hundredths};
}

// The clock dialog answered with `keys`, every one of them used.
struct Dialog {
  std::vector<Request> requests;
  std::string screen;
};
// Checking that no key is left makes each script exact: a dialog that asks fewer questions than
// the keys answer fails here, whatever the caller compares.
Dialog answered(const std::string& keys) {
  KavlorParts p;
  p.logger.snapshot = clockAt(1, 2, 1995, 9, 5, 3, 42);
  p.t.console.type(keys);
  confirmClock(p.logger);
  EXPECT_EQ(p.t.console.keysLeft(), 0U);
  return {p.t.clock.requests(), p.t.console.transcript()};
}

// Questions stay on the terminal when the report is redirected: the whole
// dialog with what is typed, but not the message that ends the run after "J".
TEST(ClockDialog, AsksTheQuestionsOnlyAsQuestions) {
  KavlorParts p;
  p.logger.snapshot = clockAt(1, 2, 1995, 9, 5, 3, 42);
  // One pass through every kind of question: an ignored answer, "n", a date and a time.
  p.t.console.type("x\rn\r1.2.95\r10\r");
  confirmClock(p.logger);
  EXPECT_EQ(p.t.console.askedText(), p.t.console.plainText());

  KavlorParts confirmed;
  confirmed.logger.snapshot = clockAt(1, 2, 1995, 9, 5, 3, 42);
  confirmed.t.console.type("j\r");
  // "j" ends the run with code 1 instead of returning, so the call has to go through endCode.
  EXPECT_EQ(confirmed.endCode([&] { confirmClock(confirmed.logger); }), 1);
  const std::string& asked = confirmed.t.console.askedText();
  EXPECT_TRUE(asked.ends_with(std::string(text::answerPrompt) + "j\r\n")) << asked;
  // The message that ends the run must be missing from the asked text, which stops at the echoed
  // answer.
  EXPECT_EQ(asked.find(text::dataFileErrorFirst), std::string::npos);
}

// Where no one can answer, the question itself goes to the errors before
// the reason, so that they name the cause; the entries that follow an "N"
// name no question of their own.
TEST(ClockDialog, WithoutAKeyboardTheErrorsNameTheQuestion) {
  const std::string noKeyboard = "<error Keine Tastatur: die Frage kann nicht beantwortet werden.>";
  const std::string question = "<error Ist es jetzt wirklich: 9:05:03 am 1.2.1995 ?>";
  // The keys run out at a different point each time: before any answer, after an ignored one, at
  // the date and at the time.
  for (const std::string keys : {"", "x\r", "n\r", "n\r1.2.95\r"}) {
    SCOPED_TRACE(keys);
    KavlorParts p;
    p.logger.snapshot = clockAt(1, 2, 1995, 9, 5, 3, 42);
    p.t.console.loseTerminal();
    p.t.console.type(keys);
    EXPECT_EQ(p.endCode([&] { confirmClock(p.logger); }), 255);
    const std::string& screen = p.t.console.transcript();
    // The question is still open only while no valid answer has been typed; after "n" the keys run
    // out in an entry instead.
    const bool asking = keys.empty() || keys == "x\r";
    EXPECT_EQ(screen.find(question) != std::string::npos, asking) << screen;
    // Joining both texts also checks that the reason follows the question directly, with nothing
    // in between.
    EXPECT_NE(screen.find((asking ? question : "") + noKeyboard), std::string::npos) << screen;
  }
}

TEST(DateEntry, ChecksPartsAndCalendar) {
  struct Row {
    std::string typed;
    std::optional<Request> date;  // what the dialog asks of the system clock
  };
  // Two-digit years are accepted from 80 and mean 19xx, so "31.1.80" is 1980 while "1.2.05" and
  // "1.2.79" are refused. With four digits the years run from 1980 to 2099. Day and month have at
  // most two digits, and a space is allowed before the date but not after it. 29.2. is tried in
  // 1995, 1996 and 2000 for the leap years.
  const std::vector<Row> rows = {
      {"1.2.95", setDate(1, 2, 1995)},
      {"01.02.1995", setDate(1, 2, 1995)},
      {"29.2.96", setDate(29, 2, 1996)},
      {"29.2.2000", setDate(29, 2, 2000)},
      {"31.12.2099", setDate(31, 12, 2099)},
      {"1.1.1980", setDate(1, 1, 1980)},
      {"1.2.2005", setDate(1, 2, 2005)},
      {"31.1.80", setDate(31, 1, 1980)},
      {"29.2.95", std::nullopt},
      {"31.4.95", std::nullopt},
      {"30.2.96", std::nullopt},
      {"1.2.05", std::nullopt},
      {"1.2.79", std::nullopt},
      {"1.2.100", std::nullopt},
      {"1.2.1979", std::nullopt},
      {"1.2.2100", std::nullopt},
      {"1.13.95", std::nullopt},
      {"1.0.95", std::nullopt},
      {"0.1.95", std::nullopt},
      {"001.2.95", std::nullopt},
      {"1.002.95", std::nullopt},
      {"1.2.19950", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {".2.95", std::nullopt},
      {"1..95", std::nullopt},
      {"1,2,95", std::nullopt},
      {"1.2.95 ", std::nullopt},
      {"a.2.95", std::nullopt},
      {"1.2.9.5", std::nullopt},
      {"1.2.01995", std::nullopt},
      {" 1.2.95", setDate(1, 2, 1995)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    // An invalid date is asked for again; an empty line then keeps the date.
    const Dialog dialog = answered("n\r" + row.typed + "\r" + (row.date ? "" : "\r") + "\r");
    // The last key leaves the time entry empty, so a valid date is the only request and an invalid
    // one leaves none.
    EXPECT_EQ(dialog.requests, row.date ? std::vector<Request>{*row.date} : std::vector<Request>{});
    // The message must appear exactly when the date is refused. \x81 is the u umlaut in the DOS
    // code page, and the escape ends before the "l" because that is no hex digit.
    EXPECT_EQ(dialog.screen.find("Ung\x81ltige Datumsangabe !") != std::string::npos, !row.date);
  }
}

TEST(TimeEntry, ChecksPartsAndLimits) {
  struct Row {
    std::string typed;
    std::optional<Request> time;
  };
  // Parts left out count as 0, so "14" is 14:00:00,00, but a separator with nothing after it is
  // refused. Hundredths need the seconds before them, which is why "12.30,15" fails. "268" would
  // turn into a valid 12 if it were cut to one byte before the check against the limit.
  const std::vector<Row> rows = {
      {"14", setTime(14, 0, 0, 0)},
      {"14.5", setTime(14, 5, 0, 0)},
      {"14.05.30", setTime(14, 5, 30, 0)},
      {"14.05.30,75", setTime(14, 5, 30, 75)},
      {"0.0.0", setTime(0, 0, 0, 0)},
      {"23.59.59,99", setTime(23, 59, 59, 99)},
      {"014", setTime(14, 0, 0, 0)},
      {"1.0059", setTime(1, 59, 0, 0)},
      {"24", std::nullopt},
      {"23.60", std::nullopt},
      {"1.2.60", std::nullopt},
      {"14.05.30,100", std::nullopt},
      {"14.", std::nullopt},
      {"14.05.", std::nullopt},
      {"14.05.30,", std::nullopt},
      {"123.4", std::nullopt},
      {"1.234.5", std::nullopt},
      {"1.2.345,6", std::nullopt},
      {"268", std::nullopt},
      {"12.30,15", std::nullopt},
      {"-1", std::nullopt},
      {".30", std::nullopt},
      {"12:30", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    // The first empty line keeps the date and leads to the time. Only a refused time is asked for
    // again and needs the second one.
    const Dialog dialog = answered("n\r\r" + row.typed + "\r" + (row.time ? "" : "\r"));
    EXPECT_EQ(dialog.requests, row.time ? std::vector<Request>{*row.time} : std::vector<Request>{});
    EXPECT_EQ(dialog.screen.find("Ung\x81ltige Zeitangabe !") != std::string::npos, !row.time);
  }
}

TEST(ClockDialog, ScreenOfInvalidAndValidEntries) {
  KavlorParts p;
  p.logger.snapshot = clockAt(1, 2, 1995, 9, 5, 3, 42);
  // Both entries are first answered wrongly: January has no day 32, and 25 is no hour. The rows
  // below show that a refused date brings back the request above the prompt as well, while a
  // refused time repeats only its own prompt.
  p.t.console.type("Nein\r32.1.95\r3.1.95\r25.00\r8.15\r");
  confirmClock(p.logger);

  const std::vector<std::string> rows = {
      "",
      "Ist es jetzt wirklich: 9:05:03 am 1.2.1995 ?",
      "Geben Sie \"J\" oder \"N\" ein: Nein",
      "",
      "Bitte geben Sie das aktuelle Datum und die aktuelle Zeit ein.",
      "Neues Datum (TT.MM.JJ): 32.1.95",
      "",
      "Ung\x81ltige Datumsangabe !",
      "",
      "Bitte geben Sie das aktuelle Datum und die aktuelle Zeit ein.",
      "Neues Datum (TT.MM.JJ): 3.1.95",
      "",
      "Neue Uhrzeit (HH.MM.SS): 25.00",
      "",
      "Ung\x81ltige Zeitangabe !",
      "Neue Uhrzeit (HH.MM.SS): 8.15",
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(p.t.console.rowTrimmed(static_cast<int>(i) + 1), rows[i]) << "row " << i + 1;
  }
  // Sixteen rows are written, so the cursor waits at the start of the seventeenth.
  EXPECT_EQ(p.t.console.cursorRow(), 17);
  EXPECT_EQ(p.t.console.cursorColumn(), 1);
  EXPECT_EQ(p.t.console.transcript().find('\a'), 0U + 2U);  // the bell before the question
  // "8.15" names no seconds, so the 3 seconds and 42 hundredths of the old snapshot become 0 and
  // do not survive.
  EXPECT_EQ(p.logger.snapshot, clockAt(3, 1, 1995, 8, 15, 0, 0));
  EXPECT_EQ(p.t.clock.requests(), (std::vector<Request>{{Request::Kind::date, 1995, 1, 3, 0},
                                                        {Request::Kind::time, 8, 15, 0, 0}}));
  // Output still held back when the dialog waits for a key would leave the user without the
  // question.
  EXPECT_TRUE(p.t.console.flushedBeforeEveryWait());
}

TEST(ClockDialog, AnswerLines) {
  struct Row {
    std::string keys;
    int exitCode;  // -1: the dialog went on to the entries and returned
  };
  // The first character alone decides, in either case: "ja" and "jn" both confirm. A line that
  // starts with a space is ignored, even " J", and so is an empty one. The rows with "n" need two
  // more empty lines to pass the date and the time.
  const std::vector<Row> rows = {
      {"ja\r", 1},       {"J\r", 1},
      {"j\r", 1},        {"Nein\r\r\r", -1},
      {"n\r\r\r", -1},   {"\r J\rx\r\x84\rn\r\r\r", -1},  // ignored lines, then an answer
      {"\r J\rjn\r", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    KavlorParts p;
    const ClockSnapshot before = clockAt(1, 2, 1995, 9, 5, 3, 42);
    p.logger.snapshot = before;
    p.t.console.type(row.keys);
    EXPECT_EQ(p.endCode([&] { confirmClock(p.logger); }), row.exitCode);
    EXPECT_EQ(p.t.console.keysLeft(), 0U);
    const std::string screen = p.t.console.transcript();
    // The prompt is written once, however many lines are ignored.
    EXPECT_EQ(screen.find("Geben Sie"), screen.rfind("Geben Sie"));
    // Confirming and leaving both entries empty have the same effect on the clock: none.
    EXPECT_EQ(p.logger.snapshot, before);
    EXPECT_TRUE(p.t.clock.requests().empty());
    if (row.exitCode == 1) {
      // The transcript notes the pause in its place, so this also fixes the order of message,
      // bell, pause and line end.
      EXPECT_TRUE(screen.ends_with("\r\n\r\n\r\n\a" + std::string(text::dataFileErrorFirst) +
                                   std::string(text::dataFileErrorSecond) + "\a<pause 3000>\r\n"));
    }
  }
}

TEST(ClockDialog, EntriesSetClockAndSnapshotOnlyWhenValid) {
  struct Row {
    std::string keys;  // after the answer
    ClockSnapshot after;
    std::vector<Request> requests;
  };
  const ClockSnapshot before = clockAt(1, 2, 1995, 9, 5, 3, 42);
  // An entry changes only its own half: 29.2.96 keeps 9:05:03,42, and a time keeps the date. An
  // empty line keeps the old value even after a refused entry, and refused entries such as 31.4.95
  // or 24 send no request to the clock.
  const std::vector<Row> rows = {
      {"\r\r", before, {}},
      {"31.4.95\r\r\r", before, {}},  // an empty date after an invalid one
      {"29.2.96\r\r", clockAt(29, 2, 1996, 9, 5, 3, 42), {{Request::Kind::date, 1996, 2, 29, 0}}},
      {"\r14.05.30,75\r",
       clockAt(1, 2, 1995, 14, 5, 30, 75),
       {{Request::Kind::time, 14, 5, 30, 75}}},
      {"\r24\r0.0.0\r", clockAt(1, 2, 1995, 0, 0, 0, 0), {{Request::Kind::time, 0, 0, 0, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keys);
    KavlorParts p;
    p.logger.snapshot = before;
    p.t.console.type("n\r" + row.keys);
    confirmClock(p.logger);
    EXPECT_EQ(p.t.console.keysLeft(), 0U);
    // The snapshot has to follow the clock, since it is set along with each request and not read
    // again here.
    EXPECT_EQ(p.logger.snapshot, row.after);  // dayOfWeek included: never written
    EXPECT_EQ(p.t.clock.requests(), row.requests);
  }
}

}  // namespace
}  // namespace kav::logger
