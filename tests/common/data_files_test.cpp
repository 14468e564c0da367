/*
 * Checks how the record file KAVLOR.DAT and its backup KAVLOR.BAK are read, saved and created,
 * using an in-memory file system and a captured console in place of real ones. The first tests
 * take one situation each and compare file bytes, exit codes and exact messages. The
 * DataFileFaults tests then run each entry of a shared operations table once undisturbed to count
 * its file-system calls, and repeat it with a fault placed at each call in turn. After each such
 * run, one shared check decides whether the two files are still in an acceptable state.
 */
#include "common/data_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/program_end.h"
#include "common/texts.h"
#include "platform/testing/test_platform.h"
#include "support/exit_code.h"
#include "support/records.h"

namespace kav {
namespace {

using Bytes = testing::MemoryFileSystem::Bytes;
using testing::bytesOf;
using testing::recordOf;

// Only status, hour and total vary; the other fields are fixed. The records below differ in these
// values, so comparing bytes is enough to tell which one a file holds.
Bytes recordWith(char status, int hour, double total) {
  return bytesOf(testing::makeRecord(status, hour, 5, 9, 3, 1, 1995, total));
}

const Bytes oldData = recordWith('a', 8, 1234.5);
const Bytes oldBackup = recordWith('l', 7, 1200.0);
const HoursRecord newRecord = recordOf(recordWith('l', 11, 1237.75));
const Bytes newData = recordWith('l', 11, 1237.75);

using testing::exitCodeOf;

class DataFilesTest : public ::testing::Test {
 protected:
  // Must stay declared before session, which is built from test.platform: members are initialised
  // in declaration order and destroyed in reverse.
  testing::TestPlatform test;
  Session session{test.platform};
};

TEST(FormFileName, JoinsAsItStandsAndCutsTo79) {
  EXPECT_EQ(formFileName("", dataFileName), "KAVLOR.DAT");
  EXPECT_EQ(formFileName("/data/", dataFileName), "/data/KAVLOR.DAT");
  EXPECT_EQ(formFileName("C:\\DATEN", dataFileName), "C:\\DATENKAVLOR.DAT");
  // The 75 characters leave room for four more, so only "KAVL" of the backup name survives: 75 + 4
  // = 79. In the cases above no separator is added, which is why "C:\DATEN" runs straight into the
  // file name.
  const std::string path75(75, 'p');
  EXPECT_EQ(formFileName(path75, backupFileName), path75 + "KAVL");
}

TEST_F(DataFilesTest, ReadRecordTakesTheFirst20Bytes) {
  Bytes longer = oldData;
  // Five extra bytes after the record must neither disturb the result nor count as an error.
  longer.insert(longer.end(), {1, 2, 3, 4, 5});
  test.memory.addDirectory("/d");
  test.memory.putFile("/d/KAVLOR.DAT", longer);
  EXPECT_EQ(readRecord(session, "/d/"), recordOf(oldData));
  EXPECT_EQ(test.memory.openHandles(), 0U);
  EXPECT_EQ(test.console.transcript(), "");
}

TEST_F(DataFilesTest, ReadRecordReportsAFileThatCannotBeOpened) {
  test.memory.addDirectory("/ro");
  test.memory.putFile("/ro/KAVLOR.DAT", oldData, /*readOnly=*/true);
  // The paths fail for different reasons: "/missing/" does not exist, "/" holds no data file,
  // "/ro/" holds one that is read-only, and "/ro" lacks the final slash and so becomes
  // "/roKAVLOR.DAT". The read-only case shows that even reading needs a file that can be written.
  for (const char* path : {"/missing/", "/", "/ro/", "/ro"}) {
    testing::TestPlatform t;
    t.memory.addDirectory("/ro");
    t.memory.putFile("/ro/KAVLOR.DAT", oldData, true);
    Session s(t.platform);
    EXPECT_EQ(exitCodeOf([&] { readRecord(s, path); }), 2) << path;
    EXPECT_EQ(t.console.transcript(),
              "\r\n\a" + std::string(text::invalidPathWithExample) + "\a<pause 3000>\r\n")
        << path;
    EXPECT_EQ(t.standardOutput.str(), "");
  }
}

TEST_F(DataFilesTest, ReadRecordOfAShortFileStopsWithCode100) {
  // Covers an empty file, a single byte and one byte less than a full record. Unlike a file that
  // cannot be opened, these end with a runtime error on standard output.
  for (std::size_t size : {0U, 1U, 19U}) {
    testing::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT", Bytes(oldData.begin(), oldData.begin() + static_cast<long>(size)));
    Session s(t.platform);
    EXPECT_EQ(exitCodeOf([&] { readRecord(s, ""); }), 100) << size;
    EXPECT_EQ(t.standardOutput.str(), "Runtime error 100 at 0001:0002.\n");
    EXPECT_EQ(t.memory.openHandles(), 0U);
  }
}

TEST_F(DataFilesTest, SaveWithBackupKeepsTheWholePreviousFile) {
  Bytes longer = oldData;
  longer.insert(longer.end(), {9, 9, 9, 9, 9});
  test.memory.putFile("KAVLOR.DAT", longer);
  test.memory.putFile("KAVLOR.BAK", oldBackup);
  saveRecordWithBackup(session, "", newRecord);
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  // The backup is a copy of the old file with its five trailing bytes, not a rewritten 20-byte
  // record, while the data file shrinks to the new record alone.
  EXPECT_EQ(test.memory.contents("KAVLOR.BAK"), longer);
  EXPECT_EQ(test.memory.fileNames(), (std::vector<std::string>{"KAVLOR.BAK", "KAVLOR.DAT"}));
  // Durable: a power loss right after changes nothing.
  test.memory.powerLoss();
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(test.memory.contents("KAVLOR.BAK"), longer);
}

TEST_F(DataFilesTest, SaveWithBackupRefusesBeforeAnythingChanges) {
  struct Case {
    const char* name;
    bool backupExists;
    bool backupReadOnly;
    int code;
    const char* line;
  };
  const Case cases[] = {
      {"missing backup", false, false, 2, "Runtime error 002 at 0002:0001.\n"},
      {"read-only backup", true, true, 5, "Runtime error 005 at 0002:0001.\n"},
  };
  for (const auto& c : cases) {
    testing::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT", oldData);
    if (c.backupExists) t.memory.putFile("KAVLOR.BAK", oldBackup, c.backupReadOnly);
    Session s(t.platform);
    EXPECT_EQ(exitCodeOf([&] { saveRecordWithBackup(s, "", newRecord); }), c.code) << c.name;
    EXPECT_EQ(t.standardOutput.str(), c.line) << c.name;
    EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), oldData) << c.name;
    // A missing backup must not be created by the refused save, so the count stays at 1 in that
    // case.
    EXPECT_EQ(t.memory.fileNames().size(), c.backupExists ? 2U : 1U) << c.name;
  }
}

