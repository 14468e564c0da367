// The one rule for a running period, called directly: the calendar's hours
// while the clock kept time, the boot clock's where the switch-on's anchor
// lies in the end's boot and the clock was set, the notice that says so,
// and when the clock dialog is asked; east and west of UTC and across the
// changes of summer time.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "accounting/true_period.h"
#include "platform/calendar.h"
#include "platform/testing/test_platform.h"
#include "runtime/session.h"
#include "support/records.h"

namespace kav::accounting {
namespace {

using kav::test::clockAt;
using kav::test::makeRecord;

// The boot that Counting::count anchors the switch-on in. An end in this boot can be measured by
// the boot clock, an end in bootB cannot.
const std::string bootA = "48a1a9f2-5538-43e5-9f7c-f2462e6988c5";
const std::string bootB = "0b7c3e55-1d2a-4c8e-9f00-6a5b4c3d2e1f";
constexpr std::int64_t onAtMs = 1'000'000;  // the switch-on, since its boot

// The screen texts are in the DOS character set, where \x84 is the letter ä. The duration, as
// hours:minutes.seconds, goes between this opening and one of the two endings.
const std::string setOpening = "Die Uhr wurde w\x84hrend des Betriebs um ";
const std::string forward = " Stunden vorgestellt; gez\x84hlt ist die Zeit, die der Computer lief.";
// The literal is split after \x81 because a hex escape takes in the hex digits that follow it: the
// c of "ckgestellt" would become part of the character.
const std::string back =
    " Stunden zur\x81"
    "ckgestellt; gez\x84hlt ist die Zeit, die der Computer lief.";

// A dialog that answers as the test says; each correction puts the clock
// where the test says, with the boot moment of the answer.
struct ScriptedDialog final : ClockDialog {
  struct Reply {
    Answer answer;
    // Read only when the answer is Answer::corrected; for other answers it may stay empty.
    ClockSnapshot correctedTo;
  };
  bool someoneThere = true;
  std::deque<Reply> replies;
  BootMoment bootAfter;
  // Counts calls of ask, not of canAsk, so a test can tell a question put from one merely
  // considered.
  int asked = 0;

  bool canAsk() override { return someoneThere; }
  // Replies are used up from the front. Once they run out the dialog confirms, so a caller that
  // asks again after each correction still comes to an end, and the extra question shows in asked.
  Answer ask(PeriodEnd& end) override {
    ++asked;
    if (replies.empty()) return Answer::confirmed;
    const Reply reply = replies.front();
    replies.pop_front();
    if (reply.answer == Answer::corrected) {
      // The correction is made in the caller's PeriodEnd. Time and boot moment change together, as
      // the count compares the two.
      end.time = reply.correctedTo;
      end.boot = bootAfter;
    }
    return reply.answer;
  }
};

// The switch-on at `on` in zone `offset`, anchored in boot A.
struct Counting {
  // Must stand before session, which is built from t.platform: members are initialised in the
  // order of their declaration.
  kav::test::TestPlatform t;
  Session session{t.platform, "test"};

