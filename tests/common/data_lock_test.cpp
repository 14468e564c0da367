/*
 * Runs a log save while another holder has the data lock, and checks how the wait ends. The tests
 * put old data and an old backup into the in-memory file system, keep the lock busy for a number
 * of slices, and call logSave through exitCodeOf. The exit code and the contents of KAVLOR.DAT
 * then show whether the save went through or left the old data in place.
 */
#include "common/data_lock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/program_end.h"
#include "platform/testing/test_platform.h"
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
  test::TestPlatform test;
  Session session{test.platform};
};

TEST_F(DataLockTest, ALockHeldElsewhereIsWaitedForThenARuntimeError) {
  // The last two values lie on either side of the limit. A lock busy for lockSlices - 1 is still
  // obtained and the save returns, seen as -1; at lockSlices the wait gives up with error 33.
  for (const int busy : {3, lockSlices - 1, lockSlices}) {
    SCOPED_TRACE(busy);
    test::TestPlatform t;
    t.memory.putFile("KAVLOR.DAT", oldData);
    t.memory.putFile("KAVLOR.BAK", oldBackup);
    t.memory.holdLock("", busy);
    Session s(t.platform);
    const int code = exitCodeOf([&] { logSave(s, ""); });
    if (busy < lockSlices) {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), newData);
    } else {
      EXPECT_EQ(code, 33);
      EXPECT_EQ(t.standardOutput.str(), "Runtime error 033 at 0001:0001.\n");
      EXPECT_EQ(t.memory.contents("KAVLOR.DAT"), oldData);
    }
  }
}

TEST_F(DataLockTest, ABreakEndsTheWaitForTheLock) {
  test.memory.putFile("KAVLOR.DAT", oldData);
  test.memory.putFile("KAVLOR.BAK", oldBackup);
  test.memory.holdLock("", lockSlices);
  test.console.requestBreak();
  EXPECT_EQ(exitCodeOf([&] { logSave(session, ""); }), toInt(ExitCode::breakOff));
  EXPECT_EQ(test.console.transcript(), "<discard>^C\r\n");
  // At the first slice, not after the whole wait.
  EXPECT_EQ(std::count(test.files.log().begin(), test.files.log().end(), "lock"), 1);
  EXPECT_EQ(test.memory.contents("KAVLOR.DAT"), oldData);
}

}  // namespace
}  // namespace kav
