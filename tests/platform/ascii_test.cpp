/*
 * Checks that upper-casing and name comparison fold the ASCII letters alone and leave the bytes
 * above 0x7F as they are.
 */
#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kav {
namespace {

TEST(ToUpperAscii, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(toUpperAscii('j'), 'J');
  EXPECT_EQ(toUpperAscii('z'), 'Z');
  // '{' directly follows 'z', so it catches a range one too wide.
  EXPECT_EQ(toUpperAscii('{'), '{');
  EXPECT_EQ(toUpperAscii(0x81), 0x81);  // u-umlaut stays
  EXPECT_EQ(toUpperAscii(0x84), 0x84);
  EXPECT_EQ(toUpperAscii(std::string_view("c:\\daten\\\x81x")), "C:\\DATEN\\\x81X");
}

TEST(ToUpperAscii, NamesEqualIgnoringOnlyAsciiCase) {
  EXPECT_TRUE(equalIgnoringAsciiCase("kavlor.dat", "KAVLOR.DAT"));
  EXPECT_TRUE(equalIgnoringAsciiCase("Kavlor.Dat", "kAVLOR.dAT"));
  // A matching beginning is not enough; the lengths must agree too.
  EXPECT_FALSE(equalIgnoringAsciiCase("KAVLOR.DAT", "KAVLOR.DA"));
  EXPECT_FALSE(equalIgnoringAsciiCase("\x81", "\x9a"));  // u- and U-umlaut differ
  EXPECT_FALSE(equalIgnoringAsciiCase("@", "`"));        // next to the letters, not letters
  EXPECT_FALSE(equalIgnoringAsciiCase("[", "{"));
}

}  // namespace
}  // namespace kav