  // Builds the stored record and, if anchorOffset is given, an anchor for the same wall time at
  // 1,000,000 ms of boot A. An end of {bootA, 11,800,000} is therefore three true hours later,
  // whatever wall time `end` shows. Without an offset there is no anchor, and only the two wall
  // times are left to count by.
  PeriodCount count(const ClockSnapshot& on, std::optional<std::int32_t> anchorOffset,
                    const ClockSnapshot& end, const BootMoment& endBoot,
                    ClockDialog* dialog = nullptr) {
    HoursRecord record = makeRecord('a', on.hour, on.minute, on.second, on.day, on.month, on.year);
    std::optional<Anchor> anchor;
    if (anchorOffset) anchor = Anchor{statusRunning, on, *anchorOffset, {bootA, onAtMs}};
    PeriodEnd periodEnd{end, std::nullopt, endBoot};
    return countRunningPeriod(session, record, anchor, periodEnd, dialog);
  }
  // The notice reportClockSet writes for `c`, "" for none.
  std::string notice(const PeriodCount& c) {
    reportClockSet(session.terminal, c);
    // This is the whole transcript, so an expected "" also shows that the counting before it wrote
    // nothing.
    return t.console.transcript();
  }
};

struct Zone {
  const char* name;
  const char* tz;  // nullptr: UTC, the test clock's own
  int day, month;
  // Seconds east of UTC, negative to the west: -18000 is five hours behind.
  std::int32_t offset;
};

// The days lie in the middle of January and July, away from the changes of summer time, so one
// offset holds for the whole period.
const Zone zones[] = {
    {"UTC", nullptr, 15, 1, 0},
    {"Berlin, winter", "Europe/Berlin", 15, 1, 3600},
    {"Berlin, summer", "Europe/Berlin", 15, 7, 7200},
    {"New York", "America/New_York", 15, 1, -18000},
};

// The wall clock at the end, as seconds from the switch-on at 10:00, and
// what truly passed.
struct Step {
  const char* what;
  int wallSeconds;
  std::int64_t trueMs;
  CountedBy countedBy;
  std::string notice;  // "" for none
};

TEST(CountRunningPeriod, TheCalendarWhileTheClockKeptTimeTheBootClockOtherwise) {
  const std::int64_t three = 10'800'000;
  // The two clocks may differ by 2 seconds either way: 2000 ms still count by the calendar, 2001
  // ms by the boot clock. The notice gives the difference rounded to seconds, so 2.5 s reads
  // 0:00.03. Set back to 2:00:12 after three true hours makes 3588 seconds, or 0:59.48. The last
  // row differs by only 1.5 s, so there is no notice, but the calendar would give -1 second and is
  // not used.
  const Step steps[] = {
      {"kept time", 3 * 3600, three, CountedBy::calendar, ""},
      {"1.5 s slow", 3 * 3600, three - 1500, CountedBy::calendar, ""},
      {"2.0 s slow", 3 * 3600, three - 2000, CountedBy::calendar, ""},
      {"2.001 s slow", 3 * 3600, three - 2001, CountedBy::bootClock,
       setOpening + "0:00.02" + forward},
      {"2.5 s slow", 3 * 3600, three - 2500, CountedBy::bootClock,
       setOpening + "0:00.03" + forward},
      {"1.5 s fast", 3 * 3600, three + 1500, CountedBy::calendar, ""},
      {"2.0 s fast", 3 * 3600, three + 2000, CountedBy::calendar, ""},
      {"2.001 s fast", 3 * 3600, three + 2001, CountedBy::bootClock, setOpening + "0:00.02" + back},
      {"2.5 s fast", 3 * 3600, three + 2500, CountedBy::bootClock, setOpening + "0:00.03" + back},
      {"set forward", 6 * 3600, three, CountedBy::bootClock, setOpening + "3:00.00" + forward},
      {"set back", 2 * 3600 + 12, three, CountedBy::bootClock, setOpening + "0:59.48" + back},
      {"set back before the switch-on", -3600, three, CountedBy::bootClock,
       setOpening + "4:00.00" + back},
      // Within 2 s of the true time, but no period: never added as one.
      {"a second before the switch-on", -1, 500, CountedBy::bootClock, ""},
  };
  for (const Zone& zone : zones) {
    // The optional lets the UTC row leave the zone alone; for the others the zone lives through
    // all steps of the row.
    std::optional<kav::test::ScopedTimeZone> tz;
    if (zone.tz) tz.emplace(zone.tz);
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string(zone.name) + ", " + step.what);
      Counting c;
      if (zone.tz) c.t.clock.useZoneRules();
      const ClockSnapshot on = clockAt(zone.day, zone.month, 2026, 10, 0, 0);
      // Seconds since midnight. The steps run from -3600 to 6 hours, so this stays between 9:00
      // and 16:00 and the divisions below give valid fields: -1 gives 35999, which is 9:59:59.
      const int at = 10 * 3600 + step.wallSeconds;
      const ClockSnapshot end =
          clockAt(zone.day, zone.month, 2026, at / 3600, at / 60 % 60, at % 60);
      const PeriodCount count = c.count(on, zone.offset, end, {bootA, onAtMs + step.trueMs});
      EXPECT_TRUE(count.known);
      EXPECT_EQ(count.countedBy, step.countedBy);
      // A tolerated difference is not corrected: with the clock 1.5 s slow the calendar's full 3
      // hours are expected, not the 10798.5 seconds that passed.
      const double expected = step.countedBy == CountedBy::calendar
                                  ? step.wallSeconds / 3600.0
                                  : static_cast<double>(step.trueMs) / 3'600'000.0;
      EXPECT_DOUBLE_EQ(count.hours, expected);
      EXPECT_GE(count.hours, 0.0);
      EXPECT_EQ(count.startUtcOffset, zone.offset);
      EXPECT_EQ(c.notice(count), step.notice.empty() ? "" : step.notice + "\r\n");
    }
  }
}

