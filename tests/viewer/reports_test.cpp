// What VERLAUF shows: sums that reconcile with the totals, corrections in
// the list's forms, offsets where the wall clock misleads, and the times
// of JSON and CSV east and west of UTC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/test_platform.h"
#include "support/history.h"
#include "support/records.h"
#include "viewer/kavzeig.h"

namespace kav::viewer {
namespace {

// Both zones are POSIX TZ rules, whose sign runs opposite to ISO offsets: CET-1 is +01:00 and EST5
// is -05:00. Berlin goes forward on the last Sunday of March and back on the last Sunday of
// October at 3:00 summer time, which is 25 October in 2026.
constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* newYork = "EST5EDT,M3.2.0,M11.1.0";

// A viewer over files in memory, with the clock set to 24.12.2026 12:35:09. run returns everything
// standard output has gathered, so the tests build a fresh Viewer for each report they check.
struct Viewer {
  test::TestPlatform t;
  explicit Viewer(const HoursRecord& record, const std::vector<std::string>& bodies) {
    t.clock.set(test::clockAt(24, 12, 2026, 12, 35, 9));
    t.memory.putFile("KAVLOR.DAT", test::bytesOf(record));
    std::string log;
    for (const std::string& body : bodies) log += test::sealed(body);
    t.memory.putFile("KAVLOR.LOG", test::Bytes(log.begin(), log.end()));
  }
  std::string run(const std::vector<std::string>& arguments) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot stand in a function that returns
    // a value; a failed run still hands back its output.
    EXPECT_EQ(runKavzeig(t.platform, arguments), 0);
    return t.standardOutput.str();
  }
};

// Everything after the column heads of the list.
std::string rowsOf(const std::string& list) { return list.substr(list.find('\n') + 1); }

// A log, a correction down, a reset by kavinit and a log anew.
const std::vector<std::string> resetLife = {
    "2026-12-20T08:00:00+00:00 NEU status=a total=0.0000",
    "2026-12-20T18:00:00+00:00 AUS status=l total=10.0000 since=2026-12-20T08:00:00+00:00 "
    "hours=10.0000",
    "2026-12-21T09:00:00+00:00 EDIT status=l total=9.0000 was.total=10.0000",
    "2026-12-22T08:00:00+00:00 NEU status=a total=0.0000 was.total=9.0000",
    "2026-12-22T10:00:00+00:00 AUS status=l total=2.0000 since=2026-12-22T08:00:00+00:00 "
    "hours=2.0000",
};
// The stamp, 22.12.2026 10:00:00, and the total of 2.0 match the log's last AUS line, so record
// and history end at the same event.
const HoursRecord resetRecord = test::makeRecord('l', 10, 0, 0, 22, 12, 2026, 2.0);

// The sessions give 10.0 + 2.0 = 12.0 hours. The corrections are 9.0 - 10.0 = -1.0 from EDIT and
// 0.0 - 9.0 = -9.0 from the second NEU, together -10.0; the first NEU names no was.total and adds
// nothing. So 0.0 + 12.0 - 10.0 gives the 2.0 at the end.
TEST(KavzeigReports, SessionsAndCorrectionsAddUpToTheTotals) {
  Viewer all(resetRecord, resetLife);
  EXPECT_EQ(rowsOf(all.run({"VERLAUF"})),
            "20.12.2026  8:00.00   NEU: neues Protokoll, 0.0 Stunden\n"
            "20.12.2026  8:00.00   20.12.2026 18:00.00      10.0  AUS\n"
            "21.12.2026  9:00.00   KORREKTUR: Stunden 10.0 -> 9.0\n"
            "22.12.2026  8:00.00   NEU: neues Protokoll, 0.0 Stunden, zuvor 9.0\n"
            "22.12.2026  8:00.00   22.12.2026 10:00.00       2.0  AUS\n"
            "Zusammen 12.0 Stunden Betrieb und -10.0 Stunden Korrektur.\n"
            "Stand vorher 0.0, nachher 2.0 Betriebsstunden.\n");

  // A period: the totals around its rows, and what it covers.
  Viewer period(resetRecord, resetLife);
  // The bounds come in two notations, day first and ISO, and both are taken. The session of 20
  // December falls out, so the total before is the 10.0 it left: 10.0 + 2.0 - 10.0 = 2.0.
  const std::string shown = period.run({"VERLAUF", "--von=21.12.2026", "--bis=2026-12-22"});
  EXPECT_NE(shown.find("Zeitraum: ab 21.12.2026 bis 22.12.2026; jeder Betrieb, der "
                       "hineinreicht, ganz.\n"
                       "Zusammen 2.0 Stunden Betrieb und -10.0 Stunden Korrektur.\n"
                       "Stand vorher 10.0, nachher 2.0 Betriebsstunden.\n"),
            std::string::npos)
      << shown;

  Viewer json(resetRecord, resetLife);
  const std::string out = json.run({"VERLAUF", "--json"});
  EXPECT_NE(out.find("\"type\": \"new\", \"time\": \"2026-12-22T08:00:00+00:00\", \"status\": "
                     "\"a\", \"replaced_total_hours\": 9.0000, \"total_hours\": 0.0000}"),
            std::string::npos)
      << out;
  // The first NEU names no old total, so the field is null and not 0.0000, which would claim an
  // earlier log that stood at zero.
  EXPECT_NE(out.find("\"replaced_total_hours\": null, \"total_hours\": 0.0000}"),
            std::string::npos);
  EXPECT_NE(out.find("  \"session_hours_sum\": 12.0000,\n"
                     "  \"correction_hours_sum\": -10.0000,\n"
                     "  \"total_hours_before\": 0.0000,\n"
                     "  \"total_hours_after\": 2.0000,\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("\"total_hours\": 12"), std::string::npos);  // one meaning per name

  Viewer csv(resetRecord, resetLife);
  // The was. fields turn into arrows in the last column: total has an old value and shows
  // 9.0000->0.0000, while status has none and stands alone.
  EXPECT_NE(csv.run({"VERLAUF", "--csv"})
                .find("new,2026-12-22T08:00:00+00:00,,,,,,0.0000,status=a;total=9.0000->0.0000\n"),
            std::string::npos);

  Viewer sums(resetRecord, resetLife);
  // Day sums take sessions only, so the EDIT of 21 December makes no row for its day, and the
  // -10.0 is named apart from the 2.0.
  EXPECT_EQ(rowsOf(sums.run({"VERLAUF", "--tag", "--von=21.12.2026"})),
            "22.12.2026       2.0\n"
            "Zeitraum: ab 21.12.2026; nur die Stunden darin.\n"
            "Zusammen 2.0 Stunden Betrieb.\n"
            "Dazu Korrekturen: -10.0 Stunden, in keiner Summe.\n");
}

TEST(KavzeigReports, ACorrectionInTheListsFormsWrapsWholeChanges) {
  // The EDIT line's own time is when the correction was made; its time= and date= fields are the
  // record's new stamp, so the record here carries 4.1.1995 7:06:03. Both totals lie exactly on a
  // half, 12.25 and 13.25, and the list shows 12.3 and 13.3: halves round up.
  Viewer k(test::makeRecord('l', 7, 6, 3, 4, 1, 1995, 13.25),
           {"1995-01-03T07:05:03+00:00 NEU status=l total=12.2500",
            "2026-12-23T08:00:00+00:00 EDIT status=a total=13.2500 time=07:06:03 "
            "date=1995-01-04 was.status=l was.time=07:05:03 was.date=1995-01-03 "
            "was.total=12.2500"});
  const std::string list = rowsOf(k.run({"VERLAUF"}));
  const std::size_t correction = list.find("23.12.2026");
  EXPECT_EQ(list.substr(correction, list.find("Zusammen") - correction),
            "23.12.2026  8:00.00   KORREKTUR: Status l -> a, Zeit 7:05.03 -> 7:06.03,\n"
            "                      Datum 3.1.1995 -> 4.1.1995, Stunden 12.3 -> 13.3\n");
}

// The March session runs from 19:00 to 06:00 UTC, 11 hours, where the wall clock suggests 12, so
// its row names both offsets. The two rows of 25 October show the same wall times and differ only
// in their offsets; the second names +01:00 twice because 2:10 comes round twice that night. The
// last session meets no clock change and shows no offset.
TEST(KavzeigReports, OffsetsWhereTheWallClockAloneMisleads) {
  test::ScopedTimeZone zone(berlin);
  Viewer k(test::makeRecord('l', 20, 0, 0, 26, 10, 2026, 13.3334),
           {"2026-03-28T20:00:00+01:00 AN status=a total=0.0000",
            "2026-03-29T08:00:00+02:00 AUS status=l total=11.0000 since=2026-03-28T20:00:00+01:00 "
            "hours=11.0000",
            "2026-10-25T02:10:00+02:00 AN status=a total=11.0000",
            "2026-10-25T02:50:00+01:00 AUS status=l total=11.6667 since=2026-10-25T02:10:00+02:00 "
            "hours=0.6667",
            "2026-10-25T02:10:00+01:00 AN status=a total=11.6667",
            "2026-10-25T02:50:00+01:00 AUS status=l total=12.3334 since=2026-10-25T02:10:00+01:00 "
            "hours=0.6667",
            "2026-10-26T19:00:00+01:00 AN status=a total=12.3334",
            "2026-10-26T20:00:00+01:00 AUS status=l total=13.3334 since=2026-10-26T19:00:00+01:00 "
            "hours=1.0000"});
  k.t.clock.useZoneRules();
  const std::string list = rowsOf(k.run({"VERLAUF"}));
  EXPECT_EQ(list.substr(0, list.find("Zusammen")),
            " 28.3.2026 20:00.00    29.3.2026  8:00.00      11.0  AUS  +01:00 -> +02:00\n"
            "25.10.2026  2:10.00   25.10.2026  2:50.00       0.7  AUS  +02:00 -> +01:00\n"
            "25.10.2026  2:10.00   25.10.2026  2:50.00       0.7  AUS  +01:00 -> +01:00\n"
            "26.10.2026 19:00.00   26.10.2026 20:00.00       1.0  AUS\n");
}

// The offsets come through with their signs, east and west.
TEST(KavzeigReports, TimesEastAndWestOfUtcKeepTheirOffsets) {
  // One log with lines written at +02:00 and at -05:00. Both zones must show them alike, since a
  // logged time keeps the offset it was written with; only "now" follows the zone of the viewer.
  const std::vector<std::string> log = {
      "2026-07-01T08:00:00+02:00 AN status=a total=0.0000",
      "2026-07-01T18:00:00+02:00 AUS status=l total=10.0000 since=2026-07-01T08:00:00+02:00 "
      "hours=10.0000",
      "2026-12-01T08:00:00-05:00 AN status=a total=10.0000",
      "2026-12-01T18:00:00-05:00 AUS status=l total=20.0000 since=2026-12-01T08:00:00-05:00 "
      "hours=10.0000"};
  for (const char* zone : {berlin, newYork}) {
    SCOPED_TRACE(zone);
    test::ScopedTimeZone inZone(zone);
    const HoursRecord record = test::makeRecord('l', 18, 0, 0, 1, 12, 2026, 20.0);
    Viewer json(record, log);
    json.t.clock.useZoneRules();
    const std::string out = json.run({"VERLAUF", "--json"});
    EXPECT_NE(out.find("\"switched_on\": \"2026-07-01T08:00:00+02:00\", \"switched_off\": "
                       "\"2026-07-01T18:00:00+02:00\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"switched_on\": \"2026-12-01T08:00:00-05:00\""), std::string::npos);
    // Comparing pointers is enough here, as the loop hands over the very constants berlin and
    // newYork.
    EXPECT_NE(out.find(std::string("\"now\": \"2026-12-24T12:35:09") +
                       (zone == berlin ? "+01:00" : "-05:00")),
              std::string::npos)
        << out;
    Viewer csv(record, log);
    csv.t.clock.useZoneRules();
    EXPECT_NE(csv.run({"VERLAUF", "--csv"})
                  .find("session,2026-12-01T18:00:00-05:00,2026-12-01T08:00:00-05:00,"
                        "2026-12-01T18:00:00-05:00,10.0000,off,,20.0000,\n"),
              std::string::npos);
  }
}

// The status is one double quote, so the field has to be wrapped in quotes with the inner one
// doubled, as CSV readers expect.
TEST(KavzeigReports, ACsvFieldWithAQuoteHasItDoubled) {
  Viewer k(test::makeRecord('l', 8, 0, 0, 20, 12, 2026, 0.0),
           {"2026-12-20T08:00:00+00:00 NEU status=\" total=0.0000"});
  EXPECT_NE(k.run({"VERLAUF", "--csv"}).find(",0.0000,\"status=\"\"\"\n"), std::string::npos)
      << k.t.standardOutput.str();
}

// A session that ended at the first midnight asked for lies before it.
TEST(KavzeigReports, APeriodBeginsAfterASessionThatEndedAtItsMidnight) {
  test::ScopedTimeZone zone(berlin);
  const std::vector<std::string> log = {
      "2026-12-20T20:00:00+01:00 AN status=a total=0.0000",
      "2026-12-21T00:00:00+01:00 AUS status=l total=4.0000 since=2026-12-20T20:00:00+01:00 "
      "hours=4.0000",
      "2026-12-21T20:00:00+01:00 AN status=a total=4.0000",
      "2026-12-22T00:00:01+01:00 AUS status=l total=8.0003 since=2026-12-21T20:00:00+01:00 "
      "hours=4.0003"};
  Viewer k(test::makeRecord('l', 0, 0, 1, 22, 12, 2026, 8.0003), log);
  k.t.clock.useZoneRules();
  // The first session ends exactly at the period's opening midnight and stays out. The second
  // starts inside and ends one second after the closing midnight; it is shown whole, as its hours
  // are not cut to the period.
  const std::string list = rowsOf(k.run({"VERLAUF", "--von=21.12.2026", "--bis=21.12.2026"}));
  EXPECT_EQ(list.substr(0, list.find("Zeitraum")),
            "21.12.2026 20:00.00   22.12.2026  0:00.01       4.0  AUS\n");
  Viewer next(test::makeRecord('l', 0, 0, 1, 22, 12, 2026, 8.0003), log);
  next.t.clock.useZoneRules();
  // The same session also belongs to the next period, by the one second it reaches past midnight.
  const std::string after = rowsOf(next.run({"VERLAUF", "--von=22.12.2026"}));
  EXPECT_EQ(after.substr(0, after.find("Zeitraum")),
            "21.12.2026 20:00.00   22.12.2026  0:00.01       4.0  AUS\n");
}

}  // namespace
}  // namespace kav::viewer
