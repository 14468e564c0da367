// Appending to the history: the line, the file it goes to, and every way
// an append can fail, which only ever costs a warning.
#include "sidefiles/history_file.h"

#include <gtest/gtest.h>

#include "platform/testing/test_platform.h"
#include "runtime/session.h"
#include "support/history.h"
#include "support/records.h"

namespace kav {
namespace {

using namespace kav::test;

// Takes the text byte for byte and adds nothing, so a file can be set up with an end that has no
// LF.
Bytes bytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A switch-on adds no hours, so 12.5 is both the total this line shows and the total before its
// event. The expected gap value below rests on that. The offset is in seconds east of UTC: 3600 is
// written +01:00.
HistoryEntry sampleEntry() {
  HistoryEntry entry;
  entry.time = {{2026, 12, 25, 18, 20, 5}, 3600};
  entry.event = HistoryEvent::switchedOn;
  entry.status = "a";
  entry.total = 12.5;
  return entry;
}

// Built when the program starts, before main, so formatHistoryLine must not come to depend on a
// global of another source file that may be constructed later.
const std::string sampleLine = formatHistoryLine(sampleEntry());

// The sample after a line that does not lead to it: a switch-on after a
// switch-on, its switch-off lost.
std::string afterAGap() {
  // The gap field holds the total before the event, which for a switch-on is its own total, hence
  // 12.5000 again. It comes after the entry's own fields, and the checksum is computed with it in
  // the line.
  HistoryEntry entry = sampleEntry();
  entry.fields.push_back({"gap", "12.5000"});
  return formatHistoryLine(entry);
}

// Gives each test a file system, clock and output streams of its own. The session is initialised
// from t.platform, so t has to stay declared before it.
struct HistoryAppend : ::testing::Test {
  TestPlatform t;
  Session session{t.platform, "kavlor"};

