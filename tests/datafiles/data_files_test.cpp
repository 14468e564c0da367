/*
 * Runs reading, saving, editing and creating of the KAVLOR.DAT and KAVLOR.BAK pair against an
 * in-memory platform, and compares exit codes, console text, standard output and error, the log of
 * file-system calls and the files left behind. The first tests build single situations by hand.
 * The later ones are driven by tables: a Scenario arranges files and lists the expected calls,
 * scenarios() fills in the lock's calls, and runScenario performs the operation on a new platform.
 * Call n of a run is checked against row n - 1, so a table has to follow the real order of calls
 * exactly; the clean-run test proves that order before the fault tests can mean anything.
 */
#include "datafiles/data_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/testing/test_platform.h"
#include "runtime/program_end.h"
#include "runtime/texts.h"
#include "support/data_files_fixture.h"
#include "support/exit_code.h"
#include "support/records.h"

namespace kav {
namespace {

using Bytes = test::MemoryFileSystem::Bytes;
using test::bytesOf;
using test::logSave;
using test::newData;
using test::newRecord;
using test::oldBackup;
using test::oldData;
using test::recordOf;
using test::recordWith;

using test::exitCodeOf;

// Compared with the whole console transcript, so the line breaks, the bells and the pause are
// checked together with the text.
const std::string pathMessage =
    "\r\n\a" + std::string(text::invalidPathWithExample) + "\a<pause 3000>\r\n";
const std::string createMessage = "\r\n\a" + std::string(text::invalidPath) + "\a<pause 3000>\r\n";

// The kavedit sequence, the record read without a lock; false when the
// file changed in between and nothing was written.
bool editSave(Session& s, const std::string& path) {
  DataFiles files(s, path);
  // The record itself is not needed here. Reading makes `files` remember what it saw, which
  // recordAsRead hands out on the next line.
  static_cast<void>(readRecord(files, Locking::none));
  // A named variable, because saveRecordIfUnchanged writes into it: when the file has changed, it
  // receives what is there now.
  std::optional<RecordBytes> expected = files.recordAsRead();
  return saveRecordIfUnchanged(files, newRecord, expected);
}

// No read comes first, unlike in editSave: the record is written whatever the files held before.
void create(Session& s, const std::string& path) {
  DataFiles files(s, path);
  createDataFiles(files, newRecord);
}

// Defined with the scenarios further down; declared here for the tests that come before them.
void plainFiles(test::MemoryFileSystem& m, const std::string& directory);

// Gives a test one platform and one session. Tests that loop over cases build their own pair in
// each round instead, because the call log, the transcripts and the files pile up on a platform.
class DataFilesTest : public ::testing::Test {
 protected:
  // Must stay above `session`, whose initializer uses it: members are built in the order they are
  // declared. The member hides the namespace of the same name, but `test::` still works inside the
  // tests, since a name before `::` is looked up among namespaces and types.
  test::TestPlatform test;
  Session session{test.platform, "kavtest"};
};

TEST_F(DataFilesTest, ReadRecordTakesTheFirst20BytesAndReadsNoMore) {
  Bytes longer = oldData;
  // Pads the file far past the 20 bytes of a record, so reading on would show up as further "read"
  // entries in the log.
  longer.resize(100'000, 7);
  test.memory.addDirectory("/d");
  test.memory.putFile("/d/KAVLOR.DAT", longer);
  DataFiles files(session, "/d/");
  EXPECT_EQ(readRecord(files, Locking::none), recordOf(oldData));
  // One "read" and no call for KAVLOR.SPR: Locking::none leaves the lock file alone altogether.
  EXPECT_EQ(test.files.log(), (std::vector<std::string>{"openDirectory /d", "find KAVLOR.DAT",
                                                        "openFile KAVLOR.DAT", "read", "close"}));
  EXPECT_EQ(test.memory.openHandles(), 1U);  // the directory, until the run ends
  EXPECT_EQ(test.console.transcript(), "");
}

TEST_F(DataFilesTest, ReadRecordReportsAFileThatCannotBeOpened) {
  // The path is put before the file name as it stands, so "/ro" without a slash asks for
  // "/roKAVLOR.DAT", which does not exist, while "/ro/" reaches a file that does. That one is
  // refused for being read-only, even though it is just to be read.
  for (const char* path : {"/missing/", "/", "/ro/", "/ro", "/fifo/", "/dangling/"}) {
    test::TestPlatform t;
    t.memory.addDirectory("/ro");
    t.memory.putFile("/ro/KAVLOR.DAT", oldData, true);
    t.memory.addDirectory("/fifo");
    t.memory.putFifo("/fifo/KAVLOR.DAT");
    t.memory.addDirectory("/dangling");
    t.memory.putSymlink("/dangling/KAVLOR.DAT", "gone");
    Session s(t.platform, "kavtest");
    // exitCodeOf gives the code the run ended with, or -1 when the function simply returned.
    // DataFiles is built inside the lambda so that it is gone before the open handles are counted
    // below.
    EXPECT_EQ(exitCodeOf([&] {
                DataFiles files(s, path);
                readRecord(files, Locking::none);
              }),
              2)
        << path;
    EXPECT_EQ(t.console.transcript(), pathMessage) << path;
    EXPECT_EQ(t.standardOutput.str(), "");
    EXPECT_EQ(t.memory.openHandles(), 0U);
  }
}

TEST_F(DataFilesTest, ReadRecordOfAShortFileStopsWithCode100) {
  // Empty, a single byte, and one byte less than the 20 of a record.
  for (std::size_t size : {0U, 1U, 19U}) {
    test::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT",
                     Bytes(oldData.begin(), oldData.begin() + static_cast<long>(size)));
    Session s(t.platform, "kavtest");
    EXPECT_EQ(exitCodeOf([&] {
                DataFiles files(s, "");
                readRecord(files, Locking::none);
              }),
              100)
        << size;
    // The location is the one a failing read has in kavlorRead's table, 0001:0002; code 100 is
    // what tells a short file from a failed read.
    EXPECT_EQ(t.standardOutput.str(), "Runtime error 100 at 0001:0002.\n");
    EXPECT_EQ(t.memory.openHandles(), 0U);
  }
}

TEST_F(DataFilesTest, SaveWithBackupLinksTheWholePreviousFile) {
  Bytes longer = oldData;
  // Five bytes beyond the record. A backup made from the 20 bytes that were read would lack them
  // and fail the comparison with `longer`.
  longer.insert(longer.end(), {9, 9, 9, 9, 9});
  test.memory.putFile("KAVLOR.DAT", longer);
  test.memory.putFile("KAVLOR.BAK", oldBackup);
  // Left by killed runs.
  for (const char* name :
       {"KAVLOR.DAT.tmp", "KAVLOR.BAK.tmpa1b2c3d4", "kavlor.bak.tmp", "KAVLOR.DAT.tmp0000zzzz"}) {
    // Names a save may clear away: a data file's name in either case, then ".tmp" alone or
    // followed by exactly eight lower-case letters or digits, as in "a1b2c3d4" and "0000zzzz".
    test.memory.putFile(name, {1});
  }
  // Not ours.
  const std::vector<std::string> others = {"KAVLOR.DAT.TMP",          "KAVLOR.DAT.tmp.keep",
                                           "KAVLOR.DAT.tmpA1B2C3D4",  "KAVLOR.DAT.tmpa1b2c3d",
                                           "KAVLOR.DAT.tmpa1b2c3d45", "KAVLOR.DAT.tmpa1b2c3d_"};
  for (const std::string& name : others) {
    // Each of these misses that pattern in one way: upper-case ".TMP", a further extension,
    // upper-case letters in the suffix, seven characters, nine characters, and an underscore as
    // the eighth. A save must leave them where they are.
    test.memory.putFile(name, {2});
  }
  logSave(session, "");
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(test.memory.contents("KAVLOR.BAK"), longer);
  // KAVLOR.SPR stays in the directory after the save; what ends is the lock on it, checked below.
  std::vector<std::string> expected = {"KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.SPR"};
  expected.insert(expected.end(), others.begin(), others.end());
  // The lists are compared element by element, so the names added at the end have to be sorted
  // into place.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(test.memory.fileNames(), expected);
  EXPECT_EQ(test.memory.openHandles(), 0U);
  EXPECT_FALSE(test.memory.lockHeld("KAVLOR.SPR"));
  // Durable: a power loss right after changes nothing.
  test.memory.powerLoss();
  // The same contents as before the power loss, so both files and both renames had already been
  // synced when the save returned.
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(test.memory.contents("KAVLOR.BAK"), longer);
}

// A run killed between its link and the rename leaves a second name of
// KAVLOR.DAT; taken for a link of the user's, it would force the one
// write that can tear.
TEST_F(DataFilesTest, ALeftoverLinkIsGoneBeforeTheSaveChoosesHowToWrite) {
  const auto save = [](Session& s) { logSave(s, ""); };
  const auto edit = [](Session& s) { EXPECT_TRUE(editSave(s, "")); };
  // Both lambdas are wrapped in std::function so that the two pairs have one type; without that
  // the braced list could not be deduced. Each operation gets a leftover under a temporary name
  // that operation could have made itself.
  for (const auto& [run, leftover] :
       {std::pair{std::function<void(Session&)>(save), "KAVLOR.BAK.tmp"},
        std::pair{std::function<void(Session&)>(edit), "KAVLOR.DAT.tmp"}}) {
    SCOPED_TRACE(leftover);
    test::TestPlatform t;
    plainFiles(t.memory, "");
    // KAVLOR.DAT now has two names, the state in which a save would choose to write in place.
    t.memory.putLink(leftover, "KAVLOR.DAT");
    Session s(t.platform, "kavtest");
    EXPECT_EQ(exitCodeOf([&] { run(s); }), -1) << t.standardOutput.str();
    const auto& calls = t.files.log();
    // This rename together with the missing "truncate" below shows which way was taken: truncating
    // belongs to writing in place, as dataInPlace lists it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "rename KAVLOR.DAT.tmp KAVLOR.DAT"),
              calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "truncate"), calls.end());
    EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), newData);
    EXPECT_EQ(t.memory.fileNames(),
              (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.SPR"}));
  }
}