TEST_F(DataFilesTest, SaveRecordRewritesOnlyTheDataFileKeepingItsPermissions) {
  test.memory.putFile("KAVLOR.DAT", oldData);
  test.memory.putFile("KAVLOR.BAK", oldBackup);
  // Taken before the save, so that a replacement file with other permissions would be noticed.
  const unsigned mode = test.memory.permissions("KAVLOR.DAT");
  saveRecord(session, "", newRecord);
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(test.memory.contents("KAVLOR.BAK"), oldBackup);
  EXPECT_EQ(test.memory.permissions("KAVLOR.DAT"), mode);
  EXPECT_EQ(test.memory.fileNames().size(), 2U);
}

TEST_F(DataFilesTest, CreateDataFilesWritesBothAndReplacesOldOnes) {
  test.memory.addDirectory("/log");
  test.memory.putFile("/log/KAVLOR.DAT", oldData);
  createDataFiles(session, "/log/", newRecord);
  EXPECT_EQ(test.memory.contents("/log/KAVLOR.DAT"), newData);
  // No backup existed here: creating makes one, where saveRecordWithBackup stops with code 2. Both
  // files start with the same record.
  EXPECT_EQ(test.memory.contents("/log/KAVLOR.BAK"), newData);
  EXPECT_EQ(test.memory.fileNames().size(), 2U);
  EXPECT_EQ(test.console.transcript(), "");
}

