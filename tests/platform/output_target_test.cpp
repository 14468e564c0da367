/*
 * Checks how outputTargetOf() sorts a descriptor into journal, terminal or other, given a text of
 * the form "device:inode". The tests build the matching text from fstat() on their own descriptor,
 * so no running journal is needed. A temporary file serves for the near misses, a pseudo-terminal
 * for the order of the two checks: a match with the text wins over being a terminal.
 */
#include "platform/output_target.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace kav {
namespace {

TEST(OutputTargetOf, JournalOnlyWhenTheVariableNamesThisVeryStream) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  struct stat status {};
  ASSERT_EQ(fstat(fd, &status), 0);
  const std::string device = std::to_string(status.st_dev);
  const std::string inode = std::to_string(status.st_ino);
  // For device 5 and inode 70 only "5:70" is the journal; "5:71", "6:70", "5:70x" and " 5:70" are
  // not.
  const struct {
    std::string value;
    OutputTarget target;
  } cases[] = {
      {device + ":" + inode, OutputTarget::journal},
      {device + ":" + std::to_string(status.st_ino + 1), OutputTarget::other},
      {std::to_string(status.st_dev + 1) + ":" + inode, OutputTarget::other},
      {device + ":" + inode + "x", OutputTarget::other},
      {device + ":" + inode + ":1", OutputTarget::other},
      {" " + device + ":" + inode, OutputTarget::other},
      {device + inode, OutputTarget::other},
      {":" + inode, OutputTarget::other},
      {"", OutputTarget::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outputTargetOf(fd, c.value.c_str()), c.target) << c.value;
  }
  EXPECT_EQ(outputTargetOf(fd, nullptr), OutputTarget::other);
  std::fclose(file);
  // The number no longer names an open file, so even the matching text gives `other`.
  EXPECT_EQ(outputTargetOf(fd, (device + ":" + inode).c_str()), OutputTarget::other) << "closed";
}

TEST(OutputTargetOf, TerminalUnlessItIsTheJournal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct stat status {};
  ASSERT_EQ(fstat(slave, &status), 0);
  EXPECT_EQ(outputTargetOf(slave, nullptr), OutputTarget::terminal);
  const std::string named = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  EXPECT_EQ(outputTargetOf(slave, named.c_str()), OutputTarget::journal);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace kav