  // Makes a new DataFiles for each call, as a separate run of a program would. What a second
  // append knows of the first therefore comes from the file and not from an object kept in memory.
  void append(const std::string& dataPath = "") {
    DataFiles files(session, dataPath);
    appendHistoryLine(files, sampleEntry());
  }
  std::string history(const std::string& name = "KAVLOR.LOG") const {
    return historyText(t.memory, name);
  }
};

TEST_F(HistoryAppend, CreatesTheFileAndAddsLineAfterLineDurably) {
  append();
  append();
  t.memory.powerLoss();  // the file, its name and both lines were synced
  // The second switch-on finds a switch-on before it. The totals fit, 12.5000 on both lines, but
  // the status does not, and that alone is enough for the gap field.
  EXPECT_EQ(history(), sampleLine + afterAGap());
  // 0666 less the mask 0022 is 0644: everybody may read the history, its owner may write it.
  EXPECT_EQ(t.memory.permissions("KAVLOR.LOG"), 0666U & ~0022U);
  EXPECT_EQ(t.standardError.str(), "");
  // Both appends have closed what they opened, the file as well as the directory that is synced
  // for a new name.
  EXPECT_EQ(t.memory.openHandles(), 0U);
  EXPECT_EQ(t.console.transcript(), "");
}

TEST_F(HistoryAppend, FollowsTheDataFilesNameRules) {
  t.memory.addDirectory("daten");
  append("daten/");
  // No gap field here: a file just created has no last line that the switch-on could contradict.
  EXPECT_EQ(history("daten/KAVLOR.LOG"), sampleLine);
  t.memory.putFile("daten/kavlor.log", Bytes{});  // found in another case
  // From here on the lower-case name is the one left. An append that looked for the exact
  // upper-case name would create a second history beside it.
  t.memory.erase("daten/KAVLOR.LOG");
  append("daten/");
  EXPECT_EQ(history("daten/kavlor.log"), sampleLine);

  // Cut to 79 characters: a name of its own as long as "KAVLOR.LO" is left.
  const std::string seventy(69, 'd');
  // The name holds 69 letters, and with the slash the path is 70 characters long. KAVLOR.LOG would
  // make that 80, so the cut to 79 takes its last letter and leaves KAVLOR.LO.
  t.memory.addDirectory(seventy + "/");
  t.memory.addDirectory(seventy);
  append(seventy + "/");
  EXPECT_EQ(history(seventy + "/KAVLOR.LO"), sampleLine);
  // One letter more: 71 characters with the slash leave room for eight, KAVLOR.L. That is shorter
  // than the shortest cut name the history accepts, so the append has to stop before it opens
  // anything.
  const std::string longer(70, 'd');
  t.memory.addDirectory(longer);
  // A file with other content already stands under the cut name. Its text must come back
  // unchanged, as an append here would put a history line into a file of another kind.
  t.memory.putFile(longer + "/KAVLOR.L", bytesOfText("1995-01-03 16:00:01 +00000 000789119880\n"));
  append(longer + "/");
  EXPECT_EQ(history(longer + "/KAVLOR.L"), "1995-01-03 16:00:01 +00000 000789119880\n");
  EXPECT_EQ(t.standardError.str(),
            "kavlor: KAVLOR.LOG: open: the name, cut to 79 characters, is another file's\n");
}

TEST_F(HistoryAppend, ATornLastLineStaysALineOfItsOwn) {
  // The first 30 characters have neither a checksum nor an LF. A line written straight after them
  // would join the torn piece, and both would be unreadable.
  const std::string torn = sampleLine.substr(0, 30);
  t.memory.putFile("KAVLOR.LOG", bytesOfText(sampleLine + torn));
  append();
  // The append writes the missing LF first and then its own line. The torn piece is kept as it is,
  // neither completed nor removed.
  EXPECT_EQ(history(), sampleLine + torn + "\n" + afterAGap());
  EXPECT_TRUE(parseHistoryLine(sampleLine));
}

TEST_F(HistoryAppend, AFileThatIsNotJustTheHistoryIsLeftAlone) {
  // Each row arranges a file system in which KAVLOR.LOG must not be written, and gives the warning
  // without the program and file name that stand before it.
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> arrange;
    std::string warning;
  };
  const Case cases[] = {
      {"a symbolic link",
       [](MemoryFileSystem& m) {
         // The target is an empty, writable, regular file, so the link itself is the one reason
         // left to refuse.
         m.putFile("OTHER", Bytes{});
         m.putSymlink("KAVLOR.LOG", "OTHER");
       },
       "open: not a regular file"},
      {"a FIFO", [](MemoryFileSystem& m) { m.putFifo("KAVLOR.LOG"); }, "open: not a regular file"},
      {"a second name of KAVLOR.DAT",
       [](MemoryFileSystem& m) {
         // Both names lead to the same 20 bytes. A line appended through KAVLOR.LOG would lengthen
         // the data file, which is why a regular file with a second name is refused too.
         m.putFile("KAVLOR.DAT", Bytes(20, 1));
         m.putLink("KAVLOR.LOG", "KAVLOR.DAT");
       },
       "open: more than one name"},
      {"read-only", [](MemoryFileSystem& m) { m.putFile("KAVLOR.LOG", Bytes{}, true); },
       "open: read-only file, left alone"},
      {"in a directory that may not be written",
       [](MemoryFileSystem& m) { m.addDirectory("", false); }, "open: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A platform for each row, not the fixture's, so that no row finds the files or warnings of
    // the row before.
    TestPlatform test;
    Session run(test.platform, "kavedit");
    c.arrange(test.memory);
    // Names and contents are both taken down before the append. The names show that nothing was
    // created, the contents that nothing was written through a link into the file behind it.
    const auto names = test.memory.fileNames();
    std::vector<std::optional<Bytes>> before;
    for (const auto& name : names) before.push_back(test.memory.contents(name));
    DataFiles files(run, "");
    appendHistoryLine(files, sampleEntry());
    EXPECT_EQ(test.standardError.str(), "kavedit: KAVLOR.LOG: " + c.warning + "\n");
    EXPECT_EQ(test.memory.fileNames(), names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(test.memory.contents(names[i]), before[i]) << names[i];
    }
  }
}

TEST_F(HistoryAppend, EveryFailingStepIsOneWarning) {
  // Operations of an append to an existing file: find, open, read the last
  // byte, write, sync, close; of a new one: find, open, write, sync,
  // close, sync the directory (after openDirectory, which counts first).
  struct Case {
    // Decides what the operation numbers mean. With openDirectory as 1, an existing file has its
    // read at 4 and its write at 5. A new file has no last byte to read, so all later steps move
    // up by one: 5 is the file's sync and 7 the directory's.
    bool exists;
    int operation;
    int code;
    // The warning's text comes from this errno value, not from the code beside it: shortWrite with
    // ENOSPC reads "No space left on device".
    int systemError;
    std::string warning;
  };
  const Case cases[] = {
      {true, 1, ioerr::pathNotFound, ENOTDIR, "open: Not a directory"},
      {true, 2, ioerr::otherIo, EIO, "stat: Input/output error"},
      {true, 3, ioerr::noFreeHandle, EMFILE, "open: Too many open files"},
      {true, 4, ioerr::otherIo, EIO, "read: Input/output error"},
      {true, 5, ioerr::shortWrite, ENOSPC, "write: No space left on device"},
      {true, 6, ioerr::otherIo, EIO, "fsync: Input/output error"},
      {true, 7, ioerr::otherIo, EIO, "close: Input/output error"},
      {false, 5, ioerr::writeProtected, EROFS, "fsync: Read-only file system"},
      {false, 7, ioerr::otherIo, EIO, "fsync: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    TestPlatform test;
    Session run(test.platform, "kavlor");
    if (c.exists) test.memory.putFile("KAVLOR.LOG", bytesOfText(sampleLine));
    // Set before DataFiles is made, so that openDirectory is counted as operation 1. Set later,
    // the numbers in the rows could point at other steps.
    test.files.failOperation(c.operation, c.code, c.systemError);
    DataFiles files(run, "");
    appendHistoryLine(files, sampleEntry());
    EXPECT_EQ(test.standardError.str(), "kavlor: KAVLOR.LOG: " + c.warning + "\n");
    // A history that cannot be written must not disturb what the program shows its user: the
    // warning goes to standard error and nowhere else.
    EXPECT_EQ(test.console.transcript(), "");
    EXPECT_EQ(test.standardOutput.str(), "");
  }

  // Half a line written: the disk is full; the next append ends it first.
  test::TestPlatform test;
  Session run(test.platform, "kavnach");
  test.memory.putFile("KAVLOR.LOG", bytesOfText(sampleLine));
  // Operation 5 is the write to an existing file. It takes half of the bytes and sets no system
  // error, so the warning describes the short write itself.
  test.files.shortenOperation(5);
  {
    // The scope ends this DataFiles before the next append, which then has to find the half line
    // by reading the file.
    DataFiles files(run, "");
    appendHistoryLine(files, sampleEntry());
  }
  EXPECT_EQ(test.standardError.str(),
            "kavnach: KAVLOR.LOG: write: fewer bytes written than given\n");
  DataFiles files(run, "");
  appendHistoryLine(files, sampleEntry());
  const auto bytes = test.memory.contents("KAVLOR.LOG").value();
  const std::string text(bytes.begin(), bytes.end());
  // The half line is half of the line with the gap field, since the file already ended in a
  // switch-on. The second append adds an LF and then the whole line.
  EXPECT_EQ(text, sampleLine + afterAGap().substr(0, afterAGap().size() / 2) + "\n" + afterAGap());
}

// What the next line says of the lines before it that never came: the
// record before its event against the history's last line.
TEST(HistoryGaps, ALineAfterLostLinesSaysSoWithTheTotalBeforeIt) {
  // Leaves the status at a and the total at 10. An entry follows it without a gap if the record
  // before its event had the same: the switch-off below has 20 hours less its own 10, which fits.
  const std::string on = sealed("2026-12-25T08:00:00+01:00 AN status=a total=10.0000");
  const std::string off = sealed(
      "2026-12-25T18:00:00+01:00 AUS status=l total=20.0000 since=2026-12-25T08:00:00+01:00 "
      "hours=10.0000");
  // Read from the line and not built by hand, so that entry and text cannot differ. The optional
  // is dereferenced unchecked: both lines must stay readable.
  HistoryEntry switchOff = *parseHistoryLine(off);
  HistoryEntry switchOn = *parseHistoryLine(on);
  switchOn.time.wall.day = 26;
  switchOn.total = 20.0;
  // For a correction the total before the event is the was.total field, 20, and not the new total
  // of 25.
  HistoryEntry edit{
      {{2026, 12, 26, 9, 0, 0}, 3600}, HistoryEvent::edited, "l", 25.0, {{"was.total", "20.0000"}}};
  HistoryEntry created{{{2026, 12, 27, 9, 0, 0}, 3600}, HistoryEvent::created, "a", 0.0, {}};
  struct Case {
    const char* name;
    std::string before;
    HistoryEntry entry;
    // What the writer puts after the entry's own fields, in this order. An empty list says that
    // the line fits the one before and carries no sums.
    std::vector<HistoryField> added;
  };
  const Case cases[] = {
      // The file's first line: nothing before it to sum.
      {"a switch-off after its switch-on",
       on,
       switchOff,
       {{"sessions", "10.0000"}, {"booked", "0"}}},
      {"a switch-on after its switch-off", off, switchOn, {}},
      {"a correction of the last total", off, edit, {}},
      {"a switch-off after a switch-off", off, switchOff, {{"gap", "10.0000"}}},
      {"a switch-on after a switch-on", on, switchOn, {{"gap", "20.0000"}}},
      // 20 h in the record before the edit, 10 h at the history's end.
      {"a correction whose old total the history lacks", on, edit, {{"gap", "20.0000"}}},
      {"after a damaged last line",
       on.substr(0, 40) + "X" + on.substr(41),
       switchOff,
       {{"gap", "10.0000"}}},
      {"after a torn last line", on + off.substr(0, 30), switchOn, {{"gap", "20.0000"}}},
      {"after a last line longer than any the programs write",
       on + std::string(5000, 'x') + "\n",
       switchOff,
       {{"gap", "10.0000"}}},
      {"a new log after a history", off, created, {{"was.total", "20.0000"}}},
      {"a new log after a torn history", off.substr(0, 30), created, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform t;
    Session session(t.platform, "kavtest");
    t.memory.putFile("KAVLOR.LOG", bytesOfText(c.before));
    DataFiles files(session, "");
    appendHistoryLine(files, c.entry);
    HistoryEntry expected = c.entry;
    expected.fields.insert(expected.fields.end(), c.added.begin(), c.added.end());
    const std::string text = historyText(t.memory);
    // The search starts at the last character but one, to pass over the final LF, and so finds the
    // LF before the last line. Damaged or torn lines further up do not matter to the comparison.
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), formatHistoryLine(expected));
    EXPECT_EQ(t.standardError.str(), "");
  }
}

// The sums a line carries come from the line before that carries them,
// and only where every line between is sound: never a guess.
TEST(HistorySums, TheWriterCarriesThemOnFromTheHistorysEnd) {
  // The line the sums are taken from: 15.2500 hours in sessions and two bookings. The sessions
  // differ from the total of 10 on purpose, so a sum taken from the total would show.
  const std::string carrying = sealed(
      "2026-12-24T18:00:00+01:00 NACH status=l total=10.0000 since=2026-12-24T08:00:00+01:00 "
      "hours=10.0000 sessions=15.2500 booked=2");
  // The same period without sums. A writer that finds this line cannot know what came before it,
  // so it writes no sums either.
  const std::string oldOff = sealed(
      "2026-12-24T18:00:00+01:00 AUS status=l total=10.0000 since=2026-12-24T08:00:00+01:00 "
      "hours=10.0000");
  const std::string on = sealed("2026-12-25T08:00:00+01:00 AN status=a total=10.0000");
  const std::string edit =
      sealed("2026-12-25T09:00:00+01:00 EDIT status=a total=10.0000 was.status=l");
  // Ten hours ending at 20, so the record before had 10, as the lines above leave it. The sums
  // become 15.2500 + 10.0000 = 25.2500, with the bookings still at 2.
  const HistoryEntry off{{{2026, 12, 25, 18, 0, 0}, 3600},
                         HistoryEvent::switchedOff,
                         "l",
                         20.0,
                         {{"since", "2026-12-25T08:00:00+01:00"}, {"hours", "10.0000"}}};
  HistoryEntry booked = off;
  booked.event = HistoryEvent::booked;
  const HistoryEntry created{{{2026, 12, 27, 9, 0, 0}, 3600}, HistoryEvent::created, "a", 0.0, {}};
  const HistoryEntry switchOn = *parseHistoryLine(on);
  // One hour ending at 11 still follows a total of 10, so no gap gets in the way. The hour is
  // added to the largest sum that 64 bits hold in ten-thousandths, and the sums are left out
  // instead of wrapping round.
  HistoryEntry huge = off;
  huge.total = 11.0;
  huge.fields[1].value = "1.0000";
  // Sound corrections, repeated until they are longer than the part of the file that the writer
  // reads back. The line with the sums then lies before that part, and the writer must do without
  // it.
  std::string edits;
  while (edits.size() <= historyTailSize) edits += edit;
  struct Case {
    const char* name;
    std::string before;
    HistoryEntry entry;
    std::vector<HistoryField> added;
  };
  const std::vector<HistoryField> none;
  const Case cases[] = {
      {"a new log begins at nothing", "", created, {{"sessions", "0.0000"}, {"booked", "0"}}},
      {"a switch-off adds its hours",
       carrying + on,
       off,
       {{"sessions", "25.2500"}, {"booked", "2"}}},
      {"a booking also counts itself",
       carrying + on,
       booked,
       {{"sessions", "25.2500"}, {"booked", "3"}}},
      {"past corrections", carrying + on + edit, off, {{"sessions", "25.2500"}, {"booked", "2"}}},
      {"a new log keeps them",
       carrying,
       created,
       {{"was.total", "10.0000"}, {"sessions", "15.2500"}, {"booked", "2"}}},
      {"a switch-on carries none", carrying, switchOn, none},
      {"an old writer's switch-off", oldOff + on, off, none},
      {"a damaged line between",
       carrying + on.substr(0, 30) + "X" + on.substr(31),
       off,
       {{"gap", "10.0000"}}},
      {"a torn end", carrying + on.substr(0, 30), off, {{"gap", "10.0000"}}},
      {"the carrying line beyond the tail", carrying + on + edits, off, none},
      {"a sum beyond 64 bits",
       sealed("2026-12-24T18:00:00+01:00 NEU status=a total=10.0000 "
              "sessions=922337203685477.5807 booked=0") +
           on,
       huge, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform t;
    Session session(t.platform, "kavtest");
    // An empty text stands for no file at all, so the new log's row also creates the history.
    if (!c.before.empty()) t.memory.putFile("KAVLOR.LOG", bytesOfText(c.before));
    DataFiles files(session, "");
    appendHistoryLine(files, c.entry);
    HistoryEntry expected = c.entry;
    expected.fields.insert(expected.fields.end(), c.added.begin(), c.added.end());
    const std::string text = historyText(t.memory);
    ASSERT_TRUE(text.ends_with(formatHistoryLine(expected))) << text;
  }
}

TEST(HistoryGaps, TotalsAgreeToTheirRoundingAndNoFurther) {
  // The difference allowed grows with the totals: 0.002 passes at a billion hours, while 0.0002 is
  // already too much at 12.5.
  struct Case {
    double a;
    double b;
    bool agree;
  };
  const Case cases[] = {
      {12.5, 12.5, true},
      {12.5, 12.50015, true},  // 12.4999 + 0.0001 written as 12.5000 and 12.5001
      {12.5, 12.4998, false},
      {12.5, 12.5002, false},
      // A billion hours: the six-byte real holds steps of about 0.002.
      {1e9, 1e9 + 0.002, true},
      {1e9, 1e9 + 0.1, false},
      {-1e9, -1e9 - 0.002, true},
  };
  for (const Case& c : cases) {
    // Asked both ways round, as neither total is the measure for the other.
    EXPECT_EQ(totalsAgree(c.a, c.b), c.agree) << c.a << " " << c.b;
    EXPECT_EQ(totalsAgree(c.b, c.a), c.agree) << c.b << " " << c.a;
  }
}

TEST(HistoryEntries, WhoMadeACorrectionAsFarAsTheSystemKnows) {
  struct Case {
    // The user id and the login name are judged separately. A missing id, or a name with a blank,
    // an equals sign or more than 32 characters, costs its own field and leaves the other.
    UserIdentity user;
    std::vector<HistoryField> fields;
  };
  const Case cases[] = {
      {{0, "alice"}, {{"uid", "0"}, {"user", "alice"}}},  // alice under sudo
      {{1000, ""}, {{"uid", "1000"}}},
      {{std::nullopt, "bob.smith-2_x"}, {{"user", "bob.smith-2_x"}}},
      // Nothing that could break the line or pass for another field.
      {{1000, "a b"}, {{"uid", "1000"}}},
      {{1000, "a=b"}, {{"uid", "1000"}}},
      {{1000, std::string(33, 'a')}, {{"uid", "1000"}}},
      {{1000, std::string(32, 'a')}, {{"uid", "1000"}, {"user", std::string(32, 'a')}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.login);
    HistoryEntry entry;
    addUserFields(entry, c.user);
    EXPECT_EQ(entry.fields, c.fields);
    EXPECT_TRUE(parseHistoryLine(formatHistoryLine(entry)).has_value());
  }
}

TEST_F(HistoryAppend, ALineNoReaderWouldReadIsOnlyAWarning) {
  DataFiles files(session, "");
  HistoryEntry east = sampleEntry();
  // 25 hours, one minute beyond the widest offset a reader accepts, which is 24:59.
  east.time.utcOffset = 25 * 3600;
  appendHistoryLine(files, east);
  HistoryEntry late = sampleEntry();
  late.event = HistoryEvent::switchedOff;
  // The stored stamp is 24:00:00 on the last day of 32767. Counted on, it becomes the first day of
  // 32768, a year that 16 bits do not hold.
  addPeriodFields(late, makeRecord('a', 24, 0, 0, 31, 12, 32767, 1.0), 1.0, t.clock);
  appendHistoryLine(files, late);
  // Both entries are refused before the file is opened for writing, so not even an empty history
  // is left behind.
  EXPECT_EQ(history(), "<none>");
  EXPECT_EQ(t.standardError.str(),
            "kavlor: KAVLOR.LOG: not written: 2026-12-25T18:20:05+25:00 lies outside what the "
            "history holds\n"
            "kavlor: KAVLOR.LOG: not written: since=32768-01-01T00:00:00+00:00 lies outside what "
            "the history holds\n");
}

// The C library's widest zones, written by the writer and read by a reader.
TEST_F(HistoryAppend, TheWidestOffsetsAreWrittenAndRead) {
  t.clock.useZoneRules();
  for (const char* zone : {"XXX-24:59", "XXX+24:59"}) {
    // In a TZ value the sign counts west of Greenwich, the reverse of the written offset:
    // XXX-24:59 gives +24:59. Hence the first line is the eastern one.
    const ScopedTimeZone tz(zone);
    DataFiles files(session, "");
    const HoursRecord record = makeRecord('a', 8, 0, 0, 3, 1, 1995, 1.0);
    appendHistoryLine(files, historyEntryOf(HistoryEvent::switchedOn, record, t.clock));
  }
  EXPECT_EQ(t.standardError.str(), "");
  const std::string text = history();
  const std::size_t split = text.find('\n') + 1;
  const auto east = parseHistoryLine(text.substr(0, split));
  const auto west = parseHistoryLine(text.substr(split));
  ASSERT_TRUE(east && west) << text;
  // 24 hours and 59 minutes are 1499 minutes, or 89940 seconds.
  EXPECT_EQ(east->time.utcOffset, (24 * 60 + 59) * 60);
  EXPECT_EQ(west->time.utcOffset, -(24 * 60 + 59) * 60);
}

TEST(HistoryEntries, OnlyABootIdIsABootField) {
  TestBootClock bootClock;
  // The rows after the empty id are each one step from a good one: a digit short, in capitals, a
  // blank for a hyphen. A reader refuses a line with such a field, so it is better left out than
  // written.
  const struct {
    const char* id;
    bool kept;
  } rows[] = {{"0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5b", true},
              {"", false},
              {"0f5a1c2e-3b4d-4e6f-8a9b-0c1d2e3f4a5", false},
              {"0F5A1C2E-3B4D-4E6F-8A9B-0C1D2E3F4A5B", false},
              {"0f5a1c2e 3b4d-4e6f-8a9b-0c1d2e3f4a5b", false}};
  for (const auto& row : rows) {
    HistoryEntry entry = sampleEntry();
    bootClock.setBootId(row.id);
    addBootField(entry, bootClock);
    EXPECT_EQ(entry.field("boot").has_value(), row.kept) << row.id;
  }
}

TEST(HistoryEntries, EditShowsEveryChangedFieldWithItsOldValue) {
  TestClock clock(clockAt(25, 12, 2026, 18, 20, 5));
  const HoursRecord before = makeRecord('l', 8, 5, 9, 3, 1, 1995, 12.5);
  // Three things change: status, minute and total. The date does not, so the line has no was.date,
  // though time and date of the new record are given in any case.
  HoursRecord after = before;
  after.statusCharacter = 'a';
  after.minute = 6;
  after.totalHours = *encodeSixByteReal(13.75);
  EXPECT_EQ(formatHistoryLine(editEntryOf(before, after, clock)),
            formatHistoryLine({{{2026, 12, 25, 18, 20, 5}, 0},
                               HistoryEvent::edited,
                               "a",
                               13.75,
                               {{"time", "08:06:09"},
                                {"date", "1995-01-03"},
                                {"was.status", "l"},
                                {"was.time", "08:05:09"},
                                {"was.total", "12.5000"}}}));
  HoursRecord dated = before;
  dated.year = -1;
  // The length decides, not the character: the record still holds an l, but its status counts as
  // empty. The total is unchanged and so gets no was.total.
  dated.statusLength = 0;
  const HistoryEntry entry = editEntryOf(before, dated, clock);
  EXPECT_EQ(entry.status, "");
  EXPECT_EQ(entry.fields, (std::vector<HistoryField>{{"time", "08:05:09"},
                                                     {"date", "-0001-01-03"},
                                                     {"was.status", "l"},
                                                     {"was.date", "1995-01-03"}}));
}

}  // namespace
}  // namespace kav
