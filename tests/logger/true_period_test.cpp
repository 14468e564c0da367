// The period of kavlor AUS on a fake boot clock and boot id: the wall
// clock's while it kept time, the boot-time clock's where the switch-on was
// anchored in this boot and the clock was set, the old rules where no anchor
// speaks.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "logger_fixture.h"
#include "platform/float_bits.h"
#include "sidefiles/anchor.h"

namespace kav::logger {
namespace {

using kav::test::Bytes;
using kav::test::clockAt;
using kav::test::KavlorOnDoubles;
using kav::test::makeRecord;
using kav::test::recordOf;

const std::string bootA = "48a1a9f2-5538-43e5-9f7c-f2462e6988c5";
const std::string bootB = "0b7c3e55-1d2a-4c8e-9f00-6a5b4c3d2e1f";
constexpr std::int64_t onAtMs = 1'000'000;         // the switch-on, since its boot
constexpr std::int64_t threeHoursMs = 10'800'000;  // what truly passed

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

enum class AnchorFile { none, switchOn, foreign };

struct Row {
  std::string what;
  AnchorFile anchor;
  std::string anchorBoot;           // the switch-on's boot
  std::string boot;                 // this boot's id as the kernel gives it
  int clockHour;                    // the wall clock at the switch-off, 3.1.1995
  std::optional<std::string> keys;  // typed on a terminal; none: no terminal
  int exitCode;
  double added;
  std::string line;  // the notice line's words, or "" for none
};

TEST(TruePeriod, SwitchOffByAnchorBootAndClock) {
  const std::string set = "Die Uhr wurde w\x84hrend des Betriebs um ";
  const std::string back =
      " Stunden zur\x81"
      "ckgestellt";
  const Row rows[] = {
      {"same boot, the clock kept time", AnchorFile::switchOn, bootA, bootA, 11, {}, 0, 3.0, ""},
      {"same boot, set forward",
       AnchorFile::switchOn,
       bootA,
       bootA,
       14,
       {},
       0,
       3.0,
       set + "3:00.00 Stunden vorgestellt"},
      {"same boot, set back",
       AnchorFile::switchOn,
       bootA,
       bootA,
       10,
       {},
       0,
       3.0,
       set + "1:00.00" + back},
      {"same boot, set back before the switch-on, no terminal",
       AnchorFile::switchOn,
       bootA,
       bootA,
       7,
       {},
       0,
       3.0,
       set + "4:00.00" + back},
      {"same boot, before the switch-on, J on a terminal", AnchorFile::switchOn, bootA, bootA, 7,
       "J\r", 0, 3.0, set + "4:00.00" + back},
      {"same boot, before the switch-on, corrected to the time", AnchorFile::switchOn, bootA, bootA,
       7, "N\r\r11.00\r", 0, 3.0, ""},
      {"earlier boot, the wall clock's period",
       AnchorFile::switchOn,
       bootB,
       bootA,
       14,
       {},
       0,
       6.0,
       ""},
      {"boot id unknown now", AnchorFile::switchOn, bootA, "", 14, {}, 0, 6.0, ""},
      {"no anchor (a log from before)", AnchorFile::none, "", bootA, 14, {}, 0, 6.0, ""},
      {"no anchor, before the switch-on, no terminal",
       AnchorFile::none,
       "",
       bootA,
       7,
       {},
       255,
       0.0,
       ""},
      {"a foreign line for an anchor", AnchorFile::foreign, "", bootA, 14, {}, 0, 6.0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KavlorOnDoubles k;
    const HoursRecord on = makeRecord('a', 8, 0, 0, 3, 1, 1995, 10.0);
    k.store(on);
    const Anchor anchor{statusRunning, clockAt(3, 1, 1995, 8, 0, 0), 0, {row.anchorBoot, onAtMs}};
    if (row.anchor == AnchorFile::switchOn) {
      k.t.memory.putFile("KAVLOR.ANK", textBytes(encodeAnchor(anchor)));
    } else if (row.anchor == AnchorFile::foreign) {
      k.t.memory.putFile("KAVLOR.ANK", textBytes("1995-01-03 08:00:00 +00000 000788770800\n"));
    }
    k.t.bootClock.setBootId(row.boot);
    k.t.bootClock.setSinceBoot(std::chrono::milliseconds(onAtMs + threeHoursMs));
    k.t.clock.set(clockAt(3, 1, 1995, row.clockHour, 0, 0));
    if (row.keys) {
      k.t.console.type(*row.keys);
    } else {
      k.t.console.loseTerminal();
    }

    ASSERT_EQ(k.run({"AUS"}), row.exitCode) << k.screen();
    const HoursRecord saved = recordOf(k.file("KAVLOR.DAT"));
    if (row.exitCode != 0) {
      EXPECT_EQ(saved, on);
      continue;
    }
    EXPECT_DOUBLE_EQ(decodeSixByteReal(saved.totalHours), 10.0 + row.added);
    // The stamp is the clock's, as entered where it was corrected.
    EXPECT_EQ(saved.hour, row.keys == "N\r\r11.00\r" ? 11 : row.clockHour);
    const bool said = k.screen().find(set) != std::string::npos;
    EXPECT_EQ(said, !row.line.empty()) << k.screen();
    if (!row.line.empty()) {
      EXPECT_NE(k.screen().find(row.line), std::string::npos) << k.screen();
      // Said after the question, so it goes with the report to a
      // redirected standard output.
      EXPECT_EQ(k.t.console.askedText().find(set), std::string::npos);
    }
    // The switch-off's own anchor: this boot's moment.
    const auto written = decodeAnchor(k.file("KAVLOR.ANK"));
    ASSERT_TRUE(written);
    EXPECT_TRUE(anchorNames(*written, saved));
    EXPECT_EQ(written->boot, (BootMoment{row.boot, onAtMs + threeHoursMs}));
  }
}

TEST(TruePeriod, TheClockLineIsANoticeForTheJournal) {
  KavlorOnDoubles k;
  k.store(makeRecord('a', 8, 0, 0, 3, 1, 1995, 10.0));
  const Anchor anchor{statusRunning, clockAt(3, 1, 1995, 8, 0, 0), 0, {bootA, onAtMs}};
  k.t.memory.putFile("KAVLOR.ANK", textBytes(encodeAnchor(anchor)));
  k.t.bootClock.setBootId(bootA);
  k.t.bootClock.setSinceBoot(std::chrono::milliseconds(onAtMs + threeHoursMs));
  k.t.clock.set(clockAt(3, 1, 1995, 14, 0, 0));
  k.t.console.loseTerminal();
  k.t.console.becomeJournal();
  ASSERT_EQ(k.run({"AUS"}), 0);
  EXPECT_NE(k.screen().find("in Betrieb.\r\n<5>Die Uhr wurde"), std::string::npos) << k.screen();
  EXPECT_NE(k.screen().find("vorgestellt; gez\x84hlt ist die Zeit, die der Computer lief.\r\n\r\n"
                            "Das sind glatte 3 Stunden !"),
            std::string::npos)
      << k.screen();
}

TEST(TruePeriod, AFailedAnchorChangesNothing) {
  // The record is saved and reported as ever when the anchor cannot be
  // written; the next run finds no anchor and counts by the wall clock.
  KavlorOnDoubles k;
  k.store(makeRecord('l', 17, 0, 0, 2, 1, 1995, 10.0));
  k.t.bootClock.setBootId(bootA);
  k.t.clock.set(clockAt(3, 1, 1995, 8, 0, 0));
  k.t.memory.putSymlink("KAVLOR.ANK", "KAVLOR.DAT");  // refused
  EXPECT_EQ(k.run({"AN"}), 0);
  EXPECT_EQ(recordOf(k.file("KAVLOR.DAT")), makeRecord('a', 8, 0, 0, 3, 1, 1995, 10.0));
  EXPECT_TRUE(k.t.standardOutput.str().empty());
  EXPECT_TRUE(k.screen().ends_with("Bis jetzt insgesamt 10.0 Betriebsstunden.\r\n\r\n"));
}

}  // namespace
}  // namespace kav::logger
