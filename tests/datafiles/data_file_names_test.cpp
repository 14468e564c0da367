/*
 * Checks that a file name is path and name joined without a separator and cut to 79 characters.
 */
#include "datafiles/data_file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kav {
namespace {

TEST(FormFileName, JoinsAsItStandsAndCutsTo79) {
  EXPECT_EQ(formFileName("", dataFileName), "KAVLOR.DAT");
  EXPECT_EQ(formFileName("/data/", dataFileName), "/data/KAVLOR.DAT");
  EXPECT_EQ(formFileName("C:\\DATEN", dataFileName), "C:\\DATENKAVLOR.DAT");
  // 75 characters of path leave room for four, KAVL.
  const std::string path75(75, 'p');
  EXPECT_EQ(formFileName(path75, backupFileName), path75 + "KAVL");
}

}  // namespace
}  // namespace kav