// A read-only file is kept, but a leftover name that only links to one is
// not the file: it goes, and the file it points to stays as it was.
TEST_F(DataFilesTest, ALeftoverSymlinkToAReadOnlyFileGoesItsTargetStays) {
  test::TestPlatform t;
  plainFiles(t.memory, "");
  t.memory.putFile("kept", oldBackup, true);
  t.memory.putSymlink("KAVLOR.DAT.tmp", "kept");
  Session s(t.platform, "kavtest");
  EXPECT_EQ(exitCodeOf([&] { logSave(s, ""); }), -1) << t.standardOutput.str();
  EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(t.memory.contents("kept"), oldBackup);
  // 0222 holds the write bits of owner, group and others. None may be set, so clearing the
  // leftover did not make the target writable on the way.
  EXPECT_EQ(t.memory.permissions("kept") & 0222U, 0U);
  EXPECT_EQ(t.memory.fileNames(),
            (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.SPR", "kept"}));
}

TEST_F(DataFilesTest, SaveWithBackupRefusesBeforeAnythingChanges) {
  struct Case {
    const char* name;
    std::function<void(test::MemoryFileSystem&)> backup;
    const char* line;
    const char* cause;
  };
  // All five stop at 0002:0006, the step that saveChecks gives to finding KAVLOR.BAK. It comes
  // before the first link, copy or rename, so nothing has been changed yet. A missing backup is
  // code 2; one that exists but may not be replaced is code 5.
  const Case cases[] = {
      {"missing backup", [](auto&) {}, "Runtime error 002 at 0002:0006.\n",
       "kavtest: KAVLOR.BAK: No such file or directory\n"},
      {"read-only backup", [](auto& m) { m.putFile("KAVLOR.BAK", oldBackup, true); },
       "Runtime error 005 at 0002:0006.\n", "kavtest: KAVLOR.BAK: read-only file, left alone\n"},
      {"backup a FIFO", [](auto& m) { m.putFifo("KAVLOR.BAK"); },
       "Runtime error 005 at 0002:0006.\n", "kavtest: KAVLOR.BAK: not a regular file\n"},
      {"backup a directory", [](auto& m) { m.addDirectory("KAVLOR.BAK"); },
       "Runtime error 005 at 0002:0006.\n", "kavtest: KAVLOR.BAK: not a regular file\n"},
      {"backup a link to the data file", [](auto& m) { m.putSymlink("KAVLOR.BAK", "KAVLOR.DAT"); },
       "Runtime error 005 at 0002:0006.\n",
       "kavtest: KAVLOR.BAK: the same file as the other data file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT", oldData);
    c.backup(t.memory);
    // With the lock file there from the start, the save adds no name of its own and the list of
    // names can be compared unchanged afterwards.
    t.memory.putFile("KAVLOR.SPR", {});  // as an earlier save left it
    const auto names = t.memory.fileNames();
    Session s(t.platform, "kavtest");
    // Any code but -1 will do here, since the exact one, 002 or 005, is part of the line compared
    // next.
    EXPECT_NE(exitCodeOf([&] { logSave(s, ""); }), -1);
    EXPECT_EQ(t.standardOutput.str(), c.line);
    EXPECT_EQ(t.standardError.str(), c.cause);
    EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), oldData);
    EXPECT_EQ(t.memory.fileNames(), names);
  }
}

// The number (from 1) of the first call `call` in a clean run of `run`.
int callNumber(const std::function<void(Session&)>& run, const std::string& call) {
  // A platform of its own, so the log starts empty and the files are those the tested run will
  // have. Up to the refused call both runs then make the same calls, which is what makes the
  // number usable.
  test::TestPlatform t;
  plainFiles(t.memory, "");
  Session s(t.platform, "kavtest");
  run(s);
  const auto& calls = t.files.log();
  const auto at = std::find(calls.begin(), calls.end(), call);
  EXPECT_NE(at, calls.end()) << call;
  // The position in the log counts from 0 and failOperation counts from 1: the log's first entry
  // gives 1. A call that was not found has failed the expectation above and gives one past the
  // last call.
  return static_cast<int>(at - calls.begin()) + 1;
}

