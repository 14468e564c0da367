// What kavzeig VERLAUF says of a history that is not what its writers
// wrote: every change a hand or a crash can make, where it shows in the
// list, in JSON and on standard error, and the exit code a script tests.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_clock.h"
#include "platform/testing/test_platform.h"
#include "runtime/session.h"
#include "sidefiles/history_file.h"
#include "support/history.h"
#include "support/records.h"
#include "viewer/history_reader.h"
#include "viewer/kavzeig.h"

namespace kav::viewer {
namespace {

using kav::test::Bytes;
using kav::test::clockAt;
using kav::test::makeRecord;
using kav::test::sealed;

// Two days of a computer, as the writers leave them; the record is that
// of the last switch-off.
const std::vector<std::string> days = {
    "2026-12-20T10:00:00+01:00 NEU status=a total=0.0000",
    "2026-12-20T22:00:00+01:00 AUS status=l total=12.0000 since=2026-12-20T10:00:00+01:00 "
    "hours=12.0000",
    "2026-12-21T08:00:00+01:00 AN status=a total=12.0000",
    "2026-12-21T12:00:00+01:00 AUS status=l total=16.0000 since=2026-12-21T08:00:00+01:00 "
    "hours=4.0000",
    "2026-12-22T08:00:00+01:00 AN status=a total=16.0000",
    "2026-12-22T10:00:00+01:00 AUS status=l total=18.0000 since=2026-12-22T08:00:00+01:00 "
    "hours=2.0000",
};
// Matches the last line of days in time, status and total: 12 + 4 + 2 = 18 hours.
const HoursRecord switchedOff = makeRecord('l', 10, 0, 0, 22, 12, 2026, 18.0);

// Every line gets a valid CRC, so a break found in such a log comes from its content and not from
// a damaged line.
std::string logOf(const std::vector<std::string>& bodies) {
  std::string log;
  for (const std::string& body : bodies) log += sealed(body);
  return log;
}

std::vector<std::string> without(std::vector<std::string> bodies, std::size_t at) {
  bodies.erase(bodies.begin() + static_cast<std::ptrdiff_t>(at));
  return bodies;
}

std::vector<std::string> with(std::vector<std::string> bodies,
                              const std::vector<std::string>& more) {
  bodies.insert(bodies.end(), more.begin(), more.end());
  return bodies;
}

// In Berlin, in winter: the history's times are an hour east of UTC.
struct ViewerRun {
  // Members are built in this order and destroyed in reverse, so the zone is set before the
  // platform exists and lasts until it is gone.
  kav::test::ScopedTimeZone zone{"Europe/Berlin"};
  kav::test::TestPlatform t;
  int code = 0;

