// Appending to the history: the line, the file it goes to, and every way
// an append can fail, which only ever costs a warning.
#include "common/history_file.h"

#include <gtest/gtest.h>

#include "common/session.h"
#include "platform/testing/test_platform.h"
#include "support/history.h"
#include "support/records.h"

namespace kav {
namespace {

using namespace kav::test;

Bytes bytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The entry is the same on each call, down to its fixed time and offset of 3600 seconds, so
// appended lines can be compared with one known text.
HistoryEntry sampleEntry() {
  HistoryEntry entry;
  entry.time = {{2026, 12, 25, 18, 20, 5}, 3600};
  entry.event = HistoryEvent::switchedOn;
  entry.status = "a";
  entry.total = 12.5;
  return entry;
}

// Made by formatHistoryLine itself, so the append tests check where a line goes and how often, not
// how it is worded. It ends with its own line end, which is why two appends can be compared with
// plain concatenation.
const std::string sampleLine = formatHistoryLine(sampleEntry());

struct HistoryAppend : ::testing::Test {
  TestPlatform t;
  Session session{t.platform, "kavlor"};

  // Each call builds its own DataFiles, as separate runs would, so the second append has to find
  // the file by its name again.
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
  EXPECT_EQ(history(), sampleLine + sampleLine);
  EXPECT_EQ(t.memory.permissions("KAVLOR.LOG"), 0666U & ~0022U);
  EXPECT_EQ(t.standardError.str(), "");
  EXPECT_EQ(t.memory.openHandles(), 0U);
  EXPECT_EQ(t.console.transcript(), "");
}

TEST_F(HistoryAppend, FollowsTheDataFilesNameRules) {
  t.memory.addDirectory("daten");
  append("daten/");
  EXPECT_EQ(history("daten/KAVLOR.LOG"), sampleLine);
  t.memory.putFile("daten/kavlor.log", Bytes{});  // found in another case
  // With the exact spelling erased, only the lower-case name is left to find; the line must go
  // there and not into a new KAVLOR.LOG.
  t.memory.erase("daten/KAVLOR.LOG");
  append("daten/");
  EXPECT_EQ(history("daten/kavlor.log"), sampleLine);

  // Cut to 79 characters: a name of its own as long as "KAVLOR.LO" is left.
  const std::string seventy(69, 'd');
  t.memory.addDirectory(seventy + "/");
  t.memory.addDirectory(seventy);
  // 69 characters and the slash make 70, so 9 of the 10 characters of KAVLOR.LOG fit into 79.
  append(seventy + "/");
  EXPECT_EQ(history(seventy + "/KAVLOR.LO"), sampleLine);
  const std::string longer(70, 'd');
  t.memory.addDirectory(longer);
  // 71 characters of path leave only 8, KAVLOR.L. That is too short to be taken for the history's
  // own name, so the file there keeps its text and the append ends in a warning.
  t.memory.putFile(longer + "/KAVLOR.L", bytesOfText("1995-01-03 16:00:01 +00000 000789119880\n"));
  append(longer + "/");
  EXPECT_EQ(history(longer + "/KAVLOR.L"), "1995-01-03 16:00:01 +00000 000789119880\n");
  EXPECT_EQ(t.standardError.str(),
            "kavlor: KAVLOR.LOG: open: the name, cut to 79 characters, is another file's\n");
}

TEST_F(HistoryAppend, ATornLastLineStaysALineOfItsOwn) {
  // Thirty characters without a line end, as a stopped write leaves them. The append has to end
  // this line first, or the new entry would run on from the fragment.
  const std::string torn = sampleLine.substr(0, 30);
  t.memory.putFile("KAVLOR.LOG", bytesOfText(sampleLine + torn));
  append();
  EXPECT_EQ(history(), sampleLine + torn + "\n" + sampleLine);
  EXPECT_TRUE(parseHistoryLine(sampleLine));
}

TEST_F(HistoryAppend, AFileThatIsNotJustTheHistoryIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> arrange;
    std::string warning;
  };
  const Case cases[] = {
      {"a symbolic link",
       [](MemoryFileSystem& m) {
         m.putFile("OTHER", Bytes{});
         m.putSymlink("KAVLOR.LOG", "OTHER");
       },
       "open: not a regular file"},
      {"a FIFO", [](MemoryFileSystem& m) { m.putFifo("KAVLOR.LOG"); }, "open: not a regular file"},
      {"a second name of KAVLOR.DAT",
       [](MemoryFileSystem& m) {
         // Here KAVLOR.LOG and KAVLOR.DAT are one file, so an appended line would end up behind
         // the hours record.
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
    TestPlatform test;
    Session run(test.platform, "kavedit");
    c.arrange(test.memory);
    // Names and contents are taken before the append and compared after it. That also covers the
    // files the name leads to, such as OTHER behind the link, and shows that no file was added.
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
    bool exists;
    int operation;
    int code;
    int systemError;
    std::string warning;
  };
  // Counted with openDirectory as 1, an existing file gives find 2, open 3, read 4, write 5, sync
  // 6 and close 7. A new file has no last byte to read, so its write is 4, its sync 5, its close 6
  // and the sync of the directory 7.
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
    // Set before DataFiles is built, so that opening the directory is counted too.
    test.files.failOperation(c.operation, c.code, c.systemError);
    DataFiles files(run, "");
    appendHistoryLine(files, sampleEntry());
    EXPECT_EQ(test.standardError.str(), "kavlor: KAVLOR.LOG: " + c.warning + "\n");
    EXPECT_EQ(test.console.transcript(), "");
    EXPECT_EQ(test.standardOutput.str(), "");
  }

  // Half a line written: the disk is full; the next append ends it first.
  test::TestPlatform test;
  Session run(test.platform, "kavnach");
  test.memory.putFile("KAVLOR.LOG", bytesOfText(sampleLine));
  // Operation 5 is the write to an existing file. It stores half of the line and reports no system
  // error, so the warning uses words of its own.
  test.files.shortenOperation(5);
  {
    DataFiles files(run, "");
    appendHistoryLine(files, sampleEntry());
  }
  EXPECT_EQ(test.standardError.str(),
            "kavnach: KAVLOR.LOG: write: fewer bytes written than given\n");
  DataFiles files(run, "");
  appendHistoryLine(files, sampleEntry());
  const auto bytes = test.memory.contents("KAVLOR.LOG").value();
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, sampleLine + sampleLine.substr(0, sampleLine.size() / 2) + "\n" + sampleLine);
}

TEST(HistoryEntries, EditShowsEveryChangedFieldWithItsOldValue) {
  TestClock clock(clockAt(25, 12, 2026, 18, 20, 5));
  const HoursRecord before = makeRecord('l', 8, 5, 9, 3, 1, 1995, 12.5);
  HoursRecord after = before;
  after.statusCharacter = 'a';
  after.minute = 6;
  after.totalHours = *encodeSixByteReal(13.75);
  // The entry's own status and total are the new ones, and so are time and date. A was field
  // appears only for what changed: status l, time 08:05:09 and total 12.5 here, but no was.date,
  // as the date stayed the same.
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
  // A length of 0 makes the status empty although the character l is still stored. The year -1 is
  // written as -0001, and as time and total are unchanged, neither gets a was field.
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