// As a sticky directory refuses to let others' files be replaced.
TEST_F(DataFilesTest, ARenameTheDirectoryRefusesFallsBackToWritingInPlace) {
  struct Case {
    const char* what;
    std::function<void(Session&)> run;
    std::string refused;
    int code;
    std::string line;
    Bytes data;  // afterwards
    Bytes backup;
  };
  const auto save = [](Session& s) { logSave(s, ""); };
  const auto edit = [](Session& s) { EXPECT_TRUE(editSave(s, "")); };
  // In the first case the backup is written in place, so the save still ends with the new record
  // and the old one behind it. In the second the run stops and both names hold the old record. The
  // third has made no link, so kavedit may write in place and KAVLOR.BAK keeps its own contents.
  const Case cases[] = {
      {"kavlor: the backup's rename", save, "rename KAVLOR.BAK.tmp KAVLOR.BAK", -1, "", newData,
       oldData},
      // Once KAVLOR.BAK is a link of KAVLOR.DAT, in place would change both.
      {"kavlor: the new record's rename", save, "rename KAVLOR.DAT.tmp KAVLOR.DAT", 5,
       "Runtime error 005 at 0002:0025.\n", oldData, oldData},
      {"kavedit: the new record's rename", edit, "rename KAVLOR.DAT.tmp KAVLOR.DAT", -1, "",
       newData, oldBackup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestPlatform t;
    plainFiles(t.memory, "");
    // The kind of error decides. With ioerr::accessDenied a rename can fall back to writing in
    // place; the same rename failing with ioerr::otherIo ends the run at the location in its
    // table, as the fault tests below expect.
    t.files.failOperation(callNumber(c.run, c.refused), ioerr::accessDenied);
    Session s(t.platform, "kavtest");
    EXPECT_EQ(exitCodeOf([&] { c.run(s); }), c.code);
    EXPECT_EQ(t.standardOutput.str(), c.line);
    EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), c.data);
    EXPECT_EQ(t.memory.contents("KAVLOR.BAK"), c.backup);
    EXPECT_EQ(t.memory.fileNames(),
              (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT", "KAVLOR.SPR"}));
  }
}

TEST_F(DataFilesTest, EditSaveAsksAgainWhenTheFileChangedAndHoldsNoLockMeanwhile) {
  test.memory.putFile("KAVLOR.DAT", oldData);
  test.memory.putFile("KAVLOR.BAK", oldBackup);
  DataFiles files(session, "");
  readRecord(files, Locking::none);
  EXPECT_FALSE(files.locked());
  // Another run saves in between.
  test.memory.putFile("KAVLOR.DAT", oldBackup);
  std::optional<RecordBytes> expected = files.recordAsRead();
  // The record read was oldData but the file now holds oldBackup, so nothing is written and
  // `expected` is replaced by what was found, which the checks below confirm.
  EXPECT_FALSE(saveRecordIfUnchanged(files, newRecord, expected));
  // The caller may now wait for an answer of any length, so the lock must not be held between the
  // two attempts.
  EXPECT_FALSE(test.memory.lockHeld("KAVLOR.SPR"));
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), oldBackup);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(Bytes(expected->begin(), expected->end()), oldBackup);
  // Confirmed against what is there now: saved.
  EXPECT_TRUE(saveRecordIfUnchanged(files, newRecord, expected));
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(test.memory.contents("KAVLOR.BAK"), oldBackup);
  EXPECT_EQ(test.memory.openHandles(), 0U);

  // A file gone meanwhile is a change too; confirmed, it is made anew.
  test.memory.erase("KAVLOR.DAT");
  EXPECT_FALSE(saveRecordIfUnchanged(files, newRecord, expected));
  // An empty `expected` stands for "no file". It matches the missing KAVLOR.DAT in the next call,
  // which therefore writes the record.
  EXPECT_FALSE(expected.has_value());
  EXPECT_TRUE(saveRecordIfUnchanged(files, newRecord, expected));
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
}

// The directory is opened again for the save after a change was found; a
// failure there has its own step and its own cause.
TEST_F(DataFilesTest, ADirectoryThatCannotBeOpenedAgainForTheSaveIsAFailedStep) {
  test.memory.addDirectory("/d");
  test.memory.putFile("/d/KAVLOR.DAT", oldData);
  test.memory.putFile("/d/KAVLOR.BAK", oldBackup);
  DataFiles files(session, "/d/");
  readRecord(files, Locking::none);
  std::optional<RecordBytes> expected;  // not what is there: asks again
  EXPECT_FALSE(saveRecordIfUnchanged(files, newRecord, expected));
  // The platform counts calls from its start, so operations() + 1 is the next one, whatever was
  // called before. ioerr::pathNotFound becomes exit code 3, and ENOENT gives the system's text on
  // standard error.
  test.files.failOperation(test.files.operations() + 1, ioerr::pathNotFound, ENOENT);
  EXPECT_EQ(exitCodeOf([&] { saveRecordIfUnchanged(files, newRecord, expected); }), 3);
  // Nothing may follow the failed open: no lock is taken and no file is touched. The scenario
  // tables have no row for this step, because their edits save at the first attempt.
  EXPECT_EQ(test.files.log().back(), "openDirectory /d");
  EXPECT_EQ(test.standardOutput.str(), "Runtime error 003 at 0003:0007.\n");
  EXPECT_EQ(test.standardError.str(), "kavtest: /d: open: No such file or directory\n");
  EXPECT_EQ(test.memory.contents("/d/KAVLOR.DAT"), oldData);
}

// Made read-only while kavedit asked: the save fails as a save would,
// and the file is not taken for one another program changed.
TEST_F(DataFilesTest, EditSaveOfAFileThatCannotBeOpenedIsAFailedStep) {
  test.memory.putFile("KAVLOR.DAT", oldData);
  test.memory.putFile("KAVLOR.BAK", oldBackup);
  DataFiles files(session, "");
  readRecord(files, Locking::none);
  test.memory.putFile("KAVLOR.DAT", oldData, /*readOnly=*/true);
  // Equal to what the file still holds. If the refusal were taken for a change, the call would
  // return false instead of ending the run.
  std::optional<RecordBytes> expected = files.recordAsRead();
  EXPECT_EQ(exitCodeOf([&] { saveRecordIfUnchanged(files, newRecord, expected); }), 5);
  EXPECT_EQ(test.standardOutput.str(), "Runtime error 005 at 0003:0002.\n");
  EXPECT_EQ(test.standardError.str(), "kavtest: KAVLOR.DAT: read-only file, left alone\n");
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), oldData);
}

