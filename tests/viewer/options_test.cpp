// kavzeig's command line: what it takes, what it refuses and with which
// word, the days it reads, --help after a command, and its cost.
#include "viewer/options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/testing/test_platform.h"
#include "viewer/kavzeig.h"
#include "viewer/viewer_texts.h"

namespace kav::viewer {
namespace {

using Fault = CommandLineFault;
using Words = std::vector<std::string>;

// An empty word in a case that has a fault means that the word is not compared. A bad value after
// a space is named alone, as 2026-02-29, but one joined by "=" with its option, as
// --bis=31.4.2026. Of two options that exclude each other, the second is named.
TEST(KavzeigCommandLine, EachFaultNamesTheWordItRefuses) {
  const struct {
    Words words;
    Fault fault;
    std::string word;
  } cases[] = {
      {{"VERLAU"}, Fault::unknownCommand, "VERLAU"},
      {{"help"}, Fault::unknownCommand, "help"},
      {{"daten"}, Fault::unknownCommand, "daten"},  // a directory ends with a slash
      {{"-h"}, Fault::unknownOption, "-h"},
      {{"VERLAUF", "-h", "--wochen"}, Fault::unknownOption, "-h"},  // the first fault
      {{"VERLAUF", "--wochen"}, Fault::unknownOption, "--wochen"},
      {{"VERLAUF", "daten"}, Fault::directoryWithoutSlash, "daten"},
      {{"VERLAUF", "help"}, Fault::directoryWithoutSlash, "help"},
      {{"VERLAUF", "--von"}, Fault::missingValue, "--von"},
      {{"METRIK", "--ziel"}, Fault::missingValue, "--ziel"},
      {{"VERLAUF", "--von", "2026-02-29"}, Fault::badDate, "2026-02-29"},
      {{"VERLAUF", "--bis=31.4.2026"}, Fault::badDate, "--bis=31.4.2026"},
      {{"VERLAUF", "--tag", "--monat"}, Fault::twice, "--monat"},
      {{"VERLAUF", "--json", "--csv"}, Fault::twice, "--csv"},
      {{"STAND", "--tag"}, Fault::notForCommand, ""},
      {{"--csv"}, Fault::notForCommand, ""},
      {{"METRIK", "--json"}, Fault::notForCommand, ""},
      {{"VERLAUF", "--ziel=x/"}, Fault::notForCommand, ""},
      {{"VERLAUF", "--von=2.12.2026", "--bis=1.12.2026"}, Fault::periodBackwards, ""},
      // Fine: the same day twice, an option after the directory, words after it.
      {{"VERLAUF", "--von=1.12.2026", "--bis=2026-12-01"}, Fault::none, ""},
      {{"verlauf", "daten/", "--tag", "mehr", "worte"}, Fault::none, ""},
      {{"--", "-h/"}, Fault::none, ""},
      {{}, Fault::none, ""},
  };
  for (const auto& c : cases) {
    const CommandLine line = readCommandLine(c.words);
    // Prints the words on a failure, as the cases have no names of their own.
    EXPECT_EQ(line.fault, c.fault) << testing::PrintToString(c.words);
    if (c.fault != Fault::none && !c.word.empty()) {
      EXPECT_EQ(line.word, c.word) << testing::PrintToString(c.words);
    }
    // Both entry points must agree: parseOptions gives options exactly when readCommandLine
    // reports no fault.
    EXPECT_EQ(parseOptions(c.words).has_value(), c.fault == Fault::none);
  }
}

// Two forms pass: day.month.year with dots and year-month-day with hyphens, the year in four
// digits, day and month in one or two. 2000 has a 29 February because 400 divides it; 2100 does
// not.
TEST(KavzeigCommandLine, DaysAsKavzeigWritesThemAndInIso8601) {
  const struct {
    const char* text;
    std::optional<CalendarDate> day;
  } cases[] = {
      {"1.3.2026", CalendarDate{2026, 3, 1}},
      {"01.03.2026", CalendarDate{2026, 3, 1}},
      {"2026-3-1", CalendarDate{2026, 3, 1}},
      {"2026-03-01", CalendarDate{2026, 3, 1}},
      {"31.12.9999", CalendarDate{9999, 12, 31}},
      {"29.2.2024", CalendarDate{2024, 2, 29}},
      {"2000-02-29", CalendarDate{2000, 2, 29}},
      // Days the calendar lacks: every fourth year but not 2100.
      {"29.2.2026", std::nullopt},
      {"29.2.2100", std::nullopt},
      {"2026-04-31", std::nullopt},
      {"0.1.2026", std::nullopt},
      {"1.13.2026", std::nullopt},
      {"1.0.2026", std::nullopt},
      // Not the form: a short year, the parts swapped or mixed, signs, extra digits.
      {"1.3.26", std::nullopt},
      {"26-3-1", std::nullopt},
      {"2026.3.1", std::nullopt},
      {"1-3-2026", std::nullopt},
      {"2026-3.1", std::nullopt},
      {"1.3.2026.", std::nullopt},
      {"+1.3.2026", std::nullopt},
      {"001.3.2026", std::nullopt},
      {"1.3.02026", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // Compares the optionals whole, so a refused text must give nullopt and not merely some other
    // day.
    EXPECT_EQ(parseDay(c.text), c.day) << c.text;
  }
  // Both ways to give a value, as the next word and after "=", and both forms of a date, in one
  // command line.
  const auto options = parseOptions({"VERLAUF", "--von", "1.3.2026", "--bis=2026-3-31"});
  // Must stop the test here, since the lines below dereference the optional.
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->from, (CalendarDate{2026, 3, 1}));
  EXPECT_EQ(options->to, (CalendarDate{2026, 3, 31}));
}

// Runs kavzeig while it is being constructed and keeps the platform for the checks. t has to stay
// declared before exitCode: members are initialised in that order, and the run that yields
// exitCode already uses t.
struct OneRun {
  test::TestPlatform t;
  int exitCode = 0;
  explicit OneRun(const Words& words) : exitCode(runKavzeig(t.platform, words)) {}
};

// --help wins over faults on either side of it: the unknown option after it in the METRIK case,
// the unknown command before it in the VERLAU case. Without a known command the general usage is
// shown.
TEST(KavzeigCommandLine, HelpAfterACommandTellsOfThatCommandAndTouchesNothing) {
  const struct {
    Words words;
    std::string_view usage;
  } cases[] = {
      {{"--help"}, text::programInfo.usage},
      {{"VERLAUF", "--tag", "--help"}, text::historyUsage},
      {{"stand", "--help"}, text::statusUsage},
      {{"METRIK", "--help", "--bogus"}, text::metricsUsage},
      {{"daten/", "--help"}, text::programInfo.usage},
      {{"VERLAU", "--help"}, text::programInfo.usage},
  };
  for (const auto& c : cases) {
    OneRun run(c.words);
    EXPECT_EQ(run.exitCode, 0);
    std::string shown;  // code page 437 in UTF-8, as the test console's charset is
    for (const char ch : c.usage) {
      // Line ends pass unchanged; every other byte goes through the console's charset. The cast
      // keeps bytes above 127 from turning negative where char is signed.
      shown += ch == '\n' ? std::string_view("\n")
                          : run.t.console.charset().glyph(static_cast<std::uint8_t>(ch));
    }
    EXPECT_EQ(run.t.standardOutput.str(), shown) << testing::PrintToString(c.words);
    // No file operation and no look at the clock, so help works whatever state the data is in.
    EXPECT_EQ(run.t.files.operations(), 0);
    EXPECT_EQ(run.t.clock.reads(), 0);
  }
  // After "--" it is a word like any other.
  EXPECT_EQ(OneRun({"--", "--help"}).exitCode, 2);
}

// The texts are in code page 437, one byte per character, so a length in bytes is also a width in
// columns: 79 passes, 80 fails.
TEST(KavzeigCommandLine, EveryHelpFitsTheScreen) {
  for (const std::string_view usage :
       {text::programInfo.usage, text::statusUsage, text::historyUsage, text::metricsUsage}) {
    std::size_t start = 0;
    // Each round measures one line without its newline and then sets start just behind it. Text
    // after the last newline is not measured here; the check below the loop catches it.
    for (std::size_t end; (end = usage.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
      EXPECT_LE(end - start, 79U) << usage.substr(start, end - start);
    }
    // start is now behind the last newline; it equals the size only if nothing follows.
    EXPECT_EQ(start, usage.size());  // every line ends
  }
}

TEST(KavzeigCommandLine, AFaultIsOneLineOnStandardErrorWithoutAPause) {
  OneRun run({"VERLAU"});
  EXPECT_EQ(run.exitCode, 2);
  // The whole transcript is compared, so a prompt to press a key, or a second line, would fail it.
  EXPECT_EQ(run.t.console.transcript(),
            "<error kavzeig: Unbekannter Befehl \"VERLAU\": STAND, VERLAUF oder METRIK; ein "
            "Verzeichnis endet mit \"/\" (\"kavzeig --help\" zeigt alles).>");
  EXPECT_EQ(run.t.standardOutput.str(), "");
  // The fault is found from the words alone, before a file is touched.
  EXPECT_EQ(run.t.files.operations(), 0);
  // A word in the locale's charset is shown as typed: UTF-8 here.
  OneRun umlaut({"VERLAUF",
                 "\xC3\xBC"
                 "ber"});
  // The u umlaut is C3 BC in UTF-8 and 81 in code page 437, so the word must arrive converted. The
  // literals are split before "ber" because a hex escape runs on over b and e, which are hex
  // digits too.
  EXPECT_NE(umlaut.t.console.transcript().find("Das Verzeichnis \"\x81"
                                               "ber\" endet nicht"),
            std::string::npos)
      << umlaut.t.console.transcript();
}

// Also shows that --von and --bis may be repeated, unlike the options that count as given twice:
// 100,000 of each still parse without a fault.
TEST(KavzeigCommandLine, ItsCostGrowsLinearlyWithTheWords) {
  // 100,000 words once took 16.7 s; one pass takes milliseconds.
  Words words = {"VERLAUF"};
  for (int i = 0; i < 200'000; ++i)
    words.push_back(i % 2 == 0 ? "--von=1.1.2026" : "--bis=2.1.2026");
  // The directory comes last, so finding it in dataPath proves that the words were read to the
  // end.
  words.push_back("daten/");
  const auto started = std::chrono::steady_clock::now();
  const auto options = parseOptions(words);
  // Taken before the checks, so only the parsing is timed and not the building of the list.
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->dataPath, "daten/");
  // Far above what a single pass needs, so a slow machine does not fail it, while a cost growing
  // with the square of the words does.
  EXPECT_LT(took, std::chrono::seconds(2));
}

}  // namespace
}  // namespace kav::viewer
