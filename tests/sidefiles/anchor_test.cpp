// The anchor's line and file: what it holds, what counts as none, and that
// writing it can never reach a data file.
#include "sidefiles/anchor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/testing/test_platform.h"
#include "sidefiles/anchor_file.h"
#include "sidefiles/side_file.h"
#include "support/records.h"

namespace kav {
namespace {

using test::Bytes;
using test::clockAt;
using test::makeRecord;

constexpr std::string_view someBoot = "48a1a9f2-5538-43e5-9f7c-f2462e6988c5";

Anchor switchOn() {
  return {statusRunning, clockAt(2, 3, 2026, 8, 0, 30), 3600, {std::string(someBoot), 12'345'678}};
}

Bytes bytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(Anchor, OneLineOfFixedLengthThatReadsBackWhole) {
  const std::string line = encodeAnchor(switchOn());
  // The line kavlor.dat(5) shows.
  EXPECT_EQ(line,
            "KAV2 a 2026-03-02 08:00:30 +03600 48a1a9f2-5538-43e5-9f7c-f2462e6988c5 "
            "000000012345.678 72958a61\n");
  ASSERT_EQ(line.size(), anchorSize);
  Anchor expected = switchOn();
  expected.time.dayOfWeek = 0;  // not kept
  EXPECT_EQ(decodeAnchor(bytesOfText(line)), expected);

  // An unknown boot is the nil id and reads back unknown; an offset west
  // of UTC and a switch-off keep their sign and kind.
  Anchor unknown{statusSwitchedOff, clockAt(31, 12, 1999, 23, 59, 59), -18000, {"", 0}};
  const std::string other = encodeAnchor(unknown);
  EXPECT_NE(other.find(" -18000 00000000-0000-0000-0000-000000000000 000000000000.000 "),
            std::string::npos);
  unknown.time.dayOfWeek = 0;
  EXPECT_EQ(decodeAnchor(bytesOfText(other)), unknown);
}

TEST(Anchor, AnythingButAWholeLineIsNone) {
  const std::string good = encodeAnchor(switchOn());
  const std::string later = encodeAnchor(
      {statusSwitchedOff, clockAt(2, 3, 2026, 13, 0, 30), 3600, {std::string(someBoot), 30'000}});
  std::string edited = good;
  edited[30] = '9';  // a changed digit: the checksum no longer fits
  std::string badKind = good;
  badKind[5] = 'x';
  for (const std::string& content :
       {std::string(), good.substr(0, anchorSize - 1), good + "\n", edited, badKind,
        later.substr(0, 50) + good.substr(50),  // written half over the other
        std::string(anchorSize, '0')}) {
    EXPECT_FALSE(decodeAnchor(bytesOfText(content))) << content;
  }
}

// The 88 bytes before the checksum with the checksum they should have.
std::string sealedAnchor(const std::string& body) {
  std::uint32_t hash = 2166136261U;
  for (const char c : body) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619U;
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "%08x\n", hash);
  return body + checksum;
}

// Each field at its limits reads back; beyond them the writer writes none
// and a whole line that holds it is no anchor.
TEST(Anchor, EveryFieldWithinItsLimitsOrNone) {
  struct Row {
    std::string wall;  // as it stands in the line
    ClockSnapshot time;
    std::int32_t offset;
    bool reads;
  };
  const Row rows[] = {
      {"2026-03-02 08:00:30 +89999", clockAt(2, 3, 2026, 8, 0, 30), 89999, true},
      {"2026-03-02 08:00:30 -89999", clockAt(2, 3, 2026, 8, 0, 30), -89999, true},
      {"2026-03-02 08:00:30 +90000", clockAt(2, 3, 2026, 8, 0, 30), 90000, false},
      {"2026-03-02 08:00:30 -90000", clockAt(2, 3, 2026, 8, 0, 30), -90000, false},
      {"2026-03-02 08:00:30 +00000", clockAt(2, 3, 2026, 8, 0, 30), 0, true},
      {"2000-02-29 23:59:59 +03600", clockAt(29, 2, 2000, 23, 59, 59), 3600, true},
      {"2100-02-29 00:00:00 +03600", clockAt(29, 2, 2100, 0, 0, 0), 3600, false},
      {"2026-02-30 00:00:00 +03600", clockAt(30, 2, 2026, 0, 0, 0), 3600, false},
      {"2026-04-31 00:00:00 +03600", clockAt(31, 4, 2026, 0, 0, 0), 3600, false},
      {"0001-01-01 00:00:00 +03600", clockAt(1, 1, 1, 0, 0, 0), 3600, true},
      {"0000-12-31 00:00:00 +03600", clockAt(31, 12, 0, 0, 0, 0), 3600, false},
      {"9999-12-31 23:59:59 +03600", clockAt(31, 12, 9999, 23, 59, 59), 3600, true},
      {"2026-03-02 24:00:00 +03600", clockAt(2, 3, 2026, 24, 0, 0), 3600, false},
      {"2026-03-02 23:60:00 +03600", clockAt(2, 3, 2026, 23, 60, 0), 3600, false},
      {"2026-13-02 23:00:00 +03600", clockAt(2, 13, 2026, 23, 0, 0), 3600, false},
  };
  const std::string rest = " " + std::string(someBoot) + " 000000012345.678 ";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.wall);
    const Anchor anchor{statusRunning, row.time, row.offset, {std::string(someBoot), 12'345'678}};
    const std::string line = sealedAnchor("KAV2 a " + row.wall + rest);
    EXPECT_EQ(encodeAnchor(anchor), row.reads ? line : "");
    EXPECT_EQ(decodeAnchor(bytesOfText(line)).has_value(), row.reads);
  }
  // Only the writer's form of no offset; no boot-time clock beyond 12 digits.
  EXPECT_FALSE(decodeAnchor(bytesOfText(sealedAnchor("KAV2 a 2026-03-02 08:00:30 -00000" + rest))));
  Anchor late = switchOn();
  late.boot.sinceBootMs = 1'000'000'000'000'000;
  EXPECT_EQ(encodeAnchor(late), "");
  late.boot.sinceBootMs = -1;
  EXPECT_EQ(encodeAnchor(late), "");
}

TEST(Anchor, NamesTheEventByStatusAndStamp) {
  const Anchor on = switchOn();
  EXPECT_TRUE(anchorNames(on, makeRecord('a', 8, 0, 30, 2, 3, 2026, 17.5)));
  EXPECT_FALSE(anchorNames(on, makeRecord('l', 8, 0, 30, 2, 3, 2026)));  // the next event
  EXPECT_FALSE(anchorNames(on, makeRecord('a', 8, 0, 31, 2, 3, 2026)));  // a hand-edited stamp
  Anchor sign = on;
  sign.kind = anchorSignOfLife;
  EXPECT_FALSE(anchorNames(sign, makeRecord('a', 8, 0, 30, 2, 3, 2026)));

  // Unknown boots are never the same boot, not even one another.
  EXPECT_TRUE(sameBoot(on.boot, {std::string(someBoot), 1}));
  EXPECT_FALSE(sameBoot({"", 1}, {"", 1}));
}

TEST(AnchorFile, WrittenInPlaceSyncedAndNeverOverADataFile) {
  test::TestPlatform t;
  t.memory.addDirectory("c:");
  Session session(t.platform, "kavtest");
  DataFiles files(session, "c:/");
  writeAnchor(files, "c:/", switchOn());
  t.memory.powerLoss();  // on the disk at once
  Anchor expected = switchOn();
  expected.time.dayOfWeek = 0;
  EXPECT_EQ(readAnchor(files, "c:/"), expected);
  // One that no reader would read leaves the one before.
  Anchor far = switchOn();
  far.time.year = 10000;
  writeAnchor(files, "c:/", far);
  EXPECT_EQ(readAnchor(files, "c:/"), expected);

  // A link is not followed: the data file behind it stays as it was.
  t.memory.putFile("c:/KAVLOR.DAT", Bytes(20, 0x11));
  t.memory.putSymlink("c:/KAVLOR.ANK", "KAVLOR.DAT");
  writeAnchor(files, "c:/", switchOn());
  EXPECT_EQ(t.memory.contents("c:/KAVLOR.DAT"), Bytes(20, 0x11));
  EXPECT_FALSE(readAnchor(files, "c:/"));

  // Nor is a file with a further name, which may be anybody's: neither
  // written nor taken for an anchor.
  const std::string line = encodeAnchor(switchOn());
  t.memory.putFile("c:/other", Bytes(line.begin(), line.end()));
  t.memory.erase("c:/KAVLOR.ANK");
  t.memory.putLink("c:/KAVLOR.ANK", "c:/other");
  EXPECT_FALSE(readAnchor(files, "c:/"));
  Anchor switchOff = switchOn();
  switchOff.kind = statusSwitchedOff;
  writeAnchor(files, "c:/", switchOff);
  EXPECT_EQ(t.memory.contents("c:/other"), Bytes(line.begin(), line.end()));

  // A path whose cut to 79 characters makes every name KAVLOR. names no
  // file beside the data files.
  const std::string longPath(72, 'd');
  EXPECT_EQ(sideFileName(longPath, anchorFileName), "");
  EXPECT_EQ(sideFileName("c:/log/", anchorFileName), "KAVLOR.ANK");
}

}  // namespace
}  // namespace kav