TEST_F(DataFilesTest, CreateDataFilesReportsAPathWhereTheDataFileCannotBeMade) {
  // Four ways to fail: no such directory, a read-only data file, a directory where the file should
  // be ("/dir" plus the name gives "/dirKAVLOR.DAT"), and a directory that takes no new file and
  // has no old one to write in place.
  for (const char* path : {"/missing/", "/ro/", "/dir", "/locked/"}) {
    test::TestPlatform t;
    t.memory.addDirectory("/ro");
    t.memory.putFile("/ro/KAVLOR.DAT", oldData, true);
    t.memory.addDirectory("/dirKAVLOR.DAT");  // a directory in the way
    t.memory.addDirectory("/locked", /*writable=*/false);
    Session s(t.platform, "kavtest");
    EXPECT_EQ(exitCodeOf([&] { create(s, path); }), 2) << path;
    EXPECT_EQ(t.console.transcript(), createMessage) << path;
    // KAVLOR.DAT is made first, so when that fails there must be no backup either.
    EXPECT_FALSE(t.memory.contents(std::string(path) + "KAVLOR.BAK").has_value());
  }
}

TEST_F(DataFilesTest, ADirectoryWhoseCutMakesTheNamesOneIsAnInvalidPath) {
  // 72 characters leave "KAVLOR." of each name; 71 still tell them apart.
  const std::string directory = "/" + std::string(70, 'd');
  // 71 characters and the slash make 72. Names are cut at 79, which leaves 7 for the file:
  // "KAVLOR." for both, so data and backup would be one file.
  const std::string collides = directory + "/";
  for (const bool creating : {false, true}) {
    SCOPED_TRACE(creating ? "createDataFiles" : "readRecord");
    test::TestPlatform t;
    t.memory.addDirectory(directory);
    // A file with the cut name exists and could be opened. The empty call log below shows that the
    // path is refused before the file system is asked at all.
    t.memory.putFile(collides + "KAVLOR.", oldData);
    Session s(t.platform, "kavtest");
    EXPECT_EQ(exitCodeOf([&] {
                DataFiles files(s, collides);
                if (creating) {
                  createDataFiles(files, newRecord);
                } else {
                  readRecord(files, Locking::untilSave);
                }
              }),
              2);
    EXPECT_EQ(t.console.transcript(), creating ? createMessage : pathMessage);
    EXPECT_TRUE(t.files.log().empty());
    EXPECT_EQ(t.memory.contents(collides + "KAVLOR."), oldData);
  }
  // Without the leading slash the path has 71 characters, leaving 8 for the file. That is just
  // enough for the first letter of the extension, "KAVLOR.D" against "KAVLOR.B".
  DataFiles apart(session, directory.substr(1) + "/");
  EXPECT_FALSE(apart.namesCollide());
  EXPECT_EQ(apart.dataName(), "KAVLOR.D");
}

// Each file-system call of each operation in every arrangement of the
// files, in turn: failed, shortened, or the moment the power goes. The
// table of a scenario is the calls of a clean run in their order, each
// with what its failure must give: the location of the runtime error,
// a message, or nothing (a failure the run may ignore).
enum class Kind : std::uint8_t { save, edit, create };

// Words an outcome can hold in place of a location. Row::outcome is a std::string, so comparing it
// with them compares the characters, not the pointers.
constexpr const char* ignored = "";
constexpr const char* pathMessageRow = "path message";
constexpr const char* createMessageRow = "create message";

struct Row {
  std::string call;
  std::string outcome;  // "SSSS:OOOO" or one of the words above
  // For a runtime error, what the line on standard error names: the file
  // in the directory (none: the directory itself) and the system call.
  std::string cause = {};
};

// `arrange` runs again on a new platform for each injected fault, so it must set up everything the
// scenario needs and depend on nothing left from an earlier round.
struct Scenario {
  const char* name;
  Kind kind;
  std::string directory;  // the data path without its slash
  std::function<void(test::MemoryFileSystem&)> arrange;
  std::vector<Row> rows;
  std::string data = "KAVLOR.DAT";  // where the record is, through links
  std::string backup = "KAVLOR.BAK";
  // Written in place: a failed write may leave a file torn, but never
  // KAVLOR.DAT before the backup is complete.
  bool inPlace = false;
  std::string stored = {};  // the directory's own spelling where it is not the one given
};

// Where the test looks for a file, as opposed to what the program was given: for the path "LOG"
// stored as "log", `kavlor.dat` becomes "log/kavlor.dat".
std::string in(const Scenario& s, const std::string& name) {
  const std::string& directory = s.stored.empty() ? s.directory : s.stored;
  return directory.empty() ? name : directory + "/" + name;
}

void plainFiles(test::MemoryFileSystem& m, const std::string& directory) {
  if (!directory.empty()) m.addDirectory(directory);
  const std::string prefix = directory.empty() ? "" : directory + "/";
  // The two files differ, so a test can tell a backup that was left alone (oldBackup) from one
  // that was taken (oldData).
  m.putFile(prefix + "KAVLOR.DAT", oldData);
  m.putFile(prefix + "KAVLOR.BAK", oldBackup);
}

// The calls of readRecord in kavlor, and of its lock.
std::vector<Row> kavlorRead(const std::string& directory) {
  // The row "lock" is a placeholder: withLockFile replaces it and hands its outcome on to the
  // calls it puts there. The lock comes after the file is found but before it is opened, so the
  // record is read under it.
  return {{"openDirectory " + directory, pathMessageRow},
          {"find KAVLOR.DAT", pathMessageRow},
          {"lock", "0001:0001"},
          {"openFile KAVLOR.DAT", pathMessageRow},
          {"read", "0001:0002", "KAVLOR.DAT: read"},
          {"close", "0001:0003", "KAVLOR.DAT: close"}};
}

// The lock's calls where a scenario's table says "lock": KAVLOR.SPR made
// and locked, or, where the directory may not be written, looked for and
// left unmade; its close comes before the directory's.
std::vector<Row> withLockFile(const std::vector<Row>& rows, bool writable) {
  // In a writable directory the one "lock" row becomes five and a "close" is added before the
  // directory's. In one that is not writable it becomes two, and the run goes on without a lock.
  std::vector<Row> expanded;
  for (const Row& row : rows) {
    if (row.call == "close directory" && writable) {
      expanded.push_back({"close", ignored});
    }
    if (row.call != "lock") {
      expanded.push_back(row);
      continue;
    }
    // Refers into `rows`, not `expanded`, so it stays valid while rows are appended. The inserted
    // "lock" row is not looked at again and cannot expand twice.
    const std::string& at = row.outcome;
    expanded.push_back({"find KAVLOR.SPR", at, "KAVLOR.SPR: stat"});
    // Where the directory may not be written, the ordinary refusal of this call is accepted, but
    // an injected I/O error still ends the run at the lock's location.
    expanded.push_back({"createFile KAVLOR.SPR", at, "KAVLOR.SPR: open"});
    if (writable) {
      expanded.push_back({"statusOf", at, "KAVLOR.SPR: stat"});
      expanded.push_back({"find KAVLOR.DAT", ignored});  // what it copies; without it, as made
      expanded.push_back({"lock", at, "KAVLOR.SPR: flock"});
    }
  }
  return expanded;
}

std::vector<Row> concat(std::vector<std::vector<Row>> parts) {
  std::vector<Row> rows;
  for (auto& part : parts) rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}