TEST_F(DataFilesTest, CreateDataFilesReportsAPathWhereTheDataFileCannotBeMade) {
  for (const char* path : {"/missing/", "/ro/", "/dir"}) {
    testing::TestPlatform t;
    t.memory.addDirectory("/ro");
    t.memory.putFile("/ro/KAVLOR.DAT", oldData, true);
    t.memory.addDirectory("/dirKAVLOR.DAT");  // a directory in the way
    Session s(t.platform);
    EXPECT_EQ(exitCodeOf([&] { createDataFiles(s, path, newRecord); }), 2) << path;
    EXPECT_EQ(t.console.transcript(), "\r\n\a" + std::string(text::invalidPath) + "\a<pause 3000>\r\n");
    // The data file comes first, so a failure there must leave no backup behind.
    EXPECT_FALSE(t.memory.contents(std::string(path) + "KAVLOR.BAK").has_value());
  }
}

TEST_F(DataFilesTest, CreateDataFilesWithAReadOnlyBackupStopsWithCode5) {
  test.memory.putFile("KAVLOR.BAK", oldBackup, true);
  EXPECT_EQ(exitCodeOf([&] { createDataFiles(session, "", newRecord); }), 5);
  EXPECT_EQ(test.standardOutput.str(), "Runtime error 005 at 0004:0011.\n");
  // The data file is already written when the backup fails, and it is not rolled back.
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(test.memory.contents("KAVLOR.BAK"), oldBackup);
  EXPECT_EQ(test.memory.fileNames().size(), 2U);
}

// Every file-system call of each writing operation in turn fails, or is the
// moment the power goes. The data file must always be the old or the new
// record, and a failure the program survives leaves no temporary file.
struct Operation {
  // Also compared in expectDataFileOldOrNew, so renaming the saveRecordWithBackup entry would
  // silently switch off its backup checks.
  const char* name;
  std::function<void(Session&)> run;
  bool hasOldData;  // the data file exists before
};

const Operation operations[] = {
    {"saveRecordWithBackup", [](Session& s) { saveRecordWithBackup(s, "", newRecord); }, true},
    {"saveRecord", [](Session& s) { saveRecord(s, "", newRecord); }, true},
    {"createDataFiles", [](Session& s) { createDataFiles(s, "", newRecord); }, true},
    {"createDataFiles fresh", [](Session& s) { createDataFiles(s, "", newRecord); }, false},
};

// The counting run and the fault runs must start from the same files, or call number n would not
// mean the same step in both. The backup is present each time because saveRecordWithBackup refuses
// to run without it.
void prepare(testing::TestPlatform& t, const Operation& op) {
  if (op.hasOldData) t.memory.putFile("KAVLOR.DAT", oldData);
  t.memory.putFile("KAVLOR.BAK", oldBackup);
}

int operationCount(const Operation& op) {
  testing::TestPlatform t;
  prepare(t, op);
  Session s(t.platform);
  op.run(s);
  return t.files.operations();
}

// Without earlier data the file may be absent, but if present it must be the complete new record.
// A failed ASSERT leaves only this function; the calling loop goes on.
void expectDataFileOldOrNew(const testing::MemoryFileSystem& memory, const Operation& op) {
  const auto data = memory.contents("KAVLOR.DAT");
  if (op.hasOldData) {
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(*data == oldData || *data == newData);
  } else if (data) {
    EXPECT_EQ(*data, newData);
  }
  const auto backup = memory.contents("KAVLOR.BAK");
  ASSERT_TRUE(backup.has_value());
  if (std::string(op.name) == "saveRecordWithBackup") {
    // The backup is one save behind whenever the new record is in place.
    if (data == newData) {
      EXPECT_EQ(*backup, oldData);
    }
    // While the data file is still old, the backup may be at either stage, as it is replaced
    // first.
    EXPECT_TRUE(*backup == oldData || *backup == oldBackup);
  }
}

