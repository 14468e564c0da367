#include "datafiles/data_lock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/testing/test_platform.h"
#include "runtime/program_end.h"
#include "support/data_files_fixture.h"
#include "support/exit_code.h"

namespace kav {
namespace {

using test::exitCodeOf;
using test::logSave;
using test::newData;
using test::oldBackup;
using test::oldData;

class DataLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test.memory.putFile("KAVLOR.DAT", oldData);
    test.memory.putFile("KAVLOR.BAK", oldBackup);
  }
  int save() {
    return exitCodeOf([&] { logSave(session, ""); });
  }

  test::TestPlatform test;
  Session session{test.platform, "kavtest"};
};

// Only writers can hold it, so a writer waits as long as another holds it:
// far beyond the five seconds a lock anyone could take was waited for.
TEST_F(DataLockTest, AWriterWaitsForAnotherWriterForAsLongAsItHoldsTheLock) {
  test.memory.holdLock("KAVLOR.SPR", 1000);
  EXPECT_EQ(save(), -1);
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(std::count(test.files.log().begin(), test.files.log().end(), "lock"), 1001);
  EXPECT_FALSE(test.memory.lockHeld("KAVLOR.SPR"));
}

TEST_F(DataLockTest, ABreakEndsTheWaitForTheLock) {
  test.memory.holdLock("KAVLOR.SPR", 1000);
  test.console.requestBreak();
  EXPECT_EQ(save(), toInt(ExitCode::breakOff));
  EXPECT_EQ(test.console.transcript(), "<discard>^C\r\n");
  // At the first slice, not after the whole wait.
  EXPECT_EQ(std::count(test.files.log().begin(), test.files.log().end(), "lock"), 1);
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), oldData);
}

// Whoever cannot open the lock file cannot hold it: it is open to the
// classes that may write KAVLOR.DAT, whatever mode it had.
TEST_F(DataLockTest, TheLockFileIsOpenOnlyToThoseWhoMayWriteTheRecord) {
  struct Case {
    unsigned dataMode;
    std::optional<unsigned> lockBefore;
    unsigned lockAfter;
  };
  for (const Case c : {Case{0644, std::nullopt, 0600}, Case{0664, std::nullopt, 0660},
                       Case{0666, std::nullopt, 0666}, Case{0646, std::nullopt, 0606},
                       Case{0644, 0644, 0600}, Case{0640, 0666, 0600}, Case{0664, 0600, 0660}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.dataMode << " " << c.lockAfter);
    test::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT", oldData);
    t.memory.putFile("KAVLOR.BAK", oldBackup);
    t.memory.setMode("KAVLOR.DAT", c.dataMode);
    if (c.lockBefore) {
      t.memory.putFile("KAVLOR.SPR", {});
      t.memory.setMode("KAVLOR.SPR", *c.lockBefore);
    }
    Session s(t.platform, "kavtest");
    EXPECT_EQ(exitCodeOf([&] { logSave(s, ""); }), -1);
    EXPECT_EQ(t.memory.permissions("KAVLOR.SPR"), c.lockAfter);
    EXPECT_EQ(t.memory.contents("KAVLOR.SPR"), test::MemoryFileSystem::Bytes{});
    EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), newData);
  }
}

// A lock file that is a link or no regular file is not used: its mode
// would be changed for whatever it leads to.
TEST_F(DataLockTest, ALockFileThatIsNoneOfOursIsRefusedAndLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void(test::MemoryFileSystem&)> plant;
    std::string cause;
  };
  const Case cases[] = {
      {"a symbolic link", [](auto& m) { m.putSymlink("KAVLOR.SPR", "KAVLOR.BAK"); },
       "kavtest: KAVLOR.SPR: open: a symbolic link\n"},
      {"a further name", [](auto& m) { m.putLink("KAVLOR.SPR", "KAVLOR.BAK"); },
       "kavtest: KAVLOR.SPR: open: more than one name\n"},
      {"a FIFO", [](auto& m) { m.putFifo("KAVLOR.SPR"); },
       "kavtest: KAVLOR.SPR: open: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT", oldData);
    t.memory.putFile("KAVLOR.BAK", oldBackup);
    c.plant(t.memory);
    Session s(t.platform, "kavtest");
    EXPECT_EQ(exitCodeOf([&] { logSave(s, ""); }), 5);
    EXPECT_EQ(t.standardOutput.str(), "Runtime error 005 at 0001:0001.\n");
    EXPECT_EQ(t.standardError.str(), c.cause);
    EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), oldData);
    EXPECT_EQ(t.memory.contents("KAVLOR.BAK"), oldBackup);
    EXPECT_EQ(t.memory.permissions("KAVLOR.BAK"), 0644U);
    EXPECT_EQ(t.memory.openHandles(), 0U);
  }
}

// Without the right to make names, a run could not make the lock file:
// it writes in place, unguarded, as on a file system without locks; so
// does one that may not write the lock file.
TEST_F(DataLockTest, ARunThatMayNeitherOpenNorMakeTheLockFileGoesUnguarded) {
  test::TestPlatform t;
  t.memory.addDirectory("log", false);
  t.memory.putFile("log/KAVLOR.DAT", oldData);
  t.memory.putFile("log/KAVLOR.BAK", oldBackup);
  Session s(t.platform, "kavtest");
  EXPECT_EQ(exitCodeOf([&] { logSave(s, "log/"); }), -1);
  EXPECT_EQ(t.memory.contents("log/KAVLOR.DAT"), newData);
  EXPECT_EQ(t.memory.contents("log/KAVLOR.SPR"), std::nullopt);

  test.memory.putFile("KAVLOR.SPR", {});
  test.memory.setMode("KAVLOR.SPR", 0400);
  EXPECT_EQ(save(), -1);
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), newData);
  EXPECT_EQ(test.memory.permissions("KAVLOR.SPR"), 0400U);
  EXPECT_EQ(std::count(test.files.log().begin(), test.files.log().end(), "lock"), 0);
}

}  // namespace
}  // namespace kav