// A record by a temporary file renamed over `name`, which exists; `file`
// is 1 for KAVLOR.BAK, 2 for KAVLOR.DAT.
std::vector<Row> byRename(const std::string& op, char file,
                          const std::string& name = "KAVLOR.DAT") {
  // Builds all but the last digit: op "0002" and file '2' give "0002:002", and the rows add the
  // step, so a failed open is 0002:0021 and a failed rename 0002:0025.
  const std::string at = op + ":00" + file;
  const std::string temporary = name + ".tmp";
  // The file is synced and closed before the rename, so the name never points at contents a power
  // loss could take away; syncing the directory then makes the rename itself last. The step digits
  // are not in the order of the calls: setIdentity is 8 but comes before the sync, 3.
  return {{"createFile " + temporary, at + "1", temporary + ": open"},
          {"write", at + "2", temporary + ": write"},
          {"setIdentity", at + "8", temporary + ": fchown"},
          {"sync", at + "3", temporary + ": fsync"},
          {"close", at + "4", temporary + ": close"},
          {"rename " + temporary + " " + name, at + "5", name + ": rename"},
          {"sync directory", at + "6", ": fsync"}};
}

std::vector<Row> dataByRename(const std::string& op, const std::string& name = "KAVLOR.DAT") {
  return byRename(op, '2', name);
}

std::vector<Row> dataInPlace(const std::string& op) {
  // Truncating comes after the write and cuts off what a longer old file had beyond the record;
  // the file is not emptied first. No name changes, so no sync of the directory follows.
  return {{"openFile KAVLOR.DAT", op + ":0029", "KAVLOR.DAT: open"},
          {"write", op + ":0022", "KAVLOR.DAT: write"},
          {"truncate", op + ":002A", "KAVLOR.DAT: ftruncate"},
          {"sync", op + ":0023", "KAVLOR.DAT: fsync"},
          {"close", op + ":0024", "KAVLOR.DAT: close"}};
}

// KAVLOR.DAT read within the save and written to the open `backup`.
std::vector<Row> copyOfData(const std::string& writeOutcome, const std::string& backup) {
  // Two reads for one write: the first brings the whole small file, the second finds its end.
  // Reading has its own locations, while the outcome of the write is passed in, as it belongs to
  // the backup being written.
  return {{"openFile KAVLOR.DAT", "0002:0002", "KAVLOR.DAT: open"},
          {"read", "0002:0003", "KAVLOR.DAT: read"},
          {"write", writeOutcome, backup + ": write"},
          {"read", "0002:0003", "KAVLOR.DAT: read"},
          {"close", "0002:0004", "KAVLOR.DAT: close"}};
}

// Whatever keeps kavinit from making KAVLOR.DAT is a bad path.
std::vector<Row> kavinitData() {
  std::vector<Row> rows = dataByRename("0004");
  // Just the first row, creating the temporary file, turns into the message. Failures from the
  // write on keep their locations, 0004:0022 and following.
  rows.front().outcome = createMessageRow;
  return rows;
}

// kavedit reads without the lock, then looks again under it.
std::vector<Row> kaveditChecks(const std::string& directory) {
  // The rows up to the first "close" are the read without a lock and keep the locations of
  // kavlor's read. The second read, under the lock, has its own, 0003:0002 to 0003:0004, so an
  // error tells which of the two failed.
  return {{"openDirectory " + directory, pathMessageRow},
          {"find KAVLOR.DAT", pathMessageRow},
          {"openFile KAVLOR.DAT", pathMessageRow},
          {"read", "0001:0002", "KAVLOR.DAT: read"},
          {"close", "0001:0003", "KAVLOR.DAT: close"},
          {"lock", "0003:0001"},
          {"list", ignored},
          {"find KAVLOR.DAT", "0003:0002", "KAVLOR.DAT: stat"},
          {"openFile KAVLOR.DAT", "0003:0002", "KAVLOR.DAT: open"},
          {"read", "0003:0003", "KAVLOR.DAT: read"},
          {"close", "0003:0004", "KAVLOR.DAT: close"},
          {"find KAVLOR.BAK", "0003:0005", "KAVLOR.BAK: stat"}};
}

// KAVLOR.BAK as a copy under a temporary name renamed over it.
std::vector<Row> backupByCopy() {
  // The locations are those byRename gives for file 1, 0002:0011 to 0002:0016 and 0002:0018, with
  // the copy's rows where its single write would be. The temporary file is already open when
  // KAVLOR.DAT is opened.
  return concat({{{"createFile KAVLOR.BAK.tmp", "0002:0011", "KAVLOR.BAK.tmp: open"}},
                 copyOfData("0002:0012", "KAVLOR.BAK.tmp"),
                 {{"setIdentity", "0002:0018", "KAVLOR.BAK.tmp: fchown"},
                  {"sync", "0002:0013", "KAVLOR.BAK.tmp: fsync"},
                  {"close", "0002:0014", "KAVLOR.BAK.tmp: close"},
                  {"rename KAVLOR.BAK.tmp KAVLOR.BAK", "0002:0015", "KAVLOR.BAK: rename"},
                  {"sync directory", "0002:0016", ": fsync"}}});
}

std::vector<Row> backupInPlace() {
  // The same steps as dataInPlace, with 1 as the file digit and the copy in place of the write.
  return concat({{{"openFile KAVLOR.BAK", "0002:0019", "KAVLOR.BAK: open"}},
                 copyOfData("0002:0012", "KAVLOR.BAK"),
                 {{"truncate", "0002:001A", "KAVLOR.BAK: ftruncate"},
                  {"sync", "0002:0013", "KAVLOR.BAK: fsync"},
                  {"close", "0002:0014", "KAVLOR.BAK: close"}}});
}

// Both files are looked at before either is changed, the backup first, so a save that cannot keep
// a backup stops here.
const std::vector<Row> saveChecks = {{"list", ignored},
                                     {"find KAVLOR.BAK", "0002:0006", "KAVLOR.BAK: stat"},
                                     {"find KAVLOR.DAT", "0002:0002", "KAVLOR.DAT: stat"}};
// A failure here may be ignored, because it comes after the files and their names have been
// synced.
const Row closeDirectory{"close directory", ignored};