TEST(DataFileFaults, EveryFailedStepLeavesConsistentFilesAndNoTemporary) {
  for (const auto& op : operations) {
    const int count = operationCount(op);
    // Guards against a count so low that the loop would pass while testing almost nothing.
    ASSERT_GT(count, 3);
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(op.name) + " fails at operation " + std::to_string(n));
      testing::TestPlatform t;
      prepare(t, op);
      t.files.failOperation(n, ioerr::otherIo);
      Session s(t.platform);
      const int code = exitCodeOf([&] { op.run(s); });
      // Only the final directory sync may fail after the rename took place.
      EXPECT_NE(code, -1);
      const bool reportedAsBadPath = t.console.transcript().find(text::invalidPath) != std::string::npos;
      if (reportedAsBadPath) {
        EXPECT_EQ(code, 2);
      } else {
        EXPECT_EQ(code, ioerr::otherIo);
        // Matching only "at 000" accepts whichever address belongs to the failing step.
        EXPECT_NE(t.standardOutput.str().find("Runtime error 162 at 000"), std::string::npos);
      }
      expectDataFileOldOrNew(t.memory, op);
      for (const auto& name : t.memory.fileNames()) {
        EXPECT_TRUE(name == "KAVLOR.DAT" || name == "KAVLOR.BAK") << name;
      }
      EXPECT_EQ(t.memory.openHandles(), 0U);
    }
  }
}

TEST(DataFileFaults, ShortTransfersAreFailuresNotSuccess) {
  for (const auto& op : operations) {
    const int count = operationCount(op);
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(op.name) + " short at operation " + std::to_string(n));
      testing::TestPlatform t;
      prepare(t, op);
      t.files.shortenOperation(n);
      Session s(t.platform);
      const int code = exitCodeOf([&] { op.run(s); });
      // Operations are numbered from 1 and the log is indexed from 0. The size check keeps the
      // index valid if the run logged fewer than n calls.
      const std::string what = n <= static_cast<int>(t.files.log().size())
                                   ? t.files.log()[static_cast<std::size_t>(n - 1)]
                                   : "";
      if (what == "write") {
        EXPECT_EQ(code, ioerr::shortWrite);
      } else {
        // A short read of the old file is followed by the next read.
        EXPECT_EQ(code, -1);
      }
      expectDataFileOldOrNew(t.memory, op);
      // A normal return is a promise that the new record is in place.
      if (code == -1) {
        EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), newData);
      }
    }
  }
}

TEST(DataFileFaults, PowerLossAtAnyStepLeavesTheOldOrTheNewRecord) {
  for (const auto& op : operations) {
    const int count = operationCount(op);
    // The extra pass, n = count + 1, is never reached by the operation. It therefore finishes, and
    // the power goes only afterwards, when the new record must already be durable.
    for (int n = 1; n <= count + 1; ++n) {
      SCOPED_TRACE(std::string(op.name) + " power lost at operation " + std::to_string(n));
      testing::TestPlatform t;
      prepare(t, op);
      t.files.stopAtOperation(n);
      Session s(t.platform);
      bool lost = false;
      try {
        op.run(s);
      } catch (const testing::PowerLoss&) {
        lost = true;
      }
      EXPECT_EQ(lost, n <= count);
      // The exception merely halts the operation; this call applies the loss to the stored files,
      // so the checks see what survives it.
      t.memory.powerLoss();
      expectDataFileOldOrNew(t.memory, op);
      if (!lost) {
        EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), newData);
      }
    }
  }
}

}  // namespace
}  // namespace kav
