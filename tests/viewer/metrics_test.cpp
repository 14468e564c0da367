// kavzeig METRIK on the test doubles: what the counter and the gauge say
// through a machine's life, and which targets of --ziel= it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/test_platform.h"
#include "support/records.h"
#include "viewer/history_line.h"
#include "viewer/kavzeig.h"

namespace kav::viewer {
namespace {

using kav::test::Bytes;
using kav::test::bytesOf;
using kav::test::clockAt;
using kav::test::makeRecord;

// Each body gets a checksum over itself alone, without the " crc=" part or the newline, and ends
// its own line. An empty list gives an empty file.
std::string logOf(const std::vector<std::string>& bodies) {
  std::string log;
  for (const std::string& body : bodies) {
    // " crc=" takes 5 characters, the hex digits 8, the newline and the closing zero 1 each: 15 of
    // the 16 bytes.
    char crc[16];
    std::snprintf(crc, sizeof crc, " crc=%08x\n", crc32(body));
    log += body + crc;
  }
  return log;
}

// The value of the sample `name` in the metrics `text`; empty without it.
std::string sample(const std::string& text, const std::string& name) {
  // The newline in front and the space behind tie the match to a whole name at the start of a
  // line. In a "# TYPE" line the name follows a space, so that line is passed over. A sample on
  // the very first line would not be found.
  const std::size_t at = text.find("\n" + name + " ");
  if (at == std::string::npos) return {};
  // The 2 steps over the newline at `at` and the space after the name.
  const std::size_t start = at + name.size() + 2;
  // If no newline follows, find gives npos and substr cuts the oversized length down to the end of
  // the text.
  return text.substr(start, text.find('\n', start) - start);
}

// One moment of a machine's life as the files and the clock show it.
struct Moment {
  const char* what;
  HoursRecord record;
  std::vector<std::string> log;
  std::string sign;  // KAVLOR.LEB; none when empty
  ClockSnapshot now;
  // Compared as text, so the number of decimals counts too.
  std::string counter;  // kavlor_session_seconds_total
  double gaugeHours;    // kavlor_operating_seconds / 3600
};

// Every moment gets a platform of its own, so nothing carries over from the one before except what
// its own record, log and sign repeat.
std::string metricsAt(const Moment& m) {
  kav::test::TestPlatform t;
  t.clock.set(m.now);
  t.memory.putFile("KAVLOR.DAT", bytesOf(m.record));
  t.memory.putFile("KAVLOR.BAK", bytesOf(m.record));
  const std::string log = logOf(m.log);
  t.memory.putFile("KAVLOR.LOG", Bytes(log.begin(), log.end()));
  if (!m.sign.empty()) t.memory.putFile("KAVLOR.LEB", Bytes(m.sign.begin(), m.sign.end()));
  // An ASSERT here would not compile, since it returns without a value from a function that must
  // return a string.
  EXPECT_EQ(runKavzeig(t.platform, {"METRIK"}), 0);
  return t.standardOutput.str();
}

// Takes the first list by value and extends that copy, so the shorter log it grew from stays
// usable for the earlier moments.
std::vector<std::string> plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Each log below extends the one before it, and each moment pairs a log with the record, sign and
// clock of the same hour. A new moment has to fit all four, and its place in the order.
TEST(KavzeigMetrics, TheCounterNeverFallsWhileTheGaugeFollowsTheRecord) {
  const std::vector<std::string> on = {"2026-03-02T07:00:00+00:00 NEU status=l total=100.0000",
                                       "2026-03-02T08:00:00+00:00 AN status=a total=100.0000"};
  const std::vector<std::string> booked =
      plus(on, {"2026-03-02T10:00:00+00:00 NACH status=l total=102.0000 "
                "since=2026-03-02T08:00:00+00:00 hours=2.0000",
                "2026-03-02T11:00:00+00:00 AN status=a total=102.0000"});
  // The EDIT line lowers the total from 102 to 52 but has no hours= field, so the counter finds no
  // session in it to add or take away.
  const std::vector<std::string> corrected =
      plus(booked, {"2026-03-02T12:30:00+00:00 EDIT status=a total=52.0000 was.total=102.0000"});
  // The total goes on from the corrected value: 52 + 2 hours = 54.
  const std::vector<std::string> off =
      plus(corrected, {"2026-03-02T13:00:00+00:00 AUS status=l total=54.0000 "
                       "since=2026-03-02T11:00:00+00:00 hours=2.0000"});
  const std::vector<std::string> renewed =
      plus(off, {"2026-03-02T14:00:00+00:00 NEU status=a total=0.0000"});
  // This one record serves the first four moments; between them only the sign and the clock
  // change.
  const HoursRecord runningSince8 = makeRecord('a', 8, 0, 0, 2, 3, 2026, 100.0);
  const HoursRecord runningSince11 = makeRecord('a', 11, 0, 0, 2, 3, 2026, 102.0);
  // The counter is the hours= of the log plus, while a session runs, the time from its start to
  // the sign. Switched on again: 2 h booked is 7200 s, and 11:00 to the sign at 12:00 adds 3600,
  // so 10800. The gauge is the record's total plus the time to now: 102 + 1 h and 1 s. In the last
  // moment the sign of 12:59 is older than the start at 14:00 and adds nothing, so 14400 stays.
  const Moment life[] = {
      {"no sign of life yet", runningSince8, on, "", clockAt(2, 3, 2026, 8, 0, 30), "0.00",
       100.0 + 30.0 / 3600},
      // kavlor-leb writes the metrics just after the sign: the counter
      // stops at the sign, where a power cut would book the session, the
      // gauge runs on to now.
      {"a sign of life", runningSince8, on, "2026-03-02 08:01:00 +00000 001772437800\n",
       clockAt(2, 3, 2026, 8, 1, 1), "60.12", 100.0 + 61.0 / 3600},
      {"two hours on", runningSince8, on, "2026-03-02 10:00:00 +00000 001772437800\n",
       clockAt(2, 3, 2026, 10, 0, 1), "7200.00", 102.0 + 1.0 / 3600},
      // The sign stays what a booking would end at.
      {"the clock set back", runningSince8, on, "2026-03-02 10:00:00 +00000 001772437800\n",
       clockAt(2, 3, 2026, 9, 0, 0), "7200.00", 101.0},
      {"power cut, booked at the sign", makeRecord('l', 10, 0, 0, 2, 3, 2026, 102.0), booked,
       "2026-03-02 10:00:00 +00000 001772437800\n", clockAt(2, 3, 2026, 10, 59, 0), "7200.00",
       102.0},
      {"switched on again", runningSince11, booked, "2026-03-02 12:00:00 +00000 001772448600\n",
       clockAt(2, 3, 2026, 12, 0, 1), "10800.00", 103.0 + 1.0 / 3600},
      {"a correction of -50 h", makeRecord('a', 11, 0, 0, 2, 3, 2026, 52.0), corrected,
       "2026-03-02 12:30:00 +00000 001772448600\n", clockAt(2, 3, 2026, 12, 30, 1), "12600.00",
       53.5 + 1.0 / 3600},
      {"switched off", makeRecord('l', 13, 0, 0, 2, 3, 2026, 54.0), off,
       "2026-03-02 12:59:00 +00000 001772448600\n", clockAt(2, 3, 2026, 13, 0, 1), "14400.00",
       54.0},
      // The sessions before a new log stay in the file, and in the counter.
      {"a new log", makeRecord('a', 14, 0, 0, 2, 3, 2026, 0.0), renewed,
       "2026-03-02 12:59:00 +00000 001772448600\n", clockAt(2, 3, 2026, 14, 0, 36), "14400.00",
       0.01},
  };
  // Carries the last counter from moment to moment, so the array must stay in the order of the
  // machine's life.
  double before = 0.0;
  for (const Moment& m : life) {
    SCOPED_TRACE(m.what);
    const std::string text = metricsAt(m);
    const std::string counter = sample(text, "kavlor_session_seconds_total");
    EXPECT_EQ(counter, m.counter) << text;
    // A missing sample is an empty string, on which std::stod throws; the test then fails here
    // instead of comparing a made-up zero.
    EXPECT_GE(std::stod(counter), before);
    before = std::stod(counter);
    // 1e-6 hours are 3.6 ms, wide enough for a gauge printed to the millisecond.
    EXPECT_NEAR(std::stod(sample(text, "kavlor_operating_seconds")) / 3600.0, m.gaugeHours, 1e-6);
    EXPECT_NE(text.find("# TYPE kavlor_session_seconds_total counter\n"), std::string::npos);
    EXPECT_NE(text.find("# TYPE kavlor_operating_seconds gauge\n"), std::string::npos);
  }
}

TEST(KavzeigMetrics, WithoutAHistoryThereIsNoCounter) {
  kav::test::TestPlatform t;
  t.clock.set(clockAt(2, 3, 2026, 9, 0, 0));
  t.memory.putFile("KAVLOR.DAT", bytesOf(makeRecord('a', 8, 0, 0, 2, 3, 2026, 100.0)));
  ASSERT_EQ(runKavzeig(t.platform, {"METRIK"}), 0);
  const std::string text = t.standardOutput.str();
  // 100 hours in the record and one more from 8:00 to 9:00: 101 * 3600 = 363600.
  EXPECT_EQ(sample(text, "kavlor_operating_seconds"), "363600.000");
  // Looks for the bare suffix, so a leftover "# TYPE" line for the counter would fail it as well.
  EXPECT_EQ(text.find("_total"), std::string::npos) << text;
}

TEST(KavzeigMetricsFile, ATargetWithoutItsSlashOrThroughALinkIsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
    std::string error;
  };
  const Case cases[] = {
      {{"METRIK", "--ziel=prom"},
       2,
       "kavzeig: --ziel=prom: the target must end with \"/\"; kavlor.prom not written\n"},
      {{"METRIK", "--ziel="},
       2,
       "kavzeig: --ziel=: the target must end with \"/\"; kavlor.prom not written\n"},
      {{"METRIK", "--ziel=link/"},
       5,
       "kavzeig: link/: open: a symbolic link on the way, not followed; kavlor.prom not "
       "written\n"},
      {{"METRIK", "--ziel=up/link/"},
       5,
       "kavzeig: up/link/: open: a symbolic link on the way, not followed; kavlor.prom not "
       "written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    kav::test::TestPlatform t;
    t.clock.set(clockAt(2, 3, 2026, 9, 0, 0));
    t.memory.putFile("KAVLOR.DAT", bytesOf(makeRecord('a', 8, 0, 0, 2, 3, 2026, 100.0)));
    // The directory exists under the very name given without a slash, and both links lead to it.
    // So a refusal can only come from the missing slash or the link, not from a missing directory.
    t.memory.addDirectory("prom");
    t.memory.addDirectory("up");
    t.memory.putDirectorySymlink("link", "prom");
    t.memory.putDirectorySymlink("up/link", "prom");
    // Taken after the setup and compared after the run, to show that a refused target leaves no
    // new file behind, under whatever name.
    const std::vector<std::string> before = t.memory.fileNames();
    EXPECT_EQ(runKavzeig(t.platform, c.arguments), c.code);
    EXPECT_EQ(t.standardError.str(), c.error);
    EXPECT_EQ(t.standardOutput.str(), "");
    EXPECT_EQ(t.memory.fileNames(), before);
  }
  // Under a unit, the journal files the line as an error.
  kav::test::TestPlatform t;
  t.clock.set(clockAt(2, 3, 2026, 9, 0, 0));
  t.memory.putFile("KAVLOR.DAT", bytesOf(makeRecord('a', 8, 0, 0, 2, 3, 2026, 100.0)));
  t.standardError.becomeJournal();
  EXPECT_EQ(runKavzeig(t.platform, {"METRIK", "--ziel=prom"}), 2);
  // rfind from position 0 can match only at the very start, so this tests a prefix: the priority
  // mark must come before the program's name.
  EXPECT_EQ(t.standardError.str().rfind("<3>kavzeig: --ziel=prom: ", 0), 0U);
}

}  // namespace
}  // namespace kav::viewer