// These tables still hold the placeholder "lock" rows and do not match a real run yet. Tests take
// them through scenarios().
std::vector<Scenario> scenariosAsWritten() {
  // The tables are put together from the shared parts where the calls agree. "kavinit: fresh" is
  // written out in full because its runs have no setIdentity call, which byRename would list.
  return {
      {"kavlor: backup by link", Kind::save, "", [](auto& m) { plainFiles(m, ""); },
       concat({kavlorRead(""),
               saveChecks,
               {{"link KAVLOR.DAT KAVLOR.BAK.tmp", "0002:0017", "KAVLOR.DAT: link"},
                {"rename KAVLOR.BAK.tmp KAVLOR.BAK", "0002:0015", "KAVLOR.BAK: rename"},
                {"sync directory", "0002:0016", ": fsync"}},
               dataByRename("0002"),
               {closeDirectory}})},
      {"kavlor: directory and files found in another case", Kind::save, "LOG",
       [](auto& m) {
         // Calls that look for a file use the name asked for, KAVLOR.DAT; calls on the file found
         // use the stored one, kavlor.dat. New temporary names follow the stored spelling as well.
         m.addDirectory("log");
         m.putFile("log/kavlor.dat", oldData);
         m.putFile("log/kavlor.bak", oldBackup);
       },
       concat({{{"openDirectory LOG", pathMessageRow},
                {"find KAVLOR.DAT", pathMessageRow},
                {"lock", "0001:0001"},
                {"openFile kavlor.dat", pathMessageRow},
                {"read", "0001:0002", "kavlor.dat: read"},
                {"close", "0001:0003", "kavlor.dat: close"},
                {"list", ignored},
                {"find KAVLOR.BAK", "0002:0006", "KAVLOR.BAK: stat"},
                {"find KAVLOR.DAT", "0002:0002", "KAVLOR.DAT: stat"},
                {"link kavlor.dat kavlor.bak.tmp", "0002:0017", "kavlor.dat: link"},
                {"rename kavlor.bak.tmp kavlor.bak", "0002:0015", "kavlor.bak: rename"},
                {"sync directory", "0002:0016", ": fsync"}},
               dataByRename("0002", "kavlor.dat"),
               {closeDirectory}}),
       "kavlor.dat", "kavlor.bak", false, "log"},
      {"kavlor: no hard links, backup by copy", Kind::save, "",
       [](auto& m) {
         plainFiles(m, "");
         // The link is still tried first, so its row stays in the table ahead of the copy. This
         // refusal leads on to the copy, whereas the injected I/O error on the same call ends the
         // run at 0002:0017.
         m.refuseLinks();
       },
       concat({kavlorRead(""),
               saveChecks,
               {{"link KAVLOR.DAT KAVLOR.BAK.tmp", "0002:0017", "KAVLOR.DAT: link"}},
               backupByCopy(),
               dataByRename("0002"),
               {closeDirectory}})},
      {"kavlor: KAVLOR.DAT a symbolic link, written in place", Kind::save, "",
       [](auto& m) {
         m.putFile("target", oldData);
         // A rename over KAVLOR.DAT would replace the link and leave `target` with the old record.
         // The record is therefore written through the link, and the backup has to be a real copy
         // made beforehand.
         m.putSymlink("KAVLOR.DAT", "target");
         m.putFile("KAVLOR.BAK", oldBackup);
       },
       concat({kavlorRead(""), saveChecks, backupByCopy(), dataInPlace("0002"), {closeDirectory}}),
       "target", "KAVLOR.BAK", true},
      {"kavlor: KAVLOR.BAK a symbolic link, written in place through it", Kind::save, "",
       [](auto& m) {
         m.putFile("KAVLOR.DAT", oldData);
         m.putFile("previous", oldBackup);
         // The data file itself still goes by rename. The scenario counts as in place because of
         // `previous`, which a failed write can leave torn.
         m.putSymlink("KAVLOR.BAK", "previous");
       },
       concat(
           {kavlorRead(""), saveChecks, backupInPlace(), dataByRename("0002"), {closeDirectory}}),
       "KAVLOR.DAT", "previous", true},
      {"kavlor: KAVLOR.DAT owned by another, written in place", Kind::save, "",
       [](auto& m) {
         plainFiles(m, "");
         // A rename would put a new file in the place of the other owner's, so the record is
         // written into the existing one.
         m.giveAway("KAVLOR.DAT");
       },
       concat({kavlorRead(""), saveChecks, backupByCopy(), dataInPlace("0002"), {closeDirectory}}),
       "KAVLOR.DAT", "KAVLOR.BAK", true},
      {"kavlor: directory not writable, both in place", Kind::save, "/ro",
       [](auto& m) {
         plainFiles(m, "/ro");
         // Added a second time to take the write permission away, after plainFiles has put the
         // files into it.
         m.addDirectory("/ro", false);
       },
       concat(
           {kavlorRead("/ro"), saveChecks, backupInPlace(), dataInPlace("0002"), {closeDirectory}}),
       "KAVLOR.DAT", "KAVLOR.BAK", true},
      {"kavlor: after a save stopped at its link", Kind::save, "",
       [](auto& m) {
         m.putFile("KAVLOR.DAT", oldData);
         // The old record already has the backup's name, so the table goes straight from the
         // checks to the new record. The rename then moves KAVLOR.DAT to a new file and leaves
         // KAVLOR.BAK on the old one.
         m.putLink("KAVLOR.BAK", "KAVLOR.DAT");
       },
       concat({kavlorRead(""), saveChecks, dataByRename("0002"), {closeDirectory}})},
      {"kavedit: by rename", Kind::edit, "", [](auto& m) { plainFiles(m, ""); },
       concat({kaveditChecks(""), dataByRename("0003"), {closeDirectory}})},
      {"kavedit: KAVLOR.BAK a second link of KAVLOR.DAT stays", Kind::edit, "",
       [](auto& m) {
         m.putFile("KAVLOR.DAT", oldData);
         // The rename parts the two names: KAVLOR.DAT becomes the new file and KAVLOR.BAK keeps
         // the old record, which is what it held at the start.
         m.putLink("KAVLOR.BAK", "KAVLOR.DAT");
       },
       concat({kaveditChecks(""), dataByRename("0003"), {closeDirectory}})},
      {"kavedit: directory not writable, in place", Kind::edit, "/ro",
       [](auto& m) {
         plainFiles(m, "/ro");
         m.addDirectory("/ro", false);
       },
       concat({kaveditChecks("/ro"), dataInPlace("0003"), {closeDirectory}}), "KAVLOR.DAT",
       "KAVLOR.BAK", true},
      {"kavinit: over old files", Kind::create, "", [](auto& m) { plainFiles(m, ""); },
       concat({{{"openDirectory ", createMessageRow},
                {"lock", "0004:0001"},
                {"list", ignored},
                {"find KAVLOR.DAT", createMessageRow},
                {"find KAVLOR.BAK", createMessageRow}},
               kavinitData(),
               {{"find KAVLOR.DAT", "0004:0011", "KAVLOR.DAT: stat"},
                {"find KAVLOR.BAK", "0004:0011", "KAVLOR.BAK: stat"}},
               byRename("0004", '1', "KAVLOR.BAK"),
               {closeDirectory}})},
      {"kavinit: fresh",
       Kind::create,
       "",
       [](auto&) {},
       {{"openDirectory ", createMessageRow},
        {"lock", "0004:0001"},
        {"list", ignored},
        {"find KAVLOR.DAT", createMessageRow},
        {"find KAVLOR.BAK", createMessageRow},
        {"createFile KAVLOR.DAT.tmp", createMessageRow},
        {"write", "0004:0022", "KAVLOR.DAT.tmp: write"},
        {"sync", "0004:0023", "KAVLOR.DAT.tmp: fsync"},
        {"close", "0004:0024", "KAVLOR.DAT.tmp: close"},
        {"rename KAVLOR.DAT.tmp KAVLOR.DAT", "0004:0025", "KAVLOR.DAT: rename"},
        {"sync directory", "0004:0026", ": fsync"},
        {"find KAVLOR.DAT", "0004:0011", "KAVLOR.DAT: stat"},
        {"find KAVLOR.BAK", "0004:0011", "KAVLOR.BAK: stat"},
        {"createFile KAVLOR.BAK.tmp", "0004:0011", "KAVLOR.BAK.tmp: open"},
        {"write", "0004:0012", "KAVLOR.BAK.tmp: write"},
        {"sync", "0004:0013", "KAVLOR.BAK.tmp: fsync"},
        {"close", "0004:0014", "KAVLOR.BAK.tmp: close"},
        {"rename KAVLOR.BAK.tmp KAVLOR.BAK", "0004:0015", "KAVLOR.BAK: rename"},
        {"sync directory", "0004:0016", ": fsync"},
        closeDirectory}},
      {"kavinit: directory not writable, in place",
       Kind::create,
       "/ro",
       [](auto& m) {
         // Not built from dataInPlace, since a data file kavinit cannot open gives the create
         // message instead of a location ending in 0029.
         plainFiles(m, "/ro");
         m.addDirectory("/ro", false);
       },
       {{"openDirectory /ro", createMessageRow},
        {"lock", "0004:0001"},
        {"list", ignored},
        {"find KAVLOR.DAT", createMessageRow},
        {"find KAVLOR.BAK", createMessageRow},
        {"openFile KAVLOR.DAT", createMessageRow},
        {"write", "0004:0022", "KAVLOR.DAT: write"},
        {"truncate", "0004:002A", "KAVLOR.DAT: ftruncate"},
        {"sync", "0004:0023", "KAVLOR.DAT: fsync"},
        {"close", "0004:0024", "KAVLOR.DAT: close"},
        {"find KAVLOR.DAT", "0004:0011", "KAVLOR.DAT: stat"},
        {"find KAVLOR.BAK", "0004:0011", "KAVLOR.BAK: stat"},
        {"openFile KAVLOR.BAK", "0004:0019", "KAVLOR.BAK: open"},
        {"write", "0004:0012", "KAVLOR.BAK: write"},
        {"truncate", "0004:001A", "KAVLOR.BAK: ftruncate"},
        {"sync", "0004:0013", "KAVLOR.BAK: fsync"},
        {"close", "0004:0014", "KAVLOR.BAK: close"},
        closeDirectory},
       "KAVLOR.DAT",
       "KAVLOR.BAK",
       true},
  };
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> all = scenariosAsWritten();
  // "/ro" is how a scenario says that its directory is not writable. One that uses another name
  // for such a directory would get the longer lock rows and fail the clean run.
  for (Scenario& s : all) s.rows = withLockFile(s.rows, s.directory != "/ro");
  return all;
}