  // Runs the whole program once; afterwards the object only holds its exit code and output.
  // Without a log no KAVLOR.LOG is stored at all, which is not the same as an empty one.
  ViewerRun(const HoursRecord& record, const std::optional<std::string>& log,
            const std::vector<std::string>& arguments) {
    // Noon on the day after the last event of days, so none of those events lies in the future.
    t.clock.set(clockAt(23, 12, 2026, 12, 0, 0));
    t.clock.useZoneRules();
    t.memory.putFile("KAVLOR.DAT", kav::test::bytesOf(record));
    t.memory.putFile("KAVLOR.BAK", Bytes(20, 0xEE));
    if (log) t.memory.putFile("KAVLOR.LOG", Bytes(log->begin(), log->end()));
    code = runKavzeig(t.platform, arguments);
  }
  std::string out() const { return t.standardOutput.str(); }
  std::string warnings() const { return t.standardError.str(); }
};

TEST(HistoryChanges, EachIsShownWhereItIsInEveryFormWithItsExitCode) {
  std::vector<std::string> changed = days;
  // The total stays 16, so the start worked out from the line is 16 - 5 = 11, while the line
  // before ended at 12. Only this sum gives the change away.
  changed[3] =  // 5 hours where 4 were counted, the CRC made anew
      "2026-12-21T12:00:00+01:00 AUS status=l total=16.0000 since=2026-12-21T08:00:00+01:00 "
      "hours=5.0000";
  std::vector<std::string> afterAFailedAppend = without(days, 3);
  // After the removal index 3 is the switch-on with 16 hours. The gap mark turns the break there
  // from does_not_follow into lines_missing: the writer itself noted the loss.
  afterAFailedAppend[3] += " gap=16.0000";
  const std::string log = logOf(days);
  struct Case {
    const char* name;
    HoursRecord record;
    std::string log;
    std::string listed;      // in the text list, where the break is
    std::string note;        // under it
    std::string breaksJson;  // of the history in JSON
    std::string warning;     // on standard error with --csv
    int exitCode;
  };
  const Case cases[] = {
      {"as written", switchedOff, log, "", "", "\"breaks\": 0, \"break_lines\": []", "", 0},
      {"a switch-off deleted", switchedOff, logOf(without(days, 3)),
       "!! Zeile 4: folgt nicht auf die Zeile davor, 12.0000 -> 16.0000\n",
       "Achtung: 1 Bruch im Verlauf, zuerst in Zeile 4.\n", "\"breaks\": 1, \"break_lines\": [4]",
       "kavzeig: KAVLOR.LOG:4: does_not_follow: 12.0000 -> 16.0000\n", 8},
      {"a switch-on deleted", switchedOff, logOf(without(days, 2)),
       "!! Zeile 3: folgt nicht auf die Zeile davor, 12.0000 -> 12.0000\n",
       "Achtung: 1 Bruch im Verlauf, zuerst in Zeile 3.\n", "\"breaks\": 1, \"break_lines\": [3]",
       "kavzeig: KAVLOR.LOG:3: does_not_follow: 12.0000 -> 12.0000\n", 8},
      {"hours changed, the CRC made anew", switchedOff, logOf(changed),
       "!! Zeile 4: folgt nicht auf die Zeile davor, 12.0000 -> 11.0000\n",
       "Achtung: 1 Bruch im Verlauf, zuerst in Zeile 4.\n", "\"breaks\": 1, \"break_lines\": [4]",
       "kavzeig: KAVLOR.LOG:4: does_not_follow: 12.0000 -> 11.0000\n", 8},
      // A session that adds nothing, so the totals still agree.
      {"a session forged after the record's last event", switchedOff,
       logOf(with(days, {"2026-12-23T08:00:00+01:00 AN status=a total=18.0000",
                         "2026-12-23T09:00:00+01:00 AUS status=l total=18.0000 "
                         "since=2026-12-23T08:00:00+01:00 hours=0.0000"})),
       "!! Zeile 8: nach dem letzten Ereignis von KAVLOR.DAT\n",
       "Achtung: 1 Bruch im Verlauf, zuerst in Zeile 8.\n", "\"breaks\": 1, \"break_lines\": [8]",
       "kavzeig: KAVLOR.LOG:8: after_record\n", 8},
      {"a failed append, then an event", switchedOff, logOf(afterAFailedAppend),
       "!! Zeile 4: L\xC3\xBC"
       "cke, vom Schreiber vermerkt, 12.0000 -> 16.0000\n",
       "Achtung: 1 Bruch im Verlauf, zuerst in Zeile 4.\n", "\"breaks\": 1, \"break_lines\": [4]",
       "kavzeig: KAVLOR.LOG:4: lines_missing: 12.0000 -> 16.0000\n", 8},
      {"a torn last line", switchedOff, log.substr(0, log.size() - 20),
       "!! Zeile 6: unlesbar\n!! Zeile 5: danach fehlt das letzte Ereignis von KAVLOR.DAT\n",
       "\xC3\x9C"
       "bersprungen: 1 unlesbare Zeile in KAVLOR.LOG.\n"
       "Achtung: 1 Bruch im Verlauf, zuerst in Zeile 5.\n"
       "Achtung: Der Verlauf endet mit 16.0000 Betriebsstunden, KAVLOR.DAT hat 18.0000.\n",
       "\"breaks\": 2, \"break_lines\": [6, 5]",
       "kavzeig: KAVLOR.LOG:6: damaged\nkavzeig: KAVLOR.LOG:5: end_missing\n"
       "kavzeig: KAVLOR.LOG: ends with 16.0000 hours, KAVLOR.DAT has 18.0000\n",
       8},
      {"a reset by kavinit", makeRecord('a', 9, 0, 0, 23, 12, 2026, 0.0),
       log + sealed("2026-12-23T09:00:00+01:00 NEU status=a total=0.0000 was.total=18.0000"),
       "23.12.2026  9:00.00   NEU: neues Protokoll, 0.0 Stunden, zuvor 18.0\n", "",
       "\"breaks\": 0, \"break_lines\": []", "", 0},
      {"a reset after lines were deleted", makeRecord('a', 9, 0, 0, 23, 12, 2026, 0.0),
       logOf(without(days, 5)) +
           sealed("2026-12-23T09:00:00+01:00 NEU status=a total=0.0000 was.total=18.0000"),
       "!! Zeile 6: folgt nicht auf die Zeile davor\n",
       "Achtung: 1 Bruch im Verlauf, zuerst in Zeile 6.\n", "\"breaks\": 1, \"break_lines\": [6]",
       "kavzeig: KAVLOR.LOG:6: does_not_follow\n", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same history is run through all three forms, since each reports a break in its own
    // place: the list, the JSON fields or standard error.
    const ViewerRun text(c.record, c.log, {"VERLAUF"});
    EXPECT_EQ(text.code, c.exitCode);
    EXPECT_NE(text.out().find(c.listed), std::string::npos) << text.out();
    // The notes follow the totals under the list.
    const std::size_t totals = text.out().rfind("\nStand vorher ");
    // The match begins with a newline, so the search for the end of the totals line starts one
    // character later. All that follows must equal the note, so an unexpected extra note fails the
    // test as well.
    EXPECT_EQ(text.out().substr(text.out().find('\n', totals + 1) + 1), c.note);
    // The text form tells of breaks within the list, so standard error stays empty.
    EXPECT_EQ(text.warnings(), "");

    const ViewerRun json(c.record, c.log, {"VERLAUF", "--json"});
    EXPECT_EQ(json.code, c.exitCode);
    EXPECT_NE(json.out().find(c.breaksJson), std::string::npos) << json.out();
    // Only the torn log ends with other hours than the record. The other breaks leave the last
    // total equal to the record's, so agreement alone does not prove a history whole.
    const bool agrees = c.note.find("endet mit") == std::string::npos;
    EXPECT_NE(json.out().find(agrees ? "\"agrees_with_record\": true}"
                                     : "\"agrees_with_record\": false}"),
              std::string::npos);
    // Each break also as an entry of its own, where it is.
    const std::size_t breaks = c.breaksJson.find("\"breaks\": 0") == std::string::npos;
    EXPECT_EQ(json.out().find("{\"type\": \"break\"") != std::string::npos, breaks > 0);

    const ViewerRun csv(c.record, c.log, {"VERLAUF", "--csv"});
    EXPECT_EQ(csv.code, c.exitCode);
    EXPECT_EQ(csv.warnings(), c.warning);
    // The rows stay free of break marks, so a program reading them meets nothing but data; the
    // breaks went to standard error.
    EXPECT_EQ(csv.out().find("!!"), std::string::npos);
  }
}

// What the metrics may take from a whole reading, without a second one.
TEST(HistorySums, SessionsAndCorrectionsSinceTheLastNewLogAddUpToItsTotal) {
  kav::test::TestPlatform t;
  // The totals run 18, corrected to 11, a new log at 5, a booked session of 10 hours to 15, then a
  // correction to 14.5. Each step follows from the one before, so no break is expected.
  const std::string log = logOf(
      with(days, {"2026-12-22T11:00:00+01:00 EDIT status=l total=11.0000 was.total=18.0000",
                  "2026-12-23T09:00:00+01:00 NEU status=a total=5.0000 was.total=11.0000",
                  "2026-12-23T19:00:00+01:00 NACH status=l total=15.0000 "
                  "since=2026-12-23T09:00:00+01:00 hours=10.0000",
                  "2026-12-23T20:00:00+01:00 EDIT status=l total=14.5000 was.total=15.0000"}));
  t.memory.putFile("KAVLOR.LOG", Bytes(log.begin(), log.end()));
  Session session(t.platform, "kavzeig");
  DataFiles files(session, "");
  ASSERT_EQ(files.open(), ioOk);
  OpenHistory open;
  ASSERT_EQ(openHistory(files, open), HistoryAccess::read);
  HistoryFile history;
  std::size_t events = 0;
  readHistoryLines(open, nullptr, history, {[&events](const LoggedEvent&) { ++events; }, {}});
  EXPECT_EQ(events, 10U);
  EXPECT_EQ(history.lines, 10U);
  EXPECT_EQ(history.breakCount, 0U);
  // Must stop the test when empty, since the lines below dereference it.
  ASSERT_TRUE(history.sums);
  EXPECT_EQ(history.sums->booked, 1);
  // A unit is a ten-thousandth of an hour: 28 hours * 10000 = 280000. This sum runs on across a
  // new log, as a counter that must not fall has to.
  EXPECT_EQ(history.sums->sessionUnits, 280000);  // 18 hours before the new log, 10 after
  // The hours from here on start afresh with the new log: 5 + 10 - 0.5 = 14.5. The correction from
  // 18 to 11 lies before it and is left out.
  EXPECT_DOUBLE_EQ(history.startHours, 5.0);
  EXPECT_DOUBLE_EQ(history.sessionHours, 10.0);
  EXPECT_DOUBLE_EQ(history.correctionHours, -0.5);
  EXPECT_DOUBLE_EQ(history.startHours + history.sessionHours + history.correctionHours,
                   history.last->totalHours());
  EXPECT_EQ(t.memory.openHandles(), 1U);  // the directory's, not the history's
}

// Berlin's offset in every time the reader works out itself.
// A history as the writers append it, line by line, from `bodies` (which
// carry no sums: the writer adds them); `before` what the file held.
std::string appended(const std::string& before, const std::vector<std::string>& bodies) {
  kav::test::TestPlatform t;
  // An empty text stores no file, so the writer has to begin the history itself.
  if (!before.empty()) t.memory.putFile("KAVLOR.LOG", Bytes(before.begin(), before.end()));
  Session session(t.platform, "kavtest");
  DataFiles files(session, "");
  // The body is sealed only so that it parses; the writer then composes the line anew. Each body
  // must be a valid line, because the result is dereferenced unchecked.
  for (const std::string& body : bodies) appendHistoryLine(files, *parseHistoryLine(sealed(body)));
  return kav::test::historyText(t.memory);
}

// `log` read for its sums, from its end where it can be, or every line.
HistoryFile sumsRead(const std::string& log, bool fromEnd) {
  kav::test::TestPlatform t;
  t.memory.putFile("KAVLOR.LOG", Bytes(log.begin(), log.end()));
  Session session(t.platform, "kavzeig");
  DataFiles files(session, "");
  // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that returns
  // a value.
  EXPECT_EQ(files.open(), ioOk);
  OpenHistory open;
  EXPECT_EQ(openHistory(files, open), HistoryAccess::read);
  HistoryFile history;
  // Both ways fill the same HistoryFile, so a caller can compare their sums directly.
  if (fromEnd) {
    readHistorySums(open, nullptr, history);
  } else {
    readHistoryLines(open, nullptr, history, {});
  }
  EXPECT_EQ(t.memory.openHandles(), 1U);  // the directory's, not the history's
  return history;
}

// The counters the metrics take from the history's end are exactly those
// of every line, and where the end cannot tell, every line is read.
TEST(HistorySums, TheEndGivesWhatEveryLineAddsUpTo) {
  // Continues days from 18 hours: down to 11, a new log at 5, 10.1234 hours booked to 15.1234, and
  // half an hour taken off to 14.6234. The uneven hours would show any loss of decimals in the
  // sums.
  const std::vector<std::string> more = {
      "2026-12-22T11:00:00+01:00 EDIT status=l total=11.0000 was.total=18.0000",
      "2026-12-23T09:00:00+01:00 NEU status=a total=5.0000",
      "2026-12-23T19:00:00+01:00 NACH status=l total=15.1234 "
      "since=2026-12-23T09:00:00+01:00 hours=10.1234",
      "2026-12-24T08:00:00+01:00 AN status=a total=15.1234",
      "2026-12-24T08:30:00+01:00 EDIT status=a total=14.6234 was.total=15.1234"};
  const std::string written = appended("", with(days, more));
  struct Case {
    const char* name;
    std::string log;
    bool fromEnd;  // the sums found at the end
  };
  // The old history begins with six lines that carry no sums, so the end cannot vouch for them.
  // The torn one ends in 40 characters of a line without a newline. The damaged one has its last
  // two CRC digits replaced by ff, so that line keeps its form but no longer matches its CRC.
  const Case cases[] = {
      {"new log, corrections, a booking", written, true},
      {"a lost line", appended("", with(without(days, 3), more)), true},
      {"an old history", appended(logOf(days), more), false},
      {"a torn end", written + written.substr(0, 40), false},
      {"a damaged end", written.substr(0, written.size() - 3) + "ff\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryFile end = sumsRead(c.log, true);
    const HistoryFile every = sumsRead(c.log, false);
    // Without sums from the full reading, the comparison below could pass with both sides empty.
    ASSERT_TRUE(every.sums);
    EXPECT_EQ(end.sums, every.sums);
    // wholly tells that every line was read. This shows which way was taken, which equal sums
    // alone would not.
    EXPECT_EQ(!end.wholly, c.fromEnd);
    EXPECT_TRUE(end.present);
  }
  // 12 + 4 + 2 hours before the new log, 10.1234 after it.
  EXPECT_EQ(sumsRead(written, true).sums, (HistorySums{281234, 1}));
}

// METRIK as it reads the sums from the end, the same as by every line.
TEST(HistorySums, MetricsAreTheSameReadFromTheEnd) {
  const std::string log = appended("", days);
  const ViewerRun fromEnd(switchedOff, log, {"METRIK"});
  // The unfinished line at the end forces the reading of every line but adds no event, so both
  // runs must print the same metrics.
  const ViewerRun fromEveryLine(switchedOff, log + "2026-12-22T11", {"METRIK"});
  EXPECT_EQ(fromEnd.code, 0);
  // None of the switch-offs in days is a NACH line, so the counter is printed as 0 rather than
  // left out.
  EXPECT_NE(fromEnd.out().find("kavlor_booked_switch_offs_total 0\n"), std::string::npos)
      << fromEnd.out();
  EXPECT_EQ(fromEnd.out(), fromEveryLine.out());
}

TEST(HistoryTimes, NowAndTheRecordsEventAtTheirOffset) {
  const ViewerRun status(switchedOff, logOf(days), {"STAND", "--json"});
  EXPECT_NE(status.out().find("\"now\": \"2026-12-23T12:00:00+01:00\""), std::string::npos)
      << status.out();
  // makeRecord states no offset, so the +01:00 must come from the zone's rules for that date.
  EXPECT_NE(status.out().find("\"last_event\": \"2026-12-22T10:00:00+01:00\""), std::string::npos);
  const ViewerRun list(switchedOff, logOf(days), {"VERLAUF", "--json"});
  EXPECT_NE(list.out().find("\"now\": \"2026-12-23T12:00:00+01:00\""), std::string::npos);
}

// A session that ends at the first midnight of the period lies before it.
TEST(HistoryTimes, APeriodBeginsAfterASessionThatEndedAtItsMidnight) {
  // The first session ends at 00:00 on the 21st and has 8 hours, the second lies wholly on the
  // 21st and has 2. The sums thus tell which sessions a period took in.
  const std::vector<std::string> bodies = {
      "2026-12-20T16:00:00+01:00 NEU status=a total=0.0000",
      "2026-12-21T00:00:00+01:00 AUS status=l total=8.0000 since=2026-12-20T16:00:00+01:00 "
      "hours=8.0000",
      "2026-12-21T08:00:00+01:00 AN status=a total=8.0000",
      "2026-12-21T10:00:00+01:00 AUS status=l total=10.0000 since=2026-12-21T08:00:00+01:00 "
      "hours=2.0000",
  };
  const HoursRecord record = makeRecord('l', 10, 0, 0, 21, 12, 2026, 10.0);
  // Counting the session that ended at midnight would give 10.0 here.
  const ViewerRun from(record, logOf(bodies), {"VERLAUF", "--von=2026-12-21"});
  EXPECT_EQ(from.code, 0);
  EXPECT_NE(from.out().find("Zusammen 2.0 Stunden"), std::string::npos) << from.out();
  // The same session belongs to the period that ends with the 20th, so the two periods share the
  // 10 hours without overlap or loss.
  const ViewerRun to(record, logOf(bodies), {"VERLAUF", "--bis=2026-12-20"});
  EXPECT_NE(to.out().find("Zusammen 8.0 Stunden"), std::string::npos) << to.out();
}

TEST(HistoryChanges, TheStatusReadsOnlyTheLastLine) {
  // A break in the middle is VERLAUF's to find; the end against the
  // record is everyone's.
  const ViewerRun status(switchedOff, logOf(without(days, 3)), {"STAND", "--json"});
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(status.out().find("\"lines\": null, \"skipped_lines\": null, \"breaks\": null, "
                              "\"break_lines\": null, \"last_total_hours\": 18.0000, "
                              "\"agrees_with_record\": true}"),
            std::string::npos)
      << status.out();
  // Here the last line itself is gone. The history ends at the switch-on with 16 hours, which even
  // a look at the end alone must notice.
  const ViewerRun behind(switchedOff, logOf(without(days, 5)), {"STAND"});
  EXPECT_NE(behind.out().find(
                "Achtung: Der Verlauf endet mit 16.0000 Betriebsstunden, KAVLOR.DAT hat 18.0000."),
            std::string::npos);
  // Only the end is read: one read, however long the history.
  std::vector<std::string> longer;
  // The copies would be full of breaks for a complete reading; here they only add length in front
  // of the real end.
  for (int i = 0; i < 2000; ++i) longer.push_back(days[0]);
  const ViewerRun many(switchedOff, logOf(with(longer, days)), {"STAND"});
  int reads = 0;
  // Adds 1 for each logged call that is exactly "read"; opens and other calls do not count.
  for (const std::string& call : many.t.files.log()) reads += call == "read";
  // Two reads of KAVLOR.DAT and one of the history. More would mean that the cost grows with the
  // file.
  EXPECT_EQ(reads, 3);  // KAVLOR.DAT before and after the history's end
}

TEST(HistoryChanges, AgreementRoundsAsTheWriterDoes) {
  // 1/32 h is exact in the record: its fourth decimal is a tie, which the
  // writer rounds away from zero.
  std::vector<std::string> tie = days;
  // 18.03125 * 10000 = 180312.5, which becomes 180313 and so 18.0313. Rounding a tie to the even
  // digit would give 18.0312 and report a difference that does not exist.
  tie[5] =
      "2026-12-22T10:00:00+01:00 AUS status=l total=18.0313 since=2026-12-22T08:00:00+01:00 "
      "hours=2.0313";
  const HoursRecord record = makeRecord('l', 10, 0, 0, 22, 12, 2026, 18.03125);
  const ViewerRun status(record, logOf(tie), {"STAND", "--json"});
  EXPECT_NE(status.out().find("\"agrees_with_record\": true}"), std::string::npos) << status.out();
}

TEST(HistoryChanges, WithoutAHistoryNothingAgrees) {
  const ViewerRun json(switchedOff, std::nullopt, {"VERLAUF", "--json"});
  // VERLAUF has nothing to show without a history and ends with 9; STAND below still has the
  // record and ends with 0.
  EXPECT_EQ(json.code, 9);
  // The counts are null and not 0, so a script cannot take an absent history for an empty one
  // without breaks.
  EXPECT_NE(json.out().find("\"history\": {\"present\": false, \"access\": \"missing\", "
                            "\"lines\": null, \"skipped_lines\": null, \"breaks\": null, "
                            "\"break_lines\": null, \"last_total_hours\": null, "
                            "\"agrees_with_record\": false}"),
            std::string::npos)
      << json.out();
  const ViewerRun status(switchedOff, std::nullopt, {"STAND", "--json"});
  EXPECT_EQ(status.code, 0);
  EXPECT_NE(status.out().find("\"present\": false, \"access\": \"missing\""), std::string::npos);
  EXPECT_NE(status.out().find("\"agrees_with_record\": false}"), std::string::npos);
  const ViewerRun csv(switchedOff, std::nullopt, {"VERLAUF", "--csv"});
  EXPECT_EQ(csv.code, 9);
  // CSV has no place for a remark among its rows, so the reason goes to standard error.
  EXPECT_EQ(csv.warnings(), "kavzeig: KAVLOR.LOG: missing\n");
  const ViewerRun text(switchedOff, std::nullopt, {"VERLAUF"});
  EXPECT_NE(text.out().find("Kein Verlauf: KAVLOR.LOG fehlt.\n"), std::string::npos);
}

TEST(HistoryChanges, ABadRecordShowsTheHistoryAndSaysSo) {
  HoursRecord badStatus = switchedOff;
  // Set directly in the field: a status that is neither a nor l. The second record has a valid
  // status but the month 13, so both kinds of fault are covered.
  badStatus.statusCharacter = 'x';
  for (const HoursRecord& bad : {badStatus, makeRecord('l', 10, 0, 0, 22, 13, 2026, 18.0)}) {
    const ViewerRun text(bad, logOf(days), {"VERLAUF"});
    // Code 3 stands for the bad record, although the history itself has no break.
    EXPECT_EQ(text.code, 3);
    // The totals are worked out from the history's lines alone, so they appear in full without a
    // usable record.
    EXPECT_NE(text.out().find("22.12.2026  8:00.00   22.12.2026 10:00.00       2.0  AUS\n"
                              "Zusammen 18.0 Stunden Betrieb und +0.0 Stunden Korrektur.\n"
                              "Stand vorher 0.0, nachher 18.0 Betriebsstunden.\n"
                              "Achtung: KAVLOR.DAT ist fehlerhaft; gezeigt wird nur KAVLOR.LOG.\n"),
              std::string::npos)
        << text.out();
    // The fault is told in the output only; nothing may appear on the console.
    EXPECT_EQ(text.t.console.transcript(), "");
    const ViewerRun json(bad, logOf(days), {"VERLAUF", "--json"});
    EXPECT_EQ(json.code, 3);
    // Both records hold 18.0 hours like the history, yet a bad record agrees with nothing. The
    // closing braces show that the JSON is still complete.
    EXPECT_NE(json.out().find("\"agrees_with_record\": false}\n}\n"), std::string::npos);
  }
}

// The reader opens KAVLOR.LOG as the writers would append to it, and says
// why it does not in the writers' words.
TEST(HistoryRefusals, OnlyARegularFileWithOneNameIsRead) {
  struct Case {
    const char* what;
    std::function<void(kav::test::TestPlatform&)> arrange;
    std::string warning;
  };
  const Case cases[] = {
      {"a symbolic link",
       [](kav::test::TestPlatform& t) {
         // The target is a valid history, so only the link can be the reason for the refusal.
         const std::string log = logOf(days);
         t.memory.putFile("OTHER", Bytes(log.begin(), log.end()));
         t.memory.putSymlink("KAVLOR.LOG", "OTHER");
       },
       "open: not a regular file"},
      {"a FIFO", [](kav::test::TestPlatform& t) { t.memory.putFifo("KAVLOR.LOG"); },
       "open: not a regular file"},
      {"a directory", [](kav::test::TestPlatform& t) { t.memory.addDirectory("KAVLOR.LOG"); },
       "open: not a regular file"},
      {"a second name of another file",
       [](kav::test::TestPlatform& t) {
         // Again valid content, and a regular file this time: what rules it out is the number of
         // its names.
         const std::string log = logOf(days);
         t.memory.putFile("OTHER", Bytes(log.begin(), log.end()));
         t.memory.putLink("KAVLOR.LOG", "OTHER");
       },
       "open: more than one name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kav::test::TestPlatform t;
    t.clock.set(clockAt(23, 12, 2026, 12, 0, 0));
    t.memory.putFile("KAVLOR.DAT", kav::test::bytesOf(switchedOff));
    t.memory.putFile("KAVLOR.BAK", Bytes(20, 0xEE));
    c.arrange(t);
    // The name exists but is not read, so access is "unreadable" and not "missing"; the exit code
    // is 9 for both.
    EXPECT_EQ(runKavzeig(t.platform, {"VERLAUF", "--json"}), 9);
    EXPECT_NE(t.standardOutput.str().find("\"present\": false, \"access\": \"unreadable\""),
              std::string::npos);
    EXPECT_EQ(t.standardError.str(), "kavzeig: KAVLOR.LOG: " + c.warning + "\n");
    for (const std::string& call : t.files.log()) {
      // The link's target must not even be opened; a refusal after the open would come too late.
      EXPECT_NE(call, "openFileForReading OTHER");
    }
  }

  // No permission to read: unreadable, not missing.
  kav::test::TestPlatform probe;
  probe.clock.set(clockAt(23, 12, 2026, 12, 0, 0));
  probe.memory.putFile("KAVLOR.DAT", kav::test::bytesOf(switchedOff));
  const std::string log = logOf(days);
  probe.memory.putFile("KAVLOR.LOG", Bytes(log.begin(), log.end()));
  kav::test::TestPlatform denied;
  denied.clock.set(clockAt(23, 12, 2026, 12, 0, 0));
  denied.memory.putFile("KAVLOR.DAT", kav::test::bytesOf(switchedOff));
  denied.memory.putFile("KAVLOR.LOG", Bytes(log.begin(), log.end()));
  ASSERT_EQ(runKavzeig(probe.platform, {"VERLAUF"}), 0);
  int open = 0;
  // Stops at the first match. The log counts from 0 and operations from 1, hence the + 1; 0 is
  // left to mean not found.
  for (std::size_t i = 0; i < probe.files.log().size() && open == 0; ++i) {
    if (probe.files.log()[i] == "openFileForReading KAVLOR.LOG") open = static_cast<int>(i) + 1;
  }
  // With 0 the failure below would not be tied to the open, and the test would prove nothing.
  ASSERT_GT(open, 0);
  denied.files.failOperation(open, ioerr::accessDenied, EACCES);
  EXPECT_EQ(runKavzeig(denied.platform, {"VERLAUF"}), 9);
  EXPECT_NE(denied.standardOutput.str().find("Kein Verlauf: KAVLOR.LOG ist nicht lesbar.\n"),
            std::string::npos);
  // The system's text for EACCES follows the step that failed, so the user learns the cause and
  // not just that the file is unreadable.
  EXPECT_EQ(denied.standardError.str(), "kavzeig: KAVLOR.LOG: open: Permission denied\n");

  // Another file put under the name between the look and the open.
  kav::test::TestPlatform swapped;
  swapped.clock.set(clockAt(23, 12, 2026, 12, 0, 0));
  swapped.memory.putFile("KAVLOR.DAT", kav::test::bytesOf(switchedOff));
  swapped.memory.putFile("KAVLOR.LOG", Bytes(log.begin(), log.end()));
  // Runs after the look and just before the open. The new file is regular and has one name, so
  // only a comparison of the opened file with the one looked at can tell them apart.
  swapped.files.beforeOperation(open, [&swapped] {
    swapped.memory.erase("KAVLOR.LOG");
    swapped.memory.putFile("KAVLOR.LOG", Bytes{'x', '\n'});
  });
  EXPECT_EQ(runKavzeig(swapped.platform, {"VERLAUF"}), 9);
  EXPECT_EQ(swapped.standardError.str(), "kavzeig: KAVLOR.LOG: open: changed while opened\n");
}

// The name comes from the data files: where the cut to 79 characters
// leaves another file's name, that file is not read as the history.
TEST(HistoryRefusals, TheNameIsTheDataFilesOwn) {
  kav::test::TestPlatform t;
  t.clock.set(clockAt(23, 12, 2026, 12, 0, 0));
  // With the slash this takes 71 of the 79 characters and leaves 8 for the name, so KAVLOR.LOG and
  // KAVLOR.LEB would both be cut to KAVLOR.L.
  const std::string directory(70, 'd');
  t.memory.addDirectory(directory);
  t.memory.putFile(directory + "/KAVLOR.DA", kav::test::bytesOf(switchedOff));
  // A sign of life is no history line, so reading it as one would produce the note on skipped
  // lines.
  const std::string sign = "2026-12-23 11:59:00 +03600 001798099200\n";
  t.memory.putFile(directory + "/KAVLOR.L", Bytes(sign.begin(), sign.end()));
  runKavzeig(t.platform, {"VERLAUF", directory + "/"});
  // The word is searched without its first letter, an umlaut that takes two bytes in UTF-8.
  EXPECT_EQ(t.standardOutput.str().find("bersprungen"), std::string::npos)
      << t.standardOutput.str();
  // The output alone could stay silent about a file that was opened, so the calls are checked as
  // well.
  for (const std::string& call : t.files.log()) {
    EXPECT_EQ(call.find("openFileForReading KAVLOR.L"), std::string::npos) << call;
  }
}

}  // namespace
}  // namespace kav::viewer
