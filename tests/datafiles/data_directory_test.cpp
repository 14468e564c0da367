/*
 * Checks how DataFiles splits the path joined with each file name, and cut to 79 characters, at
 * its last slash into one directory and two names.
 */
#include "datafiles/data_directory.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_platform.h"

namespace kav {
namespace {

TEST(DataFiles, SplitsTheFormedNamesIntoOneDirectoryAndTwoNames) {
  test::TestPlatform t;
  Session s(t.platform, "kavtest");
  struct Case {
    std::string path, directory, data, backup;
  };
  // 75 characters, so both names keep only four, KAVL.
  const std::string long75 = "/" + std::string(73, 'd') + "/";
  // The cut leaves the slash and 78 of the 80 letters, so the first slash is the last one left.
  const std::string long90 = "/" + std::string(80, 'd') + "/x/";  // cut inside the directory
  const Case cases[] = {
      {"", "", "KAVLOR.DAT", "KAVLOR.BAK"},
      {"/", "/", "KAVLOR.DAT", "KAVLOR.BAK"},
      {"log/", "log", "KAVLOR.DAT", "KAVLOR.BAK"},
      {"/var/log", "/var", "logKAVLOR.DAT", "logKAVLOR.BAK"},
      {long75, long75.substr(0, 74), "KAVL", "KAVL"},
      {long90, "/", std::string(78, 'd'), std::string(78, 'd')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    DataFiles files(s, c.path);
    EXPECT_EQ(files.directoryPath(), c.directory);
    EXPECT_EQ(files.dataName(), c.data);
    EXPECT_EQ(files.backupName(), c.backup);
  }
}

}  // namespace
}  // namespace kav