// A code of -1 means that the operation returned normally. `saved` is set by an edit that returns;
// it stays true for the other kinds and for an edit that ended the run.
struct Outcome {
  int code = -1;
  bool saved = true;  // false when kavedit found the file changed
};

Outcome runScenario(test::TestPlatform& t, const Scenario& scenario) {
  Session s(t.platform, "kavtest");
  // The operations put the path directly before the file name, so the slash has to be added here;
  // an empty path stays empty and means the current directory.
  const std::string path = scenario.directory.empty() ? "" : scenario.directory + "/";
  Outcome outcome;
  // Catches the end of a run, but a test::PowerLoss passes through it to the caller, which the
  // power-loss test relies on.
  outcome.code = exitCodeOf([&] {
    switch (scenario.kind) {
      case Kind::save:
        logSave(s, path);
        break;
      case Kind::edit:
        outcome.saved = editSave(s, path);
        break;
      case Kind::create:
        create(s, path);
        break;
    }
  });
  return outcome;
}

// KAVLOR.DAT is the old or the new record; KAVLOR.BAK one save behind
// whenever KAVLOR.DAT is new, untouched by kavedit.
// The names a scenario starts with, the backup's content among them.
struct Start {
  std::vector<std::string> names;
  std::optional<Bytes> data;
  Bytes backup;
};

// Called after failed, shortened and interrupted runs alike, so it accepts both the state before
// and the state after the operation, but nothing between them unless the scenario writes in place.
void expectConsistent(const test::MemoryFileSystem& m, const Scenario& s, const Start& start) {
  const Bytes& initialBackup = start.backup;
  const auto data = m.contents(in(s, s.data));
  const auto backup = m.contents(in(s, s.backup));
  // With no file at the start and none now, as when a fresh kavinit fails early, there is nothing
  // to compare. A file that was there at the start must still exist, whatever went wrong.
  if (!s.inPlace && (start.data || data)) {
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(*data == oldData || *data == newData);
  }
  switch (s.kind) {
    case Kind::save:
      ASSERT_TRUE(backup.has_value());
      if (s.data == s.backup) break;  // one file
      // Covers a torn file as well as a new one: as soon as KAVLOR.DAT is no longer the old
      // record, the backup must hold that record in full. This applies to writing in place too.
      if (data != oldData) {
        EXPECT_EQ(*backup, oldData);
      }
      if (!s.inPlace) {
        // Either the backup has not been replaced yet or the replacement is complete; a
        // half-written copy may exist under its temporary name alone.
        EXPECT_TRUE(*backup == initialBackup || *backup == oldData);
      }
      break;
    case Kind::edit:
      EXPECT_EQ(backup, initialBackup);
      break;
    case Kind::create:
      if (backup && !s.inPlace) {
        EXPECT_TRUE(*backup == initialBackup || *backup == newData);
      }
      break;
  }
}

std::vector<std::string> callsOf(const Scenario& s) {
  std::vector<std::string> calls;
  for (const Row& row : s.rows) calls.push_back(row.call);
  return calls;
}

std::string expectedLine(const std::string& location, int code) {
  char line[64];
  // The code is padded to three digits, so 5 is printed as 005 and 100 stays as it is. The whole
  // line takes 32 characters and fits the buffer.
  std::snprintf(line, sizeof line, "Runtime error %03d at %s.\n", code, location.c_str());
  return line;
}

// The line on standard error when `row` fails as `what` says: the file as
// the directory was given plus its name, then the call.
std::string expectedCause(const Scenario& s, const Row& row, const std::string& what) {
  // Needs a cause containing ": ", so a row whose outcome is a location must have one. For
  // "KAVLOR.BAK: stat" in "/ro" the result names "/ro/KAVLOR.BAK: stat"; for ": fsync" the file
  // part is empty and the directory stands in, "." when no path was given.
  const std::size_t colon = row.cause.find(": ");
  const std::string file = row.cause.substr(0, colon);
  const std::string directory = s.directory.empty() ? "." : s.directory;
  const std::string name =
      file.empty() ? directory : (s.directory.empty() ? file : s.directory + "/" + file);
  return "kavtest: " + name + row.cause.substr(colon) + ": " + what + "\n";
}

Start startOf(const Scenario& s) {
  test::TestPlatform t;
  s.arrange(t.memory);
  // Taken from a platform on which nothing has run. Missing data stays an empty optional, which
  // expectConsistent asks about, while a missing backup becomes empty bytes.
  return {t.memory.fileNames(), t.memory.contents(in(s, s.data)),
          t.memory.contents(in(s, s.backup)).value_or(Bytes{})};
}

