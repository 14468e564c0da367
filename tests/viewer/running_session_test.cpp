// The running session as kavzeig shows it, east and west of UTC and with
// the switch-on's anchor: the times it writes, the hours, and that the
// anchor is only read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_platform.h"
#include "sidefiles/anchor.h"
#include "support/records.h"
#include "viewer/kavzeig.h"

namespace kav::viewer {
namespace {

using kav::test::Bytes;
using kav::test::clockAt;
using kav::test::makeRecord;

const std::string bootA = "48a1a9f2-5538-43e5-9f7c-f2462e6988c5";

// Meant for one run each, as run returns all that standard output has gathered. The wall clock
// stands at the snapshot given as now; a test that wants the time truly passed calls anchor before
// run.
struct Viewer {
  kav::test::TestPlatform t;

  explicit Viewer(const HoursRecord& record, const ClockSnapshot& now) {
    t.memory.putFile("KAVLOR.DAT", kav::test::bytesOf(record));
    t.memory.putFile("KAVLOR.BAK", Bytes(20, 0xEE));
    t.clock.set(now);
  }
  // Writes an anchor for a switch-on at `on`, with the boot clock at onMs then and at nowMs now.
  // Both sides get the same boot id, so nowMs - onMs is the time truly passed, whatever the wall
  // clock says.
  void anchor(const ClockSnapshot& on, std::int32_t offset, std::int64_t onMs, std::int64_t nowMs) {
    const std::string line = encodeAnchor({statusRunning, on, offset, {bootA, onMs}});
    t.memory.putFile("KAVLOR.ANK", Bytes(line.begin(), line.end()));
    t.bootClock.setBootId(bootA);
    t.bootClock.setSinceBoot(std::chrono::milliseconds(nowMs));
  }
  std::string run(const std::vector<std::string>& arguments) {
    EXPECT_EQ(runKavzeig(t.platform, arguments), 0);
    return t.standardOutput.str();
  }
};

bool has(const std::string& out, const std::string& part) {
  return out.find(part) != std::string::npos;
}

TEST(KavzeigRunningSession, NowAndTheSwitchOnEastAndWestOfUtc) {
  struct Row {
    const char* zone;  // nullptr: UTC
    int month;
    std::string offset;
    std::int64_t switchedOnUtc;  // 8:05:09 local, in seconds since 1970
  };
  // Each switchedOnUtc is 8:05:09 on the 15th less the offset: in January UTC gives 1768464309,
  // and Berlin's +01:00 makes it 3600 smaller, 1768460709.
  const Row rows[] = {
      {nullptr, 1, "+00:00", 1768464309},
      {"Europe/Berlin", 1, "+01:00", 1768460709},
      {"Europe/Berlin", 7, "+02:00", 1784095509},
      {"America/New_York", 1, "-05:00", 1768482309},
      {"America/New_York", 7, "-04:00", 1784117109},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zone ? row.zone : "UTC");
    // Optional, so that the UTC row sets no zone, and inside the loop, so that each zone is undone
    // before the next row.
    std::optional<kav::test::ScopedTimeZone> zone;
    if (row.zone) zone.emplace(row.zone);
    const std::string month = row.month == 1 ? "01" : "07";
    Viewer v(makeRecord('a', 8, 5, 9, 15, row.month, 2026, 10.0),
             clockAt(15, row.month, 2026, 12, 35, 9));
    if (row.zone) v.t.clock.useZoneRules();
    const std::string status = v.run({"STAND", "--json"});
    EXPECT_TRUE(has(status, "\"now\": \"2026-" + month + "-15T12:35:09" + row.offset + "\""))
        << status;
    EXPECT_TRUE(has(status, "\"last_event\": \"2026-" + month + "-15T08:05:09" + row.offset + "\""))
        << status;
    EXPECT_TRUE(has(status, "\"session_hours\": 4.5000,")) << status;
    Viewer m(makeRecord('a', 8, 5, 9, 15, row.month, 2026, 10.0),
             clockAt(15, row.month, 2026, 12, 35, 9));
    if (row.zone) m.t.clock.useZoneRules();
    const std::string metrics = m.run({"METRIK"});
    EXPECT_TRUE(has(metrics, "\nkavlor_last_event_timestamp_seconds " +
                                 std::to_string(row.switchedOnUtc) + "\n"))
        << metrics;
    // The record's 10.0 hours plus the 4.5 running ones make 14.5 hours, or 52200 seconds.
    EXPECT_TRUE(has(metrics, "\nkavlor_operating_seconds 52200.000\n")) << metrics;
  }
}

TEST(KavzeigRunningSession, TheAnchorTellsThePassOfARepeatedHour) {
  kav::test::ScopedTimeZone berlin("Europe/Berlin");
  // 2:30 to 2:50 on the night the clocks go back; 20 minutes truly passed.
  struct Row {
    const char* what;
    bool anchored;
    std::string lastEvent;
    std::string hours;
  };
  // Now is 2:50 at +01:00, or 1:50 UTC. A switch-on at 2:30+01:00 is 1:30 UTC, 20 minutes or
  // 0.3333 hours ago; read as the first pass, 2:30+02:00, it is 0:30 UTC, 80 minutes or 1.3333
  // hours ago.
  const Row rows[] = {
      {"anchored in the second pass", true, "2026-10-25T02:30:00+01:00", "0.3333"},
      {"no anchor: the first pass", false, "2026-10-25T02:30:00+02:00", "1.3333"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Viewer v(makeRecord('a', 2, 30, 0, 25, 10, 2026), clockAt(25, 10, 2026, 2, 50, 0));
    v.t.clock.useZoneRules();
    // The offset of 3600 marks the second pass, and 2'200'000 - 1'000'000 ms are the 20 minutes.
    if (row.anchored) v.anchor(clockAt(25, 10, 2026, 2, 30, 0), 3600, 1'000'000, 2'200'000);
    const std::string status = v.run({"STAND", "--json"});
    EXPECT_TRUE(has(status, "\"last_event\": \"" + row.lastEvent + "\"")) << status;
    EXPECT_TRUE(has(status, "\"session_hours\": " + row.hours + ",")) << status;
  }
}

TEST(KavzeigRunningSession, InTheSwitchOnsOwnSecondTheClockIsNotBeforeIt) {
  // Switch-on and now are equal, the edge of the comparison: zero hours, yet not a clock that was
  // set back.
  Viewer v(makeRecord('a', 8, 5, 9, 24, 12, 2026, 10.0), clockAt(24, 12, 2026, 8, 5, 9));
  const std::string status = v.run({"STAND", "--json"});
  EXPECT_TRUE(has(status, "\"session_hours\": 0.0000,\n  \"clock_before_switch_on\": false,"))
      << status;
}

TEST(KavzeigRunningSession, TheAnchorIsOnlyReadAndNeverThroughALink) {
  const HoursRecord record = makeRecord('a', 8, 0, 0, 24, 12, 2026, 10.0);
  const ClockSnapshot clockSetForward = clockAt(24, 12, 2026, 14, 0, 0);
  // Three hours truly passed; the clock says six.
  {
    Viewer v(record, clockSetForward);
    v.anchor(clockAt(24, 12, 2026, 8, 0, 0), 0, 1'000'000, 1'000'000 + 10'800'000);
    EXPECT_TRUE(has(v.run({"STAND", "--json"}), "\"session_hours\": 3.0000,"));
    // Holds the first word of each logged file call against the kinds that only read, so a call of
    // another kind, such as a write, fails here.
    for (const std::string& call : v.t.files.log()) {
      const std::string kind = call.substr(0, call.find(' '));
      EXPECT_TRUE(kind == "openDirectory" || kind == "find" || kind == "openFileForReading" ||
                  kind == "statusOf" || kind == "read" || kind == "close")
          << call;
    }
  }
  {
    SCOPED_TRACE("a link in the anchor's place");
    Viewer v(record, clockSetForward);
    v.anchor(clockAt(24, 12, 2026, 8, 0, 0), 0, 1'000'000, 1'000'000 + 10'800'000);
    // The line is copied out first, as the link then takes the file's name. The anchor it leads to
    // is the one that gave 3 hours above, so 6.0000, the wall clock's 14 - 8, shows that the link
    // was not followed.
    const Bytes line = *v.t.memory.contents("KAVLOR.ANK");
    v.t.memory.putFile("elsewhere", line);
    v.t.memory.putSymlink("KAVLOR.ANK", "elsewhere");
    EXPECT_TRUE(has(v.run({"STAND", "--json"}), "\"session_hours\": 6.0000,"));
  }
  {
    SCOPED_TRACE("the anchor of another switch-on");
    Viewer v(record, clockSetForward);
    // The anchor names 7:00 and the record 8:00, so it belongs to another session: its 3 hours are
    // not used and the wall clock's 6 stand.
    v.anchor(clockAt(24, 12, 2026, 7, 0, 0), 0, 1'000'000, 1'000'000 + 10'800'000);
    EXPECT_TRUE(has(v.run({"STAND", "--json"}), "\"session_hours\": 6.0000,"));
  }
}

}  // namespace
}  // namespace kav::viewer