TEST(CountRunningPeriod, AcrossTheChangesOfSummerTime) {
  kav::test::ScopedTimeZone berlin("Europe/Berlin");
  {
    SCOPED_TRACE("spring: one true hour, the clock set 3 h forward");
    Counting c;
    c.t.clock.useZoneRules();
    // 1:30 at +1 is 0:30 UTC and 6:30 at +2 is 4:30 UTC. The calendar gives 4 hours against 1 of
    // the boot clock, which leaves a shift of 3 hours, not the 4 that the bare wall times suggest.
    const PeriodCount count = c.count(clockAt(29, 3, 2026, 1, 30, 0), 3600,
                                      clockAt(29, 3, 2026, 6, 30, 0), {bootA, onAtMs + 3'600'000});
    EXPECT_EQ(count.countedBy, CountedBy::bootClock);
    EXPECT_DOUBLE_EQ(count.hours, 1.0);
    EXPECT_DOUBLE_EQ(count.clockShiftSeconds, 3 * 3600.0);
    EXPECT_EQ(c.notice(count), setOpening + "3:00.00" + forward + "\r\n");
  }
  {
    SCOPED_TRACE("spring: the clock kept time");
    Counting c;
    c.t.clock.useZoneRules();
    // The hour from 2:00 to 3:00 is skipped, so 1:30 to 3:30 is one real hour. It agrees with the
    // boot clock and must not be taken for a clock that was set.
    const PeriodCount count = c.count(clockAt(29, 3, 2026, 1, 30, 0), 3600,
                                      clockAt(29, 3, 2026, 3, 30, 0), {bootA, onAtMs + 3'600'000});
    EXPECT_EQ(count.countedBy, CountedBy::calendar);
    EXPECT_DOUBLE_EQ(count.hours, 1.0);
  }
  // 2:30 to 2:50 in the second pass of the repeated hour: the anchor knows
  // the pass; without one the stored time counts as the first pass.
  struct Autumn {
    const char* what;
    std::optional<std::int32_t> anchorOffset;
    double hours;
    std::int32_t startOffset;
  };
  // The end at 2:50 is 1:50 UTC in both rows. Anchored at +1 the start is 1:30 UTC, 20 minutes
  // before; without an anchor it is taken at +2, as 0:30 UTC, which makes 80 minutes although the
  // boot clock ran for 20.
  const Autumn rows[] = {
      {"anchored in the second pass", 3600, 20.0 / 60.0, 3600},
      {"no anchor", std::nullopt, 80.0 / 60.0, 7200},
  };
  for (const Autumn& row : rows) {
    SCOPED_TRACE(row.what);
    Counting c;
    c.t.clock.useZoneRules();
    const PeriodCount count = c.count(clockAt(25, 10, 2026, 2, 30, 0), row.anchorOffset,
                                      clockAt(25, 10, 2026, 2, 50, 0), {bootA, onAtMs + 1'200'000});
    EXPECT_EQ(count.countedBy, CountedBy::calendar);
    EXPECT_NEAR(count.hours, row.hours, 1e-12);
    EXPECT_EQ(count.startUtcOffset, row.startOffset);
  }
}

TEST(CountRunningPeriod, WithoutTheSwitchOnsBootOnlyTheCalendarCounts) {
  struct Row {
    const char* what;
    bool anchored;
    std::string endBoot;
  };
  // The wall clock says 6 hours and the boot times are 3 hours apart. Each row takes away one
  // thing the comparison needs: the same boot, a known boot, or the anchor. The calendar's 6 hours
  // then stand, without a notice.
  const Row rows[] = {
      {"an earlier boot", true, bootB},
      {"the boot unknown now", true, ""},
      {"no anchor", false, bootA},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Counting c;
    const PeriodCount count =
        c.count(clockAt(3, 1, 2026, 8, 0, 0), row.anchored ? std::optional(0) : std::nullopt,
                clockAt(3, 1, 2026, 14, 0, 0), {row.endBoot, onAtMs + 10'800'000});
    EXPECT_TRUE(count.known);
    EXPECT_EQ(count.countedBy, CountedBy::calendar);
    EXPECT_DOUBLE_EQ(count.hours, 6.0);
    EXPECT_EQ(c.notice(count), "");
  }
}