TEST(DataFileFaults, ACleanRunMakesTheCallsOfItsTableInOrder) {
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    test::TestPlatform t;
    s.arrange(t.memory);
    const Outcome outcome = runScenario(t, s);
    EXPECT_EQ(outcome.code, -1) << t.standardOutput.str();
    EXPECT_TRUE(outcome.saved);
    // The other tests use a row's index as the number of the call to disturb, so a missing, extra
    // or swapped row has to be found here first.
    EXPECT_EQ(t.files.log(), callsOf(s));
    EXPECT_EQ(t.memory.contents(in(s, s.data)), newData);
    if (s.kind == Kind::save && s.data != s.backup) {
      EXPECT_EQ(t.memory.contents(in(s, s.backup)), oldData);
    }
    if (s.kind == Kind::create) {
      // kavinit writes the same record to both files, where a save moves the old one to the
      // backup.
      EXPECT_EQ(t.memory.contents(in(s, s.backup)), newData);
    }
    EXPECT_EQ(t.memory.openHandles(), 0U);
  }
}

TEST(DataFileFaults, EveryFailedCallGivesItsExactLocationAndLeavesConsistentFiles) {
  // Doubles as the expected exit code and the number in the runtime error line; EIO supplies the
  // "Input/output error" text.
  constexpr int injected = ioerr::otherIo;  // with EIO
  for (const Scenario& s : scenarios()) {
    const Start start = startOf(s);
    for (std::size_t n = 1; n <= s.rows.size(); ++n) {
      const Row& row = s.rows[n - 1];
      SCOPED_TRACE(std::string(s.name) + ": failing call " + std::to_string(n) + " " + row.call);
      test::TestPlatform t;
      s.arrange(t.memory);
      t.files.failOperation(static_cast<int>(n), injected);
      const Outcome outcome = runScenario(t, s);
      // Must stop the test if the run ended early, since the next line indexes the log at n - 1.
      // The comparison there makes sure the fault hit the call the row describes.
      ASSERT_GE(t.files.log().size(), n);
      EXPECT_EQ(t.files.log()[n - 1], row.call);
      if (row.outcome == ignored) {
        // The failure must leave no trace: the run ends normally and the new record is in place.
        EXPECT_EQ(outcome.code, -1) << t.standardOutput.str();
        EXPECT_TRUE(outcome.saved);
        EXPECT_EQ(t.memory.contents(in(s, s.data)), newData);
      } else if (row.outcome == pathMessageRow || row.outcome == createMessageRow) {
        EXPECT_EQ(outcome.code, 2);
        EXPECT_EQ(t.console.transcript(),
                  row.outcome == pathMessageRow ? pathMessage : createMessage);
        EXPECT_EQ(t.standardOutput.str(), "");
        // A bad path is reported on the console alone, with neither a runtime error line nor a
        // cause.
        EXPECT_EQ(t.standardError.str(), "");
      } else {
        EXPECT_EQ(outcome.code, injected);
        EXPECT_EQ(t.standardOutput.str(), expectedLine(row.outcome, injected));
        EXPECT_EQ(t.standardError.str(), expectedCause(s, row, "Input/output error"));
        EXPECT_EQ(t.console.transcript(), "");
      }
      expectConsistent(t.memory, s, start);
      // No temporary file stays, whatever failed.
      std::vector<std::string> names = t.memory.fileNames();
      std::vector<std::string> expected = start.names;
      for (const std::string& name : {in(s, s.data), in(s, s.backup), in(s, "KAVLOR.SPR")}) {
        // Files the run may rightly have made, the lock file among them, are allowed if they exist
        // now and were not there at the start. Any other new name, such as a leftover ".tmp", or a
        // lost old one makes the lists differ.
        if (std::find(names.begin(), names.end(), name) != names.end() &&
            std::find(expected.begin(), expected.end(), name) == expected.end()) {
          expected.push_back(name);
        }
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected);
      EXPECT_EQ(t.memory.openHandles(), 0U);
    }
  }
}

TEST(DataFileFaults, AShortWriteIsDiskFullAndAShortRecordReadCode100) {
  for (const Scenario& s : scenarios()) {
    const Start start = startOf(s);
    for (std::size_t n = 1; n <= s.rows.size(); ++n) {
      const Row& row = s.rows[n - 1];
      SCOPED_TRACE(std::string(s.name) + ": short call " + std::to_string(n) + " " + row.call);
      test::TestPlatform t;
      s.arrange(t.memory);
      // Shortening matters for reads and writes. On other calls the run is expected to finish as
      // usual, which the last branch checks.
      t.files.shortenOperation(static_cast<int>(n));
      const Outcome outcome = runScenario(t, s);
      if (row.call == "write") {
        EXPECT_EQ(outcome.code, ioerr::shortWrite);
        EXPECT_EQ(t.standardOutput.str(), expectedLine(row.outcome, ioerr::shortWrite));
        EXPECT_EQ(t.standardError.str(), expectedCause(s, row, "fewer bytes written than given"));
      } else if (row.call == "read" && row.outcome == "0001:0002") {
        // The location is that of a failed read, but the code is ioerr::shortRead, since the call
        // itself succeeded with too few bytes.
        EXPECT_EQ(outcome.code, ioerr::shortRead);
        EXPECT_EQ(t.standardOutput.str(), expectedLine(row.outcome, ioerr::shortRead));
        EXPECT_EQ(t.standardError.str(),
                  expectedCause(s, row, "shorter than one record of 20 bytes"));
      } else if (row.call == "read" && row.outcome == "0003:0003") {
        // Half a record is not what was read.
        EXPECT_EQ(outcome.code, -1);
        // The second read of kavedit, under the lock, is compared with the first, so a short one
        // counts as a changed file: nothing is saved and the user can be asked again.
        EXPECT_FALSE(outcome.saved);
      } else {
        // A short read of the old file for a copy is followed by the next read.
        EXPECT_EQ(outcome.code, -1) << t.standardOutput.str();
        EXPECT_EQ(t.memory.contents(in(s, s.data)), newData);
      }
      expectConsistent(t.memory, s, start);
    }
  }
}

TEST(DataFileFaults, PowerLossAtAnyCallLeavesTheOldOrTheNewRecordAndTheBackupBehind) {
  for (const Scenario& s : scenarios()) {
    const Start start = startOf(s);
    // One round more than there are rows: in the last no call is left to stop at, the run
    // completes, and the power goes right after it.
    for (std::size_t n = 1; n <= s.rows.size() + 1; ++n) {
      // Names the number alone, because the last round has no row whose call could be shown.
      SCOPED_TRACE(std::string(s.name) + ": power lost at call " + std::to_string(n));
      test::TestPlatform t;
      s.arrange(t.memory);
      t.files.stopAtOperation(static_cast<int>(n));
      bool lost = false;
      try {
        runScenario(t, s);
      } catch (const test::PowerLoss&) {
        lost = true;
      }
      EXPECT_EQ(lost, n <= s.rows.size());
      // The exception has merely ended the run. This drops what was not yet durable, so the checks
      // below see the files as they would be after a restart.
      t.memory.powerLoss();
      expectConsistent(t.memory, s, start);
      if (!lost) {
        // Once the operation has returned, the new record must survive, not just one of the two.
        EXPECT_EQ(t.memory.contents(in(s, s.data)), newData);
      }
    }
  }
}

}  // namespace
}  // namespace kav
