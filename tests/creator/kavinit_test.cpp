/*
 * Runs kavinit from its command line to its exit code on a simulated console, clock and file
 * system, and compares the exact screen text, the files left behind and the runtime error line. A
 * run asks whether KAVLOR.DAT may be created; J creates the files, N asks for another path and
 * then repeats the question, and other ordinary keys repeat it. Keys are queued first, since the
 * call returns only at the program's end. Tests that loop over cases build a fresh platform for
 * each and set its clock themselves, as the fixture sets only its own.
 */
#include "creator/kavinit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/test_platform.h"
#include "support/history.h"

namespace kav::creator {
namespace {

using test::TestPlatform;
using Bytes = std::vector<std::uint8_t>;

// The clock at the start of every run: 8:05:09 on 3.1.1995 (a Tuesday).
constexpr ClockSnapshot startTime{1995, 1, 3, 2, 8, 5, 9, 42};

// Status "a", 8:05:09, 3.1.1995 (0x07CB), zero hours: written out by hand.
const Bytes startRecord{1, 'a', 8, 0, 5, 0, 9, 0, 3, 0, 1, 0, 0xCB, 0x07, 0, 0, 0, 0, 0, 0};

// A switched-off record from the day before, with hours on it.
const Bytes oldRecord{1, 'l', 17, 0, 45, 0, 30, 0, 2, 0, 1, 0, 0xCB, 0x07, 0x8B, 0, 0, 0, 0, 0x1A};

std::string question(const std::string& dataPath) {
  return "Soll die Datei " + dataPath + "KAVLOR.DAT erzeugt werden ? (J/N) ";
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

const std::string newPathRequest = "Bitte geben Sie einen neuen Pfad ( z.B. C:\\START\\ ) ein:";
// Code page 437 has the u umlaut at 0x81. A hex escape takes in every hex digit that follows, so
// it works here because the next letters, l and r, are not hex digits.
const std::string invalidPathMessage = "\a Ung\x81ltiger Suchweg f\x81r KAVLOR.DAT !!!\a";

// The cast keeps characters above 0x7F, such as 0x84, from turning negative where char is signed.
Key typed(char c) { return Key::character(static_cast<std::uint8_t>(c)); }

void press(test::TestConsole& console, const std::vector<Key>& keys) {
  for (const Key& key : keys) {
    if (key.kind == Key::Kind::extended) {
      // One key press here, but the program reads two characters from it, a zero and then the scan
      // code.
      console.pressExtended(key.code);
    } else if (key.kind == Key::Kind::breakKey) {
      console.pressBreak();
    } else {
      console.type(std::string(1, static_cast<char>(key.code)));
    }
  }
}

class KavinitTest : public ::testing::Test {
 protected:
  KavinitTest() { test.clock.set(startTime); }

  int run(const std::vector<std::string>& arguments) {
    return runKavinit(test.platform, arguments);
  }

  std::vector<std::string> files() const { return test.memory.fileNames(); }

  TestPlatform test;
};

TEST_F(KavinitTest, WorkedExample) {
  test.memory.addDirectory("/log");
  test.memory.addDirectory("/daten");
  // x repeats the question on the same line, n asks for a path, Enter ends the path and j accepts
  // it.
  test.console.type("xn/daten/\rj");

  EXPECT_EQ(run({"/log/"}), 0);

  EXPECT_EQ(test.console.transcript(), "\r\n" + question("/log/") + question("/log/") + "\r\n\r\n" +
                                           newPathRequest + "\r\n/daten/\r\n" +
                                           question("/daten/"));
  // The two copies of the first question share one line, wrapped at the screen's edge.
  const std::string twice = question("/log/") + question("/log/");
  constexpr std::size_t width = screenColumns;
  EXPECT_EQ(test.console.rowTrimmed(1), "");
  // The question with /log/ is 54 characters long, so two of them take 108 and run over the edge.
  // The last character is a blank, which leaves 107 - width characters for row 3 once it is
  // trimmed.
  EXPECT_EQ(test.console.row(2), twice.substr(0, width));
  EXPECT_EQ(test.console.rowTrimmed(3),
            twice.substr(width, twice.find_last_not_of(' ') + 1 - width));
  EXPECT_EQ(test.console.rowTrimmed(4), "");
  EXPECT_EQ(test.console.rowTrimmed(5), newPathRequest);
  EXPECT_EQ(test.console.rowTrimmed(6), "/daten/");
  EXPECT_EQ(test.console.cursorRow(), 7);
  // Columns count from 1: the question is 56 characters long with its final blank, so the cursor
  // stands in column 57. The j is not echoed and no line end follows it.
  EXPECT_EQ(test.console.cursorColumn(), static_cast<int>(question("/daten/").size()) + 1);
  // A question still in the buffer while the program waits for a key would leave the user without
  // anything to answer.
  EXPECT_TRUE(test.console.flushedBeforeEveryWait());

  EXPECT_EQ(files(),
            (std::vector<std::string>{"/daten/KAVLOR.ANK", "/daten/KAVLOR.BAK", "/daten/KAVLOR.DAT",
                                      "/daten/KAVLOR.LOG", "/daten/KAVLOR.SPR"}));
  EXPECT_EQ(test.memory.contents("/daten/KAVLOR.DAT"), startRecord);
  EXPECT_EQ(test.memory.contents("/daten/KAVLOR.BAK"), startRecord);
  // One reading serves both records, and nothing asks the clock to be set.
  EXPECT_EQ(test.clock.reads(), 1);
  EXPECT_TRUE(test.clock.requests().empty());
  EXPECT_EQ(test.standardOutput.str(), "");
}

// Paths name files in the locale's charset (UTF-8 here); the screen shows
// code page 437.
TEST_F(KavinitTest, PathsAreConvertedBetweenTheLocaleAndTheScreen) {
  struct Case {
    const char* what;
    std::string argument;
    std::string typed;  // after N, code page 437
    std::string shown;  // in the last question
    std::string created;
  };
  // The euro sign shows as ? but the files still go to the directory with its real bytes, so the
  // path from the command line must be kept as given and not converted back from the screen text.
  const Case cases[] = {
      {"from the command line", "/tmp/j\xc3\xbcrgen/", "", "/tmp/j\x81rgen/",
       "/tmp/j\xc3\xbcrgen/"},
      {"a character code page 437 lacks", "/tmp/\xe2\x82\xac/", "", "/tmp/?/",
       "/tmp/\xe2\x82\xac/"},
      {"typed", "", "/tmp/gr\x81n/", "/tmp/gr\x81n/", "/tmp/gr\xc3\xbcn/"},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    t.clock.set(startTime);
    for (const char* d : {"/tmp/j\xc3\xbcrgen", "/tmp/gr\xc3\xbcn", "/tmp/\xe2\x82\xac"})
      t.memory.addDirectory(d);
    // With a path to type, N and Enter surround it and J answers the second question; otherwise J
    // accepts the argument at once.
    t.console.type(c.typed.empty() ? "J" : "N" + c.typed + "\rJ");
    EXPECT_EQ(runKavinit(t.platform, {c.argument}), 0) << c.what;
    const std::string screen = t.console.transcript();
    EXPECT_TRUE(screen.ends_with(question(c.shown))) << c.what << ": " << screen;
    EXPECT_EQ(t.memory.contents(c.created + "KAVLOR.DAT"), startRecord) << c.what;
  }
}

// A clock that goes on a second between any two readings.
class MovingClock final : public Clock {
 public:
  ClockSnapshot read() override {
    ClockSnapshot now = startTime;
    // The first reading gives second 9 and the next one 10, so a second reading for either file
    // would change its seconds byte.
    now.second = static_cast<std::uint16_t>(now.second + reads_++);
    return now;
  }
  void setDate(std::uint16_t, std::uint16_t, std::uint16_t) override {}
  void setTime(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override {}
  std::int32_t utcOffsetAt(const WallClockTime&, Occurrence) override { return 0; }

 private:
  int reads_ = 0;
};

// The user may answer long after the start; both files carry the one
// reading taken before the question.
TEST_F(KavinitTest, BothFilesCarryTheOneReadingOfTheStart) {
  // Only the clock is exchanged; the console and files stay the fixture's, so its checks on them
  // still work.
  MovingClock clock;
  Platform platform{test.console,      clock, test.bootClock, test.files, test.standardOutput,
                    test.standardError};
  test.memory.addDirectory("/daten");
  test.console.type("n/daten/\rj");
  EXPECT_EQ(runKavinit(platform, {}), 0);
  EXPECT_EQ(test.memory.contents("/daten/KAVLOR.DAT"), startRecord);
  EXPECT_EQ(test.memory.contents("/daten/KAVLOR.BAK"), startRecord);
}

TEST_F(KavinitTest, ParameterIsJoinedAsItStands) {
  struct Case {
    std::vector<std::string> arguments;
    std::string shownPath;  // in the question and in front of the file names
  };
  const Case cases[] = {
      {{}, ""},
      {{"/log"}, "/log"},              // no separator added: /logKAVLOR.DAT
      {{"Daten/Sub/"}, "Daten/Sub/"},  // case kept
      {{"/log/", "other/"}, "/log/"},  // only the first parameter counts
  };
  for (const auto& c : cases) {
    TestPlatform t;
    t.clock.set(startTime);
    // Both directories exist, yet for the parameter /log the files land beside that directory as
    // /logKAVLOR.DAT and so on, as the path is only put in front.
    t.memory.addDirectory("/log");
    t.memory.addDirectory("Daten/Sub");
    t.console.type("J");

    EXPECT_EQ(runKavinit(t.platform, c.arguments), 0) << c.shownPath;
    EXPECT_EQ(t.console.transcript(), "\r\n" + question(c.shownPath));
    EXPECT_EQ(t.memory.fileNames(),
              (std::vector<std::string>{c.shownPath + "KAVLOR.ANK", c.shownPath + "KAVLOR.BAK",
                                        c.shownPath + "KAVLOR.DAT", c.shownPath + "KAVLOR.LOG",
                                        c.shownPath + "KAVLOR.SPR"}));
    EXPECT_EQ(t.memory.contents(c.shownPath + "KAVLOR.DAT"), startRecord) << c.shownPath;
    EXPECT_EQ(t.memory.contents(c.shownPath + "KAVLOR.BAK"), startRecord) << c.shownPath;
  }
}

TEST_F(KavinitTest, LongParameterIsCutTo255Characters) {
  // The 300 characters are cut to 255 for the question, and in the file names 79 of them leave no
  // room for KAVLOR.DAT or KAVLOR.BAK.
  const std::string longPath(300, 'x');
  test.console.type("J");
  // Cut to 79, the two names would be one file: no such path is used.
  EXPECT_EQ(run({longPath}), 2);
  EXPECT_TRUE(
      test.console.transcript().starts_with("\r\n" + question(longPath.substr(0, 255)) + "\r\n"))
      << test.console.transcript();
  EXPECT_TRUE(test.memory.fileNames().empty());
}

TEST_F(KavinitTest, KeysAtTheQuestion) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string afterFirstLineEnd;
    std::string directory;  // where the files end up
  };
  const std::string asked = question("/log/");
  // The first two line ends finish the question's line and leave one blank line before the
  // request.
  const std::string askForPath = "\r\n\r\n" + newPathRequest + "\r\n";
  // The question appears once at the start and once more for each character that is no answer.
  // Seven such keys before J make 8. F1 gives a zero and its scan code, which makes 3. An extended
  // key with 0x4A gives a zero, which repeats the question, and then J, which answers it, so that
  // makes 2.
  const Case cases[] = {
      {"j", {typed('j')}, asked, "/log/"},
      {"J", {typed('J')}, asked, "/log/"},
      {"other keys repeat on the same line",
       {typed('\r'), typed('\x1b'), typed('5'), typed('\x03'), typed('\x84'), typed('y'),
        typed(' '), typed('J')},
       repeated(asked, 8),
       "/log/"},
      {"F1: the zero and the scan code each repeat",
       {Key::extended(scan::f1), typed('j')},
       repeated(asked, 3),
       "/log/"},
      {"extended key with scan code 0x4A ('J') confirms",
       {Key::extended(0x4A)},
       repeated(asked, 2),
       "/log/"},
      {"extended key with scan code 0x6A ('j') confirms",
       {Key::extended(0x6A)},
       repeated(asked, 2),
       "/log/"},
      {"n, then an empty line: the current directory",
       {typed('n'), typed('\r'), typed('J')},
       asked + askForPath + "\r\n" + question(""),
       ""},
      {"extended key with scan code 0x4E ('N') asks for a path",
       {Key::extended(0x4E), typed('\r'), typed('j')},
       asked + asked + askForPath + "\r\n" + question(""),
       ""},
      {"N twice: the second question shows the path typed first",
       {typed('N'), typed('/'), typed('d'), typed('\r'), typed('N'), typed('/'), typed('l'),
        typed('o'), typed('g'), typed('/'), typed('\r'), typed('j')},
       asked + askForPath + "/d\r\n" + question("/d") + askForPath + "/log/\r\n" + asked,
       "/log/"},
  };
  for (const auto& c : cases) {
    TestPlatform t;
    t.clock.set(startTime);
    t.memory.addDirectory("/log");
    press(t.console, c.keys);

    EXPECT_EQ(runKavinit(t.platform, {"/log/"}), 0) << c.what;
    EXPECT_EQ(t.console.transcript(), "\r\n" + c.afterFirstLineEnd) << c.what;
    EXPECT_EQ(t.console.keysLeft(), 0U) << c.what;
    EXPECT_EQ(t.memory.fileNames(),
              (std::vector<std::string>{c.directory + "KAVLOR.ANK", c.directory + "KAVLOR.BAK",
                                        c.directory + "KAVLOR.DAT", c.directory + "KAVLOR.LOG",
                                        c.directory + "KAVLOR.SPR"}))
        << c.what;
    EXPECT_EQ(t.memory.contents(c.directory + "KAVLOR.DAT"), startRecord) << c.what;
  }
}

TEST_F(KavinitTest, ExistingFilesAreReplacedWithoutAQuestion) {
  test.memory.addDirectory("/log");
  Bytes longer = oldRecord;
  // Five bytes longer than the 20 of a record. If the file were only overwritten from the start
  // and not replaced, they would still be there at the end.
  longer.resize(25, 0xEE);
  test.memory.putFile("/log/KAVLOR.DAT", longer);
  test.memory.putFile("/log/KAVLOR.BAK", oldRecord);
  test.console.type("J");

  EXPECT_EQ(run({"/log/"}), 0);
  EXPECT_EQ(test.console.transcript(), "\r\n" + question("/log/"));
  EXPECT_EQ(files(),
            (std::vector<std::string>{"/log/KAVLOR.ANK", "/log/KAVLOR.BAK", "/log/KAVLOR.DAT",
                                      "/log/KAVLOR.LOG", "/log/KAVLOR.SPR"}));
  EXPECT_EQ(test.memory.contents("/log/KAVLOR.DAT"), startRecord);
  EXPECT_EQ(test.memory.contents("/log/KAVLOR.BAK"), startRecord);
}

TEST_F(KavinitTest, DataFileThatCannotBeCreatedIsAnInvalidPath) {
  struct Case {
    const char* what;
    bool readOnlyDataFile;
    bool refuseFirstOperation;
  };
  const Case cases[] = {
      {"missing directory", false, false},
      {"read-only KAVLOR.DAT", true, false},
      {"directory refuses access", false, true},
  };
  for (const auto& c : cases) {
    TestPlatform t;
    t.clock.set(startTime);
    if (c.readOnlyDataFile || c.refuseFirstOperation) {
      t.memory.addDirectory("/log");
    }
    if (c.readOnlyDataFile) {
      t.memory.putFile("/log/KAVLOR.DAT", oldRecord, true);
    }
    if (c.refuseFirstOperation) {
      // The directory exists, but the very first file operation is refused, so nothing may be left
      // in it, not even the lock file.
      t.files.failOperation(1, ioerr::accessDenied);
    }
    t.console.type("JJ");  // the second J would answer a second question

    EXPECT_EQ(runKavinit(t.platform, {"/log/"}), 2) << c.what;
    EXPECT_EQ(t.console.transcript(),
              "\r\n" + question("/log/") + "\r\n" + invalidPathMessage + "<pause 3000>\r\n")
        << c.what;
    // The first J was used up and the second is still waiting: a bad path ends the run and does
    // not ask again.
    EXPECT_EQ(t.console.keysLeft(), 1U) << c.what;
    EXPECT_EQ(t.standardOutput.str(), "") << c.what;
    if (c.readOnlyDataFile) {
      // Only the lock, taken before the creation, stays beside it.
      EXPECT_EQ(t.memory.fileNames(),
                (std::vector<std::string>{"/log/KAVLOR.DAT", "/log/KAVLOR.SPR"}));
      EXPECT_EQ(t.memory.contents("/log/KAVLOR.DAT"), oldRecord);
    } else {
      EXPECT_TRUE(t.memory.fileNames().empty()) << c.what;
    }
  }
}

// Index (from 1) of the first operation that a run with J on /log/ logs
// starting with `prefix`.
int operationNumber(const std::string& prefix) {
  // A trial run without faults finds the number, so the tests need not know how many operations
  // come before. It holds for the faulty run because both start from an equal file system and do
  // the same up to that operation.
  TestPlatform t;
  t.memory.addDirectory("/log");
  t.console.type("J");
  runKavinit(t.platform, {"/log/"});
  const auto& log = t.files.log();
  for (std::size_t i = 0; i < log.size(); ++i) {
    // The log counts from 0, the fault injection from 1.
    if (log[i].starts_with(prefix)) return static_cast<int>(i) + 1;
  }
  // A function that returns a value cannot use a fatal failure, so it records one and returns 0,
  // which is no valid number.
  ADD_FAILURE() << "no operation " << prefix;
  return 0;
}

TEST_F(KavinitTest, LaterFailuresEndInARuntimeError) {
  struct Case {
    const char* what;
    std::string failingOperation;  // "" for none
    bool shorten;
    bool readOnlyBackup;
    int exitCode;
    std::string line;
    // No value means that the file must not exist.
    std::optional<Bytes> dataFile;
  };
  // KAVLOR.DAT is created before KAVLOR.BAK, so a fault at the backup leaves the new data file in
  // place with its record, while a short write of the data file leaves neither.
  const Case cases[] = {
      {"KAVLOR.DAT written short", "write", true, false, 101, "Runtime error 101 at 0004:0022.\n",
       std::nullopt},
      {"drive fails at KAVLOR.BAK", "createFile KAVLOR.BAK.tmp", false, false, 152,
       "Runtime error 152 at 0004:0011.\n", startRecord},
      {"read-only KAVLOR.BAK", "", false, true, 5, "Runtime error 005 at 0004:0011.\n",
       startRecord},
  };
  for (const auto& c : cases) {
    TestPlatform t;
    t.clock.set(startTime);
    t.memory.addDirectory("/log");
    if (c.readOnlyBackup) {
      t.memory.putFile("/log/KAVLOR.BAK", oldRecord, true);
    }
    if (!c.failingOperation.empty()) {
      const int number = operationNumber(c.failingOperation);
      if (c.shorten) {
        t.files.shortenOperation(number);
      } else {
        t.files.failOperation(number, ioerr::notReady);
      }
    }
    t.console.type("J");

    EXPECT_EQ(runKavinit(t.platform, {"/log/"}), c.exitCode) << c.what;
    // No message of kavinit's own: the line of the question is ended, so
    // the runtime error starts a line of its own.
    EXPECT_EQ(t.console.transcript(), "\r\n" + question("/log/") + "\r\n") << c.what;
    EXPECT_EQ(t.standardOutput.str(), c.line) << c.what;
    EXPECT_EQ(t.memory.contents("/log/KAVLOR.DAT"), c.dataFile) << c.what;
    // A read-only backup keeps its old record; in the other cases there was none and none may
    // appear.
    EXPECT_EQ(t.memory.contents("/log/KAVLOR.BAK"),
              c.readOnlyBackup ? std::optional<Bytes>(oldRecord) : std::nullopt)
        << c.what;
  }
}

TEST_F(KavinitTest, RunEndedBeforeJChangesNoFile) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    std::string afterQuestion;
  };
  // With no keys at all the end of input counts like a break: the same ^C and exit code 255.
  const Case cases[] = {
      {"break at the question",
       {typed('x'), Key::breakKey()},
       question("/log/") + "<discard>^C\r\n"},
      {"end of input at the question", {}, "<discard>^C\r\n"},
      {"break while a new path is typed",
       {typed('N'), typed('/'), typed('d'), Key::breakKey()},
       "\r\n\r\n" + newPathRequest + "\r\n/d<discard>^C\r\n"},
  };
  for (const auto& c : cases) {
    TestPlatform t;
    t.clock.set(startTime);
    t.memory.addDirectory("/log");
    t.memory.addDirectory("/d");
    t.memory.putFile("/log/KAVLOR.DAT", oldRecord);
    press(t.console, c.keys);

    EXPECT_EQ(runKavinit(t.platform, {"/log/"}), 255) << c.what;
    EXPECT_EQ(t.console.transcript(), "\r\n" + question("/log/") + c.afterQuestion) << c.what;
    EXPECT_EQ(t.memory.fileNames(), std::vector<std::string>{"/log/KAVLOR.DAT"}) << c.what;
    EXPECT_EQ(t.memory.contents("/log/KAVLOR.DAT"), oldRecord) << c.what;
    // Not one file operation took place: the lock too is taken only after J.
    EXPECT_EQ(t.files.log().size(), 0U) << c.what;
  }
}

TEST_F(KavinitTest, TheNewLogIsTheFirstLineOfTheHistory) {
  test.memory.addDirectory("/log");
  test.memory.putFile("/log/KAVLOR.LOG", Bytes{'o', 'l', 'd', '\n'});
  test.console.type("J");
  EXPECT_EQ(run({"/log/"}), 0);
  // An older history is kept: the new log starts below it.
  EXPECT_EQ(test::historyText(test.memory, "/log/KAVLOR.LOG"),
            "old\n" + test::sealed("1995-01-03T08:05:09+00:00 NEU status=a total=0.0000"));
  EXPECT_EQ(test.standardError.str(), "");
}

}  // namespace
}  // namespace kav::creator