TEST(CountRunningPeriod, TheDialogIsAskedOnlyAboutAClockBeforeTheSwitchOn) {
  using Answer = ClockDialog::Answer;
  using Reply = ScriptedDialog::Reply;
  const ClockSnapshot on = clockAt(3, 1, 2026, 8, 0, 0);
  const ClockSnapshot before = clockAt(3, 1, 2026, 7, 0, 0);
  const Reply yes{Answer::confirmed, {}};
  const Reply toEleven{Answer::corrected, clockAt(3, 1, 2026, 11, 0, 0)};
  // Three true hours after the switch-on. Anchored rows with a clock before 8:00 come to 3.0 by
  // this, and a correction to 11:00 agrees with it.
  const BootMoment threeHours{bootA, onAtMs + 10'800'000};
  struct Row {
    const char* what;
    bool anchored;
    ClockSnapshot end;
    bool someoneThere;
    std::vector<Reply> replies;
    int asked;
    bool known;
    double hours;
  };
  // With an anchor the question is put only if canAsk allows it, and the boot clock gives the
  // hours either way. Without one, ask is called even where canAsk says no, and a confirmed clock
  // before the switch-on leaves the period unknown with 0 hours. A corrected time is tested again:
  // 7:30 is still before 8:00, so that row asks twice.
  const Row rows[] = {
      {"anchored, before, J", true, before, true, {yes}, 1, true, 3.0},
      {"anchored, before, nobody there", true, before, false, {}, 0, true, 3.0},
      {"anchored, a second before, J",
       true,
       clockAt(3, 1, 2026, 7, 59, 59),
       true,
       {yes},
       1,
       true,
       3.0},
      {"anchored, set forward: nothing to ask",
       true,
       clockAt(3, 1, 2026, 14, 0, 0),
       true,
       {},
       0,
       true,
       3.0},
      {"anchored, before, corrected to 11:00", true, before, true, {toEleven}, 1, true, 3.0},
      {"no anchor, before, J", false, before, true, {yes}, 1, false, 0.0},
      // The dialog itself says that nobody can answer.
      {"no anchor, before, nobody there", false, before, false, {yes}, 1, false, 0.0},
      {"no anchor, a day before, corrected to 7:30, then to 11:00",
       false,
       clockAt(2, 1, 2026, 9, 0, 0),
       true,
       {{Answer::corrected, clockAt(3, 1, 2026, 7, 30, 0)}, toEleven},
       2,
       true,
       3.0},
      {"no anchor, after", false, clockAt(3, 1, 2026, 9, 0, 0), true, {}, 0, true, 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Counting c;
    ScriptedDialog dialog;
    dialog.someoneThere = row.someoneThere;
    dialog.replies.assign(row.replies.begin(), row.replies.end());
    // A correction brings the same boot moment as the end had, so only the wall time changes.
    dialog.bootAfter = threeHours;
    const PeriodCount count =
        c.count(on, row.anchored ? std::optional(0) : std::nullopt, row.end, threeHours, &dialog);
    EXPECT_EQ(dialog.asked, row.asked);
    EXPECT_EQ(count.known, row.known);
    EXPECT_DOUBLE_EQ(count.hours, row.hours);
  }
}

TEST(CountRunningPeriod, WithoutADialogNobodyIsAskedAndAClockBeforeCountsNothing) {
  Counting c;
  // The end is a single second before the switch-on, the smallest step that makes the period
  // unknown. No dialog is passed, so the count has to cope with a null pointer.
  const PeriodCount count = c.count(clockAt(3, 1, 2026, 8, 0, 0), std::nullopt,
                                    clockAt(3, 1, 2026, 7, 59, 59), {bootA, onAtMs});
  EXPECT_FALSE(count.known);
  EXPECT_EQ(count.hours, 0.0);
  EXPECT_EQ(c.notice(count), "");
  // The switch-on's own second is a period of 0, not a clock before it.
  const PeriodCount same = c.count(clockAt(3, 1, 2026, 8, 0, 0), std::nullopt,
                                   clockAt(3, 1, 2026, 8, 0, 0), {bootA, onAtMs});
  // known tells the two results apart, since both give 0 hours.
  EXPECT_TRUE(same.known);
  EXPECT_EQ(same.hours, 0.0);
}

}  // namespace
}  // namespace kav::accounting
