// Whole runs of kavzeig on the test doubles: what it shows of records and
// histories in every form, that it changes nothing, and that it reads
// without a lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/test_platform.h"
#include "sidefiles/sign_of_life.h"
#include "support/history.h"
#include "support/log_files.h"
#include "support/records.h"
#include "viewer/history_line.h"
#include "viewer/kavzeig.h"
#include "viewer/options.h"

namespace kav::viewer {
namespace {

using kav::test::Bytes;
using kav::test::bytesOf;
using kav::test::clockAt;
using kav::test::makeRecord;
using kav::test::sealed;

// The bodies carry no checksum and no line end; sealed() makes a whole line of each, so a test can
// append a raw or torn line behind the result and it starts a line of its own.
std::string logOf(const std::vector<std::string>& bodies) {
  std::string log;
  for (const std::string& body : bodies) log += sealed(body);
  return log;
}

// A plain struct and not a test fixture, so that one test can have several machines side by side:
// a probe that counts calls, a reference that prints, and the one under test. Each instance has
// its own files, clock and streams. A test that compares output takes a fresh instance for each
// run.
struct KavzeigTest {
  kav::test::TestPlatform t;

  void store(const HoursRecord& record) { kav::test::storeRecord(t.memory, record); }
  void storeLog(const std::string& log) {
    // Puts the text in as it is, so damaged, torn and empty histories go through here unchanged. A
    // test that never calls this runs without KAVLOR.LOG.
    t.memory.putFile("KAVLOR.LOG", Bytes(log.begin(), log.end()));
  }
  // Runs the whole program in this process and gives its exit code. Without arguments it shows the
  // status, just as STAND does.
  int run(const std::vector<std::string>& arguments = {}) {
    return runKavzeig(t.platform, arguments);
  }
  std::string out() const { return t.standardOutput.str(); }
};

// A life: a new log, a day's session, a suspend, a booking after a power
// cut, a correction by kavedit, and the switch-on that is still running.
const std::vector<std::string> life = {
    "2026-12-20T10:00:00+00:00 NEU status=a total=0.0000",
    "2026-12-20T22:00:00+00:00 AUS status=l total=12.0000 since=2026-12-20T10:00:00+00:00 "
    "hours=12.0000",
    "2026-12-21T22:00:00+00:00 AN status=a total=12.0000 boot=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
    "2026-12-22T02:00:00+00:00 AUS status=l total=16.0000 since=2026-12-21T22:00:00+00:00 "
    "hours=4.0000 cause=suspend boot=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
    "2026-12-22T09:00:00+00:00 AN status=a total=16.0000",
    "2026-12-23T07:00:00+00:00 NACH status=l total=38.0000 since=2026-12-22T09:00:00+00:00 "
    "hours=22.0000",
    "2026-12-23T08:00:00+00:00 EDIT status=l total=1234.5000 was.total=38.0000 uid=1000",
    "2026-12-24T08:05:09+00:00 AN status=a total=1234.5000",
};
// Must match the last line of life: switched on at 08:05:09 on 24.12.2026 with 1234.5 hours. If
// either changes alone, record and history disagree, and the cases that expect agreement get a
// warning and pauses. With the clock at 12:35:09 the running session is 4.5 hours, which makes
// 1239.0 in all.
const HoursRecord runningRecord = makeRecord('a', 8, 5, 9, 24, 12, 2026, 1234.5);

// One run of the program: what is on the disk, what is asked for, and the whole text expected.
// Since exitCode comes last and defaults to 0, only a case that ends otherwise has to name it.
struct Case {
  const char* name;
  HoursRecord record;
  std::optional<std::string> log;  // none: KAVLOR.LOG is missing
  std::vector<std::string> arguments;
  std::string expected;
  int exitCode = 0;
};

TEST(KavzeigOutput, RecordsAndHistoriesInEveryForm) {
  const std::string lifeLog = logOf(life);
  std::vector<std::string> switchedOff = life;
  // Closes the running session of life at the very moment the clock shows: 08:05:09 to 12:35:09 is
  // 4.5 hours, and 1234.5 + 4.5 = 1239.0. offRecord below holds the same moment and total, so that
  // the two agree.
  switchedOff.push_back(
      "2026-12-24T12:35:09+00:00 AUS status=l total=1239.0000 since=2026-12-24T08:05:09+00:00 "
      "hours=4.5000");
  const HoursRecord offRecord = makeRecord('l', 12, 35, 9, 24, 12, 2026, 1239.0);
  const std::string head = "Eingeschaltet         Ausgeschaltet         Stunden  Ende\n";
  // A switch-on gets no row of its own here; the line that ends the session supplies both times
  // and the hours. The three sessions make 12.0 + 4.0 + 22.0 = 38.0, the total that the correction
  // starts from. With the running 4.5 hours that is 42.5, and 42.5 + 1196.5 of correction gives
  // the 1239.0 at the end.
  const std::string list =
      "20.12.2026 10:00.00   NEU: neues Protokoll, 0.0 Stunden\n"
      "20.12.2026 10:00.00   20.12.2026 22:00.00      12.0  AUS\n"
      "21.12.2026 22:00.00   22.12.2026  2:00.00       4.0  RUHE\n"
      "22.12.2026  9:00.00   23.12.2026  7:00.00      22.0  NACH\n"
      "23.12.2026  8:00.00   KORREKTUR: Stunden 38.0 -> 1234.5\n";
  // All cases run at 12:35:09 on 24.12.2026. A period lists a session whole: the one booked on the
  // 23rd keeps its 22.0 hours though it began on the 22nd, and the total before is 38.0 - 22.0 =
  // 16.0. Sums cut at midnight instead, so the 22nd alone has 2 + 15 = 17.0. The status reports no
  // line counts and ends with 0 despite a damaged line, while the history with a torn line ends
  // with 8. The literal is split after \x9A because the b that follows would be read as a further
  // hex digit.
  const Case cases[] = {
      {"running",
       runningRecord,
       lifeLog,
       {},
       "Der Computer ist seit dem 24.12.2026, 8:05.09 in Betrieb.\n"
       "Dieser Betrieb dauert bis jetzt 4.5 Stunden.\n"
       "Bis jetzt insgesamt 1234.5 Betriebsstunden.\n"
       "Mit diesem Betrieb insgesamt 1239.0 Betriebsstunden.\n"},
      {"running, JSON",
       runningRecord,
       lifeLog,
       {"STAND", "--json"},
       "{\n"
       "  \"format_version\": 1,\n"
       "  \"now\": \"2026-12-24T12:35:09+00:00\",\n"
       "  \"running\": true,\n"
       "  \"status\": \"a\",\n"
       "  \"last_event\": \"2026-12-24T08:05:09+00:00\",\n"
       "  \"total_hours\": 1234.5000,\n"
       "  \"session_hours\": 4.5000,\n"
       "  \"clock_before_switch_on\": false,\n"
       "  \"total_with_session_hours\": 1239.0000,\n"
       "  \"history\": {\"present\": true, \"access\": \"read\", \"lines\": null, "
       "\"skipped_lines\": null, \"breaks\": null, \"break_lines\": null, "
       "\"last_total_hours\": 1234.5000, \"agrees_with_record\": true}\n"
       "}\n"},
      {"switched off",
       offRecord,
       logOf(switchedOff),
       {"stand"},
       "Der Computer ist seit dem 24.12.2026, 12:35.09 ausgeschaltet.\n"
       "Bis jetzt insgesamt 1239.0 Betriebsstunden.\n"},
      {"booked, suspended and corrected",
       runningRecord,
       lifeLog,
       {"verlauf"},
       head + list +
           "24.12.2026  8:05.09   in Betrieb                4.5  AN\n"
           "Zusammen 42.5 Stunden Betrieb und +1196.5 Stunden Korrektur.\n"
           "Stand vorher 0.0, nachher 1239.0 Betriebsstunden mit diesem Betrieb.\n"},
      {"the history as CSV",
       runningRecord,
       lifeLog,
       {"VERLAUF", "--csv"},
       "type,time,switched_on,switched_off,hours,end,boot_id,total_hours,changes\n"
       "new,2026-12-20T10:00:00+00:00,,,,,,0.0000,status=a\n"
       "session,2026-12-20T22:00:00+00:00,2026-12-20T10:00:00+00:00,2026-12-20T22:00:00+00:00,"
       "12.0000,off,,12.0000,\n"
       "session,2026-12-22T02:00:00+00:00,2026-12-21T22:00:00+00:00,2026-12-22T02:00:00+00:00,"
       "4.0000,suspend,0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0,16.0000,\n"
       "session,2026-12-23T07:00:00+00:00,2026-12-22T09:00:00+00:00,2026-12-23T07:00:00+00:00,"
       "22.0000,booked,,38.0000,\n"
       "edit,2026-12-23T08:00:00+00:00,,,,,,1234.5000,total=38.0000->1234.5000\n"
       "session,,2026-12-24T08:05:09+00:00,,4.5000,running,,1239.0000,\n"},
      {"a period as JSON",
       runningRecord,
       lifeLog,
       {"VERLAUF", "--von=2026-12-23", "--bis", "2026-12-23", "--json"},
       "{\n"
       "  \"format_version\": 2,\n"
       "  \"now\": \"2026-12-24T12:35:09+00:00\",\n"
       "  \"from\": \"2026-12-23\",\n"
       "  \"to\": \"2026-12-23\",\n"
       "  \"entries\": [\n"
       "    {\"type\": \"session\", \"switched_on\": \"2026-12-22T09:00:00+00:00\", "
       "\"switched_off\": \"2026-12-23T07:00:00+00:00\", \"hours\": 22.0000, \"end\": \"booked\", "
       "\"boot_id\": null, \"total_hours\": 38.0000},\n"
       "    {\"type\": \"edit\", \"time\": \"2026-12-23T08:00:00+00:00\", \"changes\": "
       "[{\"field\": \"total\", \"old\": \"38.0000\", \"new\": \"1234.5000\"}], "
       "\"uid\": 1000, \"user\": null, \"total_hours\": 1234.5000}\n"
       "  ],\n"
       "  \"session_hours_sum\": 22.0000,\n"
       "  \"correction_hours_sum\": 1196.5000,\n"
       "  \"total_hours_before\": 16.0000,\n"
       "  \"total_hours_after\": 1234.5000,\n"
       "  \"history\": {\"present\": true, \"access\": \"read\", \"lines\": 8, "
       "\"skipped_lines\": 0, \"breaks\": 0, \"break_lines\": [], "
       "\"last_total_hours\": 1234.5000, \"agrees_with_record\": true}\n"
       "}\n"},
      // 22:00 to 02:00 gives each day 2 hours; 09:00 to 07:00 the next day
      // 15 and 7; the running session its 4.5 hours so far.
      {"sums per day, split at midnight",
       runningRecord,
       lifeLog,
       {"VERLAUF", "--tag"},
       "Tag          Stunden\n"
       "20.12.2026      12.0\n"
       "21.12.2026       2.0\n"
       "22.12.2026      17.0\n"
       "23.12.2026       7.0\n"
       "24.12.2026       4.5\n"
       "Zusammen 42.5 Stunden Betrieb.\n"
       "Dazu Korrekturen: +1196.5 Stunden, in keiner Summe.\n"},
      {"sums per month within a period, CSV",
       runningRecord,
       lifeLog,
       {"VERLAUF", "--monat", "--csv", "--von=2026-12-22", "--bis=2026-12-22"},
       "period,hours\n2026-12,17.0000\n"},
      {"history missing",
       runningRecord,
       std::nullopt,
       {},
       "Der Computer ist seit dem 24.12.2026, 8:05.09 in Betrieb.\n"
       "Dieser Betrieb dauert bis jetzt 4.5 Stunden.\n"
       "Bis jetzt insgesamt 1234.5 Betriebsstunden.\n"
       "Mit diesem Betrieb insgesamt 1239.0 Betriebsstunden.\n"
       "Kein Verlauf: KAVLOR.LOG fehlt.\n"},
      {"torn last line",
       offRecord,
       logOf(switchedOff) + "2026-12-25T09:00:00+00:00 AN status=a total=1239.0000 crc=12",
       {"VERLAUF", "--jahr"},
       "Jahr         Stunden\n"
       "2026            42.5\n"
       "Zusammen 42.5 Stunden Betrieb.\n"
       "Dazu Korrekturen: +1196.5 Stunden, in keiner Summe.\n"
       "\x9A"
       "bersprungen: 1 unlesbare Zeile in KAVLOR.LOG.\n",
       8},
      {"a damaged line in the middle, JSON",
       offRecord,
       sealed(life[0]) + "2026-12-20T22:00:00+00:00 AUS garbage crc=00000000\n" +
           sealed(switchedOff.back()),
       {"--json"},
       "{\n"
       "  \"format_version\": 1,\n"
       "  \"now\": \"2026-12-24T12:35:09+00:00\",\n"
       "  \"running\": false,\n"
       "  \"status\": \"l\",\n"
       "  \"last_event\": \"2026-12-24T12:35:09+00:00\",\n"
       "  \"total_hours\": 1239.0000,\n"
       "  \"session_hours\": null,\n"
       "  \"clock_before_switch_on\": false,\n"
       "  \"total_with_session_hours\": 1239.0000,\n"
       "  \"history\": {\"present\": true, \"access\": \"read\", \"lines\": null, "
       "\"skipped_lines\": null, \"breaks\": null, \"break_lines\": null, "
       "\"last_total_hours\": 1239.0000, \"agrees_with_record\": true}\n"
       "}\n"},
      // The record was saved, the history line never came.
      {"history that disagrees with the record",
       offRecord,
       lifeLog,
       {},
       "Der Computer ist seit dem 24.12.2026, 12:35.09 ausgeschaltet.\n"
       "Bis jetzt insgesamt 1239.0 Betriebsstunden.\n"
       "Achtung: Der Verlauf endet mit 1234.5000 Betriebsstunden, KAVLOR.DAT hat 1239.0000.\n"},
      {"a history without a sound line",
       offRecord,
       std::string("\n"),
       {},
       "Der Computer ist seit dem 24.12.2026, 12:35.09 ausgeschaltet.\n"
       "Bis jetzt insgesamt 1239.0 Betriebsstunden.\n"
       "Achtung: KAVLOR.LOG hat keinen lesbaren Eintrag.\n"},
  };
  // Each case gets its own instance, so no file, output or pause of one case can reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KavzeigTest k;
    k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
    k.store(c.record);
    // An empty optional leaves the file out altogether, which is a different case from a file
    // holding just a line end: the first is reported as missing, the second as having no readable
    // entry.
    if (c.log) k.storeLog(*c.log);
    EXPECT_EQ(k.run(c.arguments), c.exitCode);
    // The text as the terminal shows it: UTF-8 here.
    std::string expected = c.expected;
    // The table writes the capital U umlaut as one code page byte, while standard output carries
    // two UTF-8 bytes. The search starts from the front each time and still ends, because the
    // replacement does not contain the byte that is looked for.
    for (std::size_t at; (at = expected.find('\x9A')) != std::string::npos;) {
      expected.replace(at, 1, "\xC3\x9C");
    }
    EXPECT_EQ(k.out(), expected);
    // Nothing on the console; a history that disagrees is read again a few
    // times, in case a writer was between its save and its line.
    const bool agrees = c.name != std::string("history that disagrees with the record") &&
                        c.name != std::string("a history without a sound line");
    // Four pauses, one ahead of each further attempt, and then the disagreement is accepted and
    // shown as a warning with exit code 0. A missing history counts as agreeing here: there is
    // nothing to compare, so there is no second attempt.
    EXPECT_EQ(k.t.console.transcript(), agrees ? "" : "<pause 20><pause 20><pause 20><pause 20>");
  }
}

// At 07:00:00 the switch-on at 08:05:09 is still to come, and a plain difference would be more
// than an hour below zero. The session must count as 0 instead, so both totals read 1234.5, and
// the run still ends with 0.
TEST(KavzeigOutput, AClockBeforeTheSwitchOnCountsNothingAndAsksNothing) {
  KavzeigTest k;
  k.t.clock.set(clockAt(24, 12, 2026, 7, 0, 0));
  k.store(runningRecord);
  k.storeLog(logOf(life));
  EXPECT_EQ(k.run({"STAND"}), 0);
  EXPECT_EQ(k.out(),
            "Der Computer ist seit dem 24.12.2026, 8:05.09 in Betrieb.\n"
            "Die Uhr steht vor dem Einschalten: Dieser Betrieb z\xC3\xA4hlt 0 Stunden.\n"
            "Bis jetzt insgesamt 1234.5 Betriebsstunden.\n"
            "Mit diesem Betrieb insgesamt 1234.5 Betriebsstunden.\n");
  EXPECT_EQ(k.t.console.transcript(), "");
  EXPECT_TRUE(k.t.clock.requests().empty());
}

TEST(KavzeigOutput, ADayBeforeTheSwitchOnIsAClockBeforeItToo) {
  KavzeigTest k;
  // The time of day, 23:00, is later than the 08:05:09 of the switch-on; just the date is earlier.
  // A comparison of times alone would count almost 15 hours of operation here.
  k.t.clock.set(clockAt(23, 12, 2026, 23, 0, 0));
  k.store(runningRecord);
  EXPECT_EQ(k.run({"--json"}), 0);
  // Both fields are looked for as one piece of text, so their order and line break are fixed as
  // well: a JSON reader sees 0.0000 and, right after it, the flag that explains it.
  EXPECT_NE(k.out().find("\"session_hours\": 0.0000,\n  \"clock_before_switch_on\": true,"),
            std::string::npos);
  EXPECT_EQ(k.t.console.transcript(), "");
}

TEST(KavzeigOutput, TheMetrics) {
  KavzeigTest k;
  k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  k.store(runningRecord);
  k.storeLog(logOf(life));
  // The sign is nine seconds older than the clock, so the expected numbers show which of the two a
  // metric goes by. The metric must come from the date and time in front, 1798115700; the number
  // at the end is 16500 less.
  const std::string sign = "2026-12-24 12:35:00 +00000 001798099200\n";
  k.t.memory.putFile("KAVLOR.LEB", Bytes(sign.begin(), sign.end()));
  EXPECT_EQ(k.run({"metrik"}), 0);
  // The gauge runs up to the clock: 1239.0 hours times 3600 is 4460400. The counter stops at the
  // sign of life: 38.0 hours are 136800 seconds, and 08:05:09 to 12:35:00 adds 16191, which makes
  // 152991. The correction of 1196.5 hours is in the first and not in the second. The one NACH
  // line of life gives the one booked switch-off.
  EXPECT_EQ(k.out(),
            "# HELP kavlor_operating_seconds The total of KAVLOR.DAT with the running session so "
            "far, corrections included; a correction moves it either way.\n"
            "# TYPE kavlor_operating_seconds gauge\n"
            "kavlor_operating_seconds 4460400.000\n"
            "# HELP kavlor_session_seconds_total Operating time of the sessions in KAVLOR.LOG, the "
            "running one up to its last sign of life; no correction lowers it.\n"
            "# TYPE kavlor_session_seconds_total counter\n"
            "kavlor_session_seconds_total 152991.00\n"
            "# HELP kavlor_running 1 while the log says the computer is running, else 0.\n"
            "# TYPE kavlor_running gauge\n"
            "kavlor_running 1\n"
            "# HELP kavlor_last_event_timestamp_seconds Time of the last switch-on or switch-off "
            "in KAVLOR.DAT, in seconds since 1970.\n"
            "# TYPE kavlor_last_event_timestamp_seconds gauge\n"
            "kavlor_last_event_timestamp_seconds 1798099509\n"
            "# HELP kavlor_last_sign_of_life_timestamp_seconds Time of the last sign of life in "
            "KAVLOR.LEB, in seconds since 1970.\n"
            "# TYPE kavlor_last_sign_of_life_timestamp_seconds gauge\n"
            "kavlor_last_sign_of_life_timestamp_seconds 1798115700\n"
            "# HELP kavlor_booked_switch_offs_total Switch-offs booked after a power cut or crash, "
            "as KAVLOR.LOG counts them.\n"
            "# TYPE kavlor_booked_switch_offs_total counter\n"
            "kavlor_booked_switch_offs_total 1\n");

  // The second version of the sign of life gives the same instant.
  KavzeigTest second;
  second.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  second.store(runningRecord);
  const std::string v2 =
      encodeSignOfLife({clockAt(24, 12, 2026, 12, 35, 0), 0, 0,
                        BootMoment{"48a1a9f2-5538-43e5-9f7c-f2462e6988c5", 16'500'000}});
  // The encoded sign has to fill the greatest size there is, so a reader that takes in fewer bytes
  // than that would cut it off and fail below.
  ASSERT_EQ(v2.size(), largestSignOfLifeSize);
  second.t.memory.putFile("KAVLOR.LEB", Bytes(v2.begin(), v2.end()));
  EXPECT_EQ(second.run({"metrik"}), 0);
  // The line breaks at both ends tie the match to the sample line with its whole value; the HELP
  // and TYPE lines contain the same name.
  EXPECT_NE(second.out().find("\nkavlor_last_sign_of_life_timestamp_seconds 1798115700\n"),
            std::string::npos)
      << second.out();

  // Without a sign of life and a history, their metrics are left out.
  KavzeigTest bare;
  bare.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  // Switched off, so no session is added even though the clock is 35 minutes further on: 2.0 hours
  // are exactly 7200 seconds.
  bare.store(makeRecord('l', 12, 0, 0, 24, 12, 2026, 2.0));
  EXPECT_EQ(bare.run({"METRIK"}), 0);
  EXPECT_NE(bare.out().find("kavlor_operating_seconds 7200.000\n"), std::string::npos);
  EXPECT_NE(bare.out().find("kavlor_running 0\n"), std::string::npos);
  // The name is searched in the whole text, so the HELP and TYPE lines of a metric without a value
  // have to be gone too, not just its sample line.
  EXPECT_EQ(bare.out().find("sign_of_life"), std::string::npos);
  EXPECT_EQ(bare.out().find("booked"), std::string::npos);
}

TEST(KavzeigMetricsFile, ReplacesKavlorPromAndNothingElse) {
  KavzeigTest k;
  k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  k.store(runningRecord);
  k.t.memory.addDirectory("prom");
  k.t.memory.putFile("prom/kavlor.prom", Bytes{'o', 'l', 'd'});
  // What a run killed half way would leave behind. Its content must not end up in front of the new
  // metrics, and the file must be gone afterwards.
  k.t.memory.putFile("prom/kavlor.prom.tmp", Bytes{'k', 'i', 'l', 'l', 'e', 'd'});
  k.t.memory.putFile("prom/other.prom", Bytes{'x'});
  EXPECT_EQ(k.run({"METRIK", "--ziel=prom/"}), 0);
  EXPECT_EQ(k.out(), "");
  // A second machine with the same record and clock prints the metrics instead of writing them.
  // Neither has a history, so the text is the same, and the file can be compared with it byte for
  // byte.
  KavzeigTest shown;
  shown.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  shown.store(runningRecord);
  ASSERT_EQ(shown.run({"METRIK"}), 0);
  const auto written = k.t.memory.contents("prom/kavlor.prom");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(std::string(written->begin(), written->end()), shown.out());
  // Readable for everyone, writable for its owner alone, so that a collector running as another
  // user can read the file.
  EXPECT_EQ(k.t.memory.permissions("prom/kavlor.prom"), 0644U);
  EXPECT_FALSE(k.t.memory.contents("prom/kavlor.prom.tmp").has_value());
  EXPECT_EQ(k.t.memory.contents("prom/other.prom"), Bytes{'x'});
  // Renamed over the old one and made durable.
  k.t.memory.powerLoss();
  // The simulated power cut comes after the run has ended, so this fails if the content or the new
  // name had not yet been made durable by then.
  EXPECT_EQ(k.t.memory.contents("prom/kavlor.prom"), written);
  EXPECT_FALSE(k.t.memory.lockHeld("prom/KAVLOR.SPR"));
}

TEST(KavzeigMetricsFile, WithoutItsDirectoryNothingHappens) {
  KavzeigTest k;
  k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  k.store(runningRecord);
  // Taken before the run, so that any file made on the way to the missing directory shows up in
  // the comparison at the end. The run ends with 0 and says nothing on standard output or the
  // console.
  const std::vector<std::string> before = k.t.memory.fileNames();
  EXPECT_EQ(k.run({"METRIK", "--ziel", "nowhere/"}), 0);
  EXPECT_EQ(k.out(), "");
  EXPECT_EQ(k.t.console.transcript(), "");
  EXPECT_EQ(k.t.memory.fileNames(), before);
}

TEST(KavzeigMetricsFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  // The steps of replacing the file, in order. Each is matched against the start of a logged call,
  // so a bare word such as "write" finds the first call of that kind.
  for (const char* step :
       {"openForAppend kavlor.prom.tmp", "truncate", "write", "sync", "rename"}) {
    SCOPED_TRACE(step);
    KavzeigTest k;
    k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
    k.store(runningRecord);
    k.t.memory.addDirectory("prom");
    k.t.memory.putFile("prom/kavlor.prom", Bytes{'o', 'l', 'd'});
    // The operation's number, from a run that fails nowhere.
    KavzeigTest probe;
    probe.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
    probe.store(runningRecord);
    probe.t.memory.addDirectory("prom");
    ASSERT_EQ(probe.run({"METRIK", "--ziel=prom/"}), 0);
    const auto& log = probe.t.files.log();
    int number = 0;
    // Operations are numbered from 1 and the log from 0, hence the added 1. The loop stops at the
    // first match, and a number still 0 means that no call began with the step, which the
    // assertion below reports.
    for (std::size_t i = 0; i < log.size() && number == 0; ++i) {
      if (log[i].rfind(step, 0) == 0) number = static_cast<int>(i) + 1;
    }
    ASSERT_GT(number, 0);
    k.t.files.failOperation(number, ioerr::shortWrite);
    // The same error is planted at each step, so the exit code and the start of the message are
    // the same whichever call fails.
    EXPECT_EQ(k.run({"METRIK", "--ziel=prom/"}), 101);
    EXPECT_EQ(k.t.standardError.str().rfind("Runtime error 101 at 0030:", 0), 0U) << k.out();
    // The old content survives each of the failures, even that of the rename, because nothing is
    // written to the file under its final name. By then the temporary file is complete, and it
    // still has to be removed.
    EXPECT_EQ(k.t.memory.contents("prom/kavlor.prom"), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(k.t.memory.contents("prom/kavlor.prom.tmp").has_value());
  }
}

TEST(KavzeigFiles, EveryFileStaysAsItWasAndOnlyReadingCallsAreMade) {
  // The status, the list, the sums and the metrics, since each could go to the files in its own
  // way. METRIK runs without --ziel here; with it, writing would be its purpose.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"VERLAUF"}, {"VERLAUF", "--tag", "--json"}, {"METRIK"}}) {
    KavzeigTest k;
    k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
    k.store(runningRecord);
    k.storeLog(logOf(life));
    // Read-only files open all the same.
    k.t.memory.putFile("KAVLOR.DAT", bytesOf(runningRecord), true);
    const std::vector<std::string> names = k.t.memory.fileNames();
    std::vector<Bytes> contents;
    for (const std::string& name : names) contents.push_back(*k.t.memory.contents(name));
    EXPECT_EQ(k.run(arguments), 0);
    EXPECT_EQ(k.t.memory.fileNames(), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(k.t.memory.contents(names[i]), contents[i]) << names[i];
    }
    for (const std::string& call : k.t.files.log()) {
      // Some calls are logged with a file name and some without. Where there is no blank, find
      // gives npos and substr takes the whole entry.
      const std::string kind = call.substr(0, call.find(' '));
      // A list of what is allowed, not of what is forbidden: a new kind of call in the reader
      // fails here until someone decides that it changes nothing.
      EXPECT_TRUE(kind == "openDirectory" || kind == "find" || kind == "openFileForReading" ||
                  kind == "statusOf" || kind == "read" || kind == "close")
          << call;
    }
    EXPECT_EQ(k.t.memory.openHandles(), 0U);
  }
}

// The reader takes no lock: a writer holding its lock delays it not at all.
TEST(KavzeigFiles, AWriterHoldingTheLockDoesNotDelayTheReader) {
  KavzeigTest k;
  k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  k.store(runningRecord);
  k.t.memory.holdLock("KAVLOR.SPR", 1000);
  EXPECT_EQ(k.run(), 0);
  // The exit code alone would not show a lock that was tried for and given up, so the calls are
  // searched for one as well.
  EXPECT_EQ(std::count(k.t.files.log().begin(), k.t.files.log().end(), "lock"), 0);
}

// A save between the record and the history: read again, the two agree.
TEST(KavzeigFiles, ASaveWhileTheHistoryIsReadIsSeenWholeOrNotAtAll) {
  const std::string switchOff =
      "2026-12-24T12:35:09+00:00 AUS status=l total=1239.0000 since=2026-12-24T08:05:09+00:00 "
      "hours=4.5000";
  std::vector<std::string> after = life;
  after.push_back(switchOff);
  const std::string newLog = logOf(after);
  const HoursRecord offRecord = makeRecord('l', 12, 35, 9, 24, 12, 2026, 1239.0);
  // This undisturbed run shows which call opens the history and how many calls one attempt takes.
  // The two runs below use those numbers to place the writer's change exactly.
  KavzeigTest probe;
  probe.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  probe.store(runningRecord);
  probe.storeLog(logOf(life));
  ASSERT_EQ(probe.run({"STAND", "--json"}), 0);
  const auto& calls = probe.t.files.log();
  const auto historyOpen = std::find(calls.begin(), calls.end(), "openFileForReading KAVLOR.LOG");
  ASSERT_NE(historyOpen, calls.end());

  KavzeigTest k;
  k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  k.store(runningRecord);
  k.storeLog(logOf(life));
  // At this point the old record has been read and the history not yet opened. The first attempt
  // therefore pairs 1234.5 hours from the record with 1239.0 from the history, sees that they
  // differ and starts over. A reader that kept the first record would report the computer as
  // running.
  k.t.files.beforeOperation(static_cast<int>(historyOpen - calls.begin()) + 1, [&] {
    k.t.memory.putFile("KAVLOR.DAT", bytesOf(offRecord));
    k.t.memory.rewriteFile("KAVLOR.LOG", Bytes(newLog.begin(), newLog.end()));
  });
  EXPECT_EQ(k.run({"STAND", "--json"}), 0);
  EXPECT_NE(k.out().find("\"running\": false"), std::string::npos) << k.out();
  EXPECT_NE(k.out().find("\"last_total_hours\": 1239.0000, \"agrees_with_record\": true"),
            std::string::npos)
      << k.out();
  EXPECT_EQ(k.t.standardError.str(), "");

  // Read between a writer's save and its line: the next attempt has both.
  const int oneAttempt = static_cast<int>(calls.size()) - 1;  // all but the directory's close
  KavzeigTest between;
  between.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
  between.store(offRecord);
  between.storeLog(logOf(life));
  between.t.files.beforeOperation(oneAttempt + 1, [&] {
    between.t.memory.rewriteFile("KAVLOR.LOG", Bytes(newLog.begin(), newLog.end()));
  });
  EXPECT_EQ(between.run({"STAND", "--json"}), 0);
  EXPECT_NE(between.out().find("\"last_total_hours\": 1239.0000, \"agrees_with_record\": true"),
            std::string::npos)
      << between.out();
  // One pause and no more: the second attempt already finds 1239.0 in both files, and agreement
  // ends the repeating.
  EXPECT_EQ(between.t.console.transcript(), "<pause 20>");
}

// As the other programs end, but every word on standard error, as the
// console's error line, without bell or pause: standard output holds
// nothing, so a JSON or CSV reader behind a pipe gets no stray text.
TEST(KavzeigErrors, MissingOrDamagedRecordsEndAsTheOtherProgramsEnd) {
  // Without data there is no KAVLOR.DAT at all. The console text is compared whole, and of
  // standard error just the beginning.
  struct ErrorCase {
    const char* name;
    std::optional<Bytes> data;
    std::vector<std::string> arguments;
    int exitCode;
    std::string console;
    std::string error;  // the start of standard error
  };
  // A capital A in an otherwise good record: the status letter is compared exactly, and a
  // different case is not accepted.
  HoursRecord badStatus = runningRecord;
  badStatus.statusCharacter = 'A';
  // Umlauts are single code page bytes in the console transcript, unlike the UTF-8 that the other
  // tests find on standard output.
  const std::string wrongParameters =
      "<error kavzeig: Diese Optionen geh\x94ren zu einem anderen Befehl (\"kavzeig --help\" "
      "zeigt, welche wozu).>";
  // The cases about options store a good record, so the options alone can be what ends the run.
  // The short record is ten zero bytes, a count and a value in round brackets. 29 February is well
  // formed but refused, because 2026 is not a leap year.
  const ErrorCase cases[] = {
      {"no KAVLOR.DAT",
       std::nullopt,
       {"VERLAUF", "--json"},
       2,
       "<error  Ung\x81ltiger Suchweg f\x81r KAVLOR.DAT !!!  ( richtig w\x84re z.B "
       "\"C:TOOLS\\START\\\" )>",
       ""},
      {"a short record", Bytes(10, 0), {"VERLAUF"}, 100, "", "Runtime error 100 at 0001:0002.\n"},
      {"a month out of range",
       bytesOf(makeRecord('l', 8, 0, 0, 1, 13, 2026)),
       {"METRIK"},
       201,
       "",
       "Runtime error 201 at 0010:0002.\n"},
      {"a status neither a nor l",
       bytesOf(badStatus),
       {"STAND", "--json"},
       3,
       "<error Fehler in \"KAVLOR.DAT\" Datei. Bitte M. Tolverk konsultieren !>",
       ""},
      {"an unknown option",
       bytesOf(runningRecord),
       {"--wochen"},
       2,
       "<error kavzeig: Unbekannte Option \"--wochen\" (\"kavzeig --help\" zeigt die "
       "Optionen).>",
       ""},
      {"CSV of the status", bytesOf(runningRecord), {"STAND", "--csv"}, 2, wrongParameters, ""},
      {"a day the calendar lacks",
       bytesOf(runningRecord),
       {"VERLAUF", "--von=2026-02-29"},
       2,
       "<error kavzeig: Kein Tag des Kalenders: \"--von=2026-02-29\" (ein Tag wie 24.12.2026 "
       "oder 2026-12-24).>",
       ""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    KavzeigTest k;
    k.t.clock.set(clockAt(24, 12, 2026, 12, 35, 9));
    if (c.data) k.t.memory.putFile("KAVLOR.DAT", *c.data);
    EXPECT_EQ(k.run(c.arguments), c.exitCode);
    EXPECT_EQ(k.t.console.transcript(), c.console);
    // An empty c.error matches any text, so for those cases the exit code and the console
    // transcript decide.
    EXPECT_EQ(k.t.standardError.str().rfind(c.error, 0), 0U) << k.t.standardError.str();
    EXPECT_EQ(k.out(), "");
  }
}

TEST(KavzeigCommandLine, WordsOptionsAndTheDirectory) {
  // Command words are accepted in small letters, and an option may stand between the command and
  // the directory. The first free word is the directory; a further one, here "mehr", neither
  // replaces it nor makes the line wrong.
  const auto options = parseOptions({"verlauf", "--tag", "daten/", "--von", "2026-01-31", "mehr"});
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->command, Command::history);
  EXPECT_EQ(options->grouping, Grouping::day);
  EXPECT_EQ(options->dataPath, "daten/");
  EXPECT_EQ(options->from, (CalendarDate{2026, 1, 31}));
  // Without a command word the first word is the directory.
  EXPECT_EQ(parseOptions({"daten/"})->dataPath, "daten/");
  // After a bare "--" nothing is read as an option any more, so even a directory whose name begins
  // with two dashes can be given.
  EXPECT_EQ(parseOptions({"--", "--json/"})->dataPath, "--json/");
  // In order: two groupings, two formats, a period that ends before it begins, a month 13, an
  // option without its value, and three options that belong to another command. Each list needs at
  // least two entries, because the failure message prints the second.
  for (const std::vector<std::string>& wrong :
       std::vector<std::vector<std::string>>{{"VERLAUF", "--tag", "--monat"},
                                             {"VERLAUF", "--json", "--csv"},
                                             {"VERLAUF", "--von=2026-12-02", "--bis=2026-12-01"},
                                             {"VERLAUF", "--von=2026-13-01"},
                                             {"VERLAUF", "--von"},
                                             {"STAND", "--tag"},
                                             {"METRIK", "--json"},
                                             {"VERLAUF", "--ziel=x/"}}) {
    EXPECT_FALSE(parseOptions(wrong).has_value()) << wrong[1];
  }
}

TEST(LoggedEvent, ASwitchOffNeedsItsSwitchOnAndHours) {
  // The offset has to be taken off: 18:20:05+01:00 is 17:20:05 UTC. From the switch-on to there
  // are 37205 seconds, and divided by 3600 that is the 10.3347 in the line.
  const auto event = loggedEventOf(
      sealed("2026-12-25T18:20:05+01:00 AUS status=l total=12.5000 since=2026-12-25T08:00:00+01:00 "
             "hours=10.3347 cause=suspend boot=0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->kind(), HistoryEvent::switchedOff);
  EXPECT_EQ(event->time.instant, 1798219205);
  EXPECT_EQ(event->since->instant, 1798182000);
  EXPECT_DOUBLE_EQ(*event->hours, 10.3347);
  // The total is also kept as the text of the line, with its trailing zeros, and not just as a
  // number.
  EXPECT_EQ(event->totalText, "12.5000");
  EXPECT_EQ(event->cause, "suspend");
  EXPECT_EQ(event->boot, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  // The first body lacks since, the second hours. Both are sealed like good lines, so it is the
  // missing field that makes them fail and not the checksum.
  for (const char* body : {"2026-12-25T18:20:05+01:00 AUS status=l total=12.5000 hours=1.0000",
                           "2026-12-25T18:20:05+01:00 NACH status=l total=12.5000 "
                           "since=2026-12-25T08:00:00+01:00"}) {
    EXPECT_FALSE(loggedEventOf(sealed(body)).has_value()) << body;
  }
  const std::string torn = sealed("2026-12-25T18:20:05+01:00 AN status=a total=1.0000");
  // Just the line end is cut off and all the text is still there. Such a line counts as torn,
  // since its writing may have stopped at that point.
  EXPECT_FALSE(loggedEventOf(std::string_view(torn).substr(0, torn.size() - 1)).has_value());
}

}  // namespace
}  // namespace kav::viewer
